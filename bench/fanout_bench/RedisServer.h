#pragma once
// A Redis server from Debian's package (redis-server), for comparison: started on a free
// loopback port in a temporary folder, with no persistence (no snapshots, no append-only
// file), in a session of its own as our server is, and ended by its PID.
#include <QProcess>
#include <QTemporaryDir>

class RedisServer {
public:
    ~RedisServer();

    // Starts the server and waits until it accepts connections; false (with the reason
    // printed) when redis-server is not installed or does not start.
    bool start();
    void stop();

    bool running() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_temp;
    QProcess m_process;
    quint16 m_port = 0;
};
