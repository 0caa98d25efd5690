#pragma once
// A PostgreSQL 15 server from Debian's package, for comparison: a cluster made with initdb
// in a temporary folder, run as the user "postgres" when started as root, listening on
// 127.0.0.1 at a free port with its unix socket in that folder; its table employees holds
// the same rows as the benchmark's office database.
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

class PgServer {
public:
    PgServer();
    ~PgServer();

    // Makes the cluster, starts it and fills the table; false (with the reason printed)
    // when PostgreSQL is not there or does not start.
    bool start(int employees);
    void stop();

    QString conninfo() const;
    // The server's main process (the postmaster), whose children are the backends and the
    // background processes; 0 when it is not running.
    pid_t postmasterPid() const;
    bool running() const { return m_running; }

private:
    bool run(const QStringList& command);

    QTemporaryDir m_temp;
    QString m_dataDir;
    quint16 m_port = 0;
    bool m_running = false;
};
