/*
 * Holds an exclusive flock() on a table's .LCK file, opening that file lazily on the first lock
 * attempt and keeping the descriptor until destruction; unlock() releases the lock but keeps the
 * descriptor.
 */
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
    // completeBaseName keeps everything but the last suffix, so /data/Orders.dat gives
    // /data/Orders.LCK.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".LCK");
}

int TableLock::openLockFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Falls back to read-only when the file cannot be opened for writing; flock() works on either
    // kind of descriptor.
    return fd >= 0 ? fd : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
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

bool TableLock::ensureFile()
{
    if (m_fd >= 0)
        return true;
    m_fd = openLockFile(m_lockFile.toLocal8Bit());
    return m_fd >= 0;
}

bool TableLock::lockExclusive()
{
    if (m_exclusive)
        return true;
    if (!ensureFile())
        return false;
    SharedTableLock::dropIdle(m_lockFile);
    // A process's shared lock outlives its last use by lingerMs: a table just used by
    // another process is free a moment later.
    constexpr int pollMs = 5;
    for (int waited = 0;; waited += pollMs) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_exclusive = true;
            return true;
        }
        // Gives up on any error other than contention or interruption, or once the wait has passed
        // two linger periods plus one poll.
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= 2 * SharedTableLock::lingerMs + pollMs)
            break;
        QThread::msleep(pollMs);
    }
    return false;
}

void TableLock::unlock()
{
    if (m_fd >= 0 && m_exclusive)
        ::flock(m_fd, LOCK_UN);
    m_exclusive = false;
}

} // namespace db
