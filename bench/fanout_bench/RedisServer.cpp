/*
 * Runs a private redis-server child. start picks a free loopback port, launches the server in the
 * temporary folder with its output in redis.log, and polls until the port accepts connections;
 * stop sends SIGTERM, then SIGKILL, and the destructor calls it.
 */
#include "RedisServer.h"

#include "BenchServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

RedisServer::~RedisServer()
{
    stop();
}

bool RedisServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("redis-server"));
    if (program.isEmpty()) {
        std::fprintf(stderr, "fanout_bench: redis-server is not installed (package redis-server)\n");
        return false;
    }
    {
        // A port-0 listener gets a free port from the system; it closes at the block's end so
        // redis-server can bind that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    m_process.setWorkingDirectory(m_temp.path());
    m_process.setStandardOutputFile(m_temp.path() + QStringLiteral("/redis.log"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Own session: signals sent to the benchmark's terminal process group do not reach the server.
    m_process.setChildProcessModifier([] {
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL); // ends with the benchmark, also when it is killed
    });
    // The empty --save value disables snapshots; the empty --logfile logs to standard output,
    // which is redis.log.
    m_process.start(program,
        { QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--bind"),
            QStringLiteral("127.0.0.1"), QStringLiteral("--dir"), m_temp.path(), QStringLiteral("--save"),
            QString(), QStringLiteral("--appendonly"), QStringLiteral("no"), QStringLiteral("--daemonize"),
            QStringLiteral("no"), QStringLiteral("--logfile"), QString() });
    if (!m_process.waitForStarted(10000)) {
        std::fprintf(stderr, "fanout_bench: redis-server did not start\n");
        return false;
    }
    const bool up = waitEvents(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            // Also true once the process has exited, which ends the wait early; running() below
            // then tells failure from success.
            return probe.waitForConnected(200) || m_process.state() != QProcess::Running;
        },
        20000);
    if (!up || !running()) {
        QFile log(m_temp.path() + QStringLiteral("/redis.log"));
        log.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "fanout_bench: redis-server did not start: %s\n", log.readAll().constData());
        return false;
    }
    return true;
}

void RedisServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // SIGTERM to the server's PID
    // Ten seconds for a clean exit, then SIGKILL.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
