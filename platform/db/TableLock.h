#pragma once
// Marks a table file as open in a session, for other sessions and processes to see: a
// shared lock while the session uses the table, an exclusive one while it has the table
// for itself. Uses flock() on the lock file <Table>.LCK beside the table file (not on the
// table file itself, whose POSIX locks SQLite owns). Internal.
#include <QString>

namespace db {

class TableLock {
public:
    enum Mode { None, Shared, Exclusive };

    explicit TableLock(const QString& tableFile);
    // The lock file of a table file: <Table>.LCK beside it.
    static QString lockFileFor(const QString& tableFile);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // Shared: tries retries+1 times, waitMs apart; false when an exclusive holder stays.
    bool lockShared(int retries, int waitMs);
    // Exclusive: false when another session has the table open (or the lock file cannot be
    // created: no write access to the folder). This process's idle shared lock is dropped
    // first; another process's lingering one (SharedTableLock) is waited for a moment.
    bool lockExclusive();
    void unlock();
    Mode mode() const { return m_mode; }

private:
    bool ensureFile(bool mustExist);

    QString m_lockFile;
    int m_fd = -1;
    bool m_noFile = false; // the folder is read-only: shared use goes unmarked
    Mode m_mode = None;
};

} // namespace db
