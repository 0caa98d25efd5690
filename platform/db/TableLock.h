#pragma once
// Marks a table file as held by one session for itself, for other sessions and processes
// to see (shared use is marked process-wide by SharedTableLock). Uses flock() on the lock file <Table>.LCK
// beside the table file (not on the table file itself, whose POSIX locks SQLite owns). Internal.
#include <QByteArray>
#include <QString>

namespace db {

class TableLock {
public:
    explicit TableLock(const QString& tableFile);
    // The lock file of a table file: <Table>.LCK beside it.
    static QString lockFileFor(const QString& tableFile);
    // Opens a lock file for flock(): created when the folder allows it, else read-only; -1
    // when it cannot be opened.
    static int openLockFile(const QByteArray& path);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // Exclusive: false when another session has the table open (or the lock file cannot be
    // created: no write access to the folder). This process's idle shared lock is dropped
    // first; another process's lingering one (SharedTableLock) is waited for a moment.
    bool lockExclusive();
    void unlock();

private:
    bool ensureFile();

    QString m_lockFile;
    int m_fd = -1;
    bool m_exclusive = false;
};

} // namespace db
