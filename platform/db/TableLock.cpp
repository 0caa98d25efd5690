#include "db/TableLock.h"
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace db {

TableLock::TableLock(const QString& tableFile)
{
    QFileInfo info(tableFile);
    m_lockFile = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".LCK");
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
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_mode = Exclusive;
        return true;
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
