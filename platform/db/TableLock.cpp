#include "db/TableLock.h"
#include "db/SharedTableLock.h"
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace db {

QString TableLock::lockFileFor(const QString& tableFile)
{
    QFileInfo info(tableFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".LCK");
}

TableLock::TableLock(const QString& tableFile)
    : m_lockFile(lockFileFor(tableFile))
{
}

TableLock::~TableLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TableLock::ensureFile(bool mustExist)
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = m_lockFile.toLocal8Bit();
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_noFile = true;
        return !mustExist;
    }
    return true;
}

bool TableLock::lockShared(int retries, int waitMs)
{
    if (m_mode == Shared)
        return true;
    if (!ensureFile(false))
        return false;
    if (m_fd < 0) { // read-only folder without a lock file: nothing to mark
        m_mode = Shared;
        return true;
    }
    for (int attempt = 0;; ++attempt) {
        if (::flock(m_fd, LOCK_SH | LOCK_NB) == 0) {
            m_mode = Shared;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_mode = Shared; // locking unsupported here: go on unmarked
            return true;
        }
        if (attempt >= retries)
            return false;
        QThread::msleep(ulong(waitMs));
    }
}

bool TableLock::lockExclusive()
{
    if (m_mode == Exclusive)
        return true;
    if (!ensureFile(true) || m_fd < 0)
        return false;
    SharedTableLock::dropIdle(m_lockFile);
    // A process's shared lock outlives its last use by lingerMs: a table just used by
    // another process is free a moment later.
    constexpr int pollMs = 5;
    for (int waited = 0;; waited += pollMs) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_mode = Exclusive;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= 2 * SharedTableLock::lingerMs + pollMs)
            break;
        QThread::msleep(pollMs);
    }
    // Converting a shared lock may have dropped it: take it back.
    if (m_mode == Shared && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0)
        m_mode = None;
    return false;
}

void TableLock::unlock()
{
    if (m_fd >= 0 && m_mode != None)
        ::flock(m_fd, LOCK_UN);
    m_mode = None;
}

} // namespace db
