#pragma once
// What the attacks of attack_bench share: the real KestrovaHub in a temporary program
// folder (ATTACK_SERVER_BIN overrides the one built here, ATTACK_SERVER_SWITCHES adds its
// switches) with its memory and CPU read from
// /proc, a logged-in client that reads its answers, a raw peer that sends what it is given
// and reads only when told, and the wait of an ordinary client (log-in and a select).
#include "BenchServer.h"
#include "middleware/AstaFrame.h"

#include <QTcpSocket>
#include <sys/resource.h>

class AttackServer {
public:
    explicit AttackServer(rlim_t openFiles = 0);
    bool ok() const { return m_ok; }
    bool running() const { return m_server.running(); }
    quint16 port() const { return m_server.port(); }
    qint64 pid() const { return m_server.pid(); }
    // A line of /proc/<pid>/status, in kB ("VmHWM:" is the peak resident memory).
    long status(const char* name) const;
    double peakMB() const { return status("VmHWM:") / 1024.0; }
    // utime + stime in clock ticks.
    long cpuTicks() const;

private:
    BenchServer m_server;
    bool m_ok = false;
};

// A client on a QTcpSocket that logs in at once and reads what comes.
class AttackClient {
public:
    explicit AttackClient(quint16 port, int loginTimeoutMs = 10000);
    void send(const QByteArray& bytes);
    // The next frame's kind, or 0 after timeoutMs or when the server closed.
    int next(int timeoutMs);
    QTcpSocket socket;
    TAstaFrameDecoder decoder { 1 << 30 };
    bool loggedIn = false;
};

// A peer on a plain descriptor: it logs in, then writes without waiting and reads nothing
// unless asked, as a client that never reads does.
class RawPeer {
public:
    explicit RawPeer(quint16 port);
    ~RawPeer();
    bool loggedIn() const { return m_loggedIn; }
    // Sends all of bytes, waiting up to timeoutMs for the server to take them.
    bool sendAll(const QByteArray& bytes, int timeoutMs);
    // Sends what the socket takes now, from bytes at offset on: the new offset.
    qsizetype sendSome(const QByteArray& bytes, qsizetype offset);

private:
    int m_fd = -1;
    bool m_loggedIn = false;
};

// A frame of kind with payload compressed (or stored: bit 7 of the kind set).
QByteArray attackFrame(quint8 kind, quint32 id, const QByteArray& payload, bool stored = false);
QByteArray selectPayload(const QString& sql);
void report(const char* name, double value, const char* unit);
// Seconds an ordinary client takes to connect, log in and get the rows of a small select
// (timeoutMs when it gets no rows by then).
double ordinaryWait(quint16 port, int timeoutMs = 60000);
