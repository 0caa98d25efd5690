// The real server program when its clients use up its descriptors: KestrovaHub started with
// a limit of 96 open files, and 150 idle connections made to it. It stays idle itself,
// serves a new client once the idle ones leave, and says what happened in its log: once
// when the shortage starts, once when it ends.
// This test starts no client driver; the harness names one for the tests that do.
#ifndef KESTROVA_CLIENT_DRIVER_BIN
#define KESTROVA_CLIENT_DRIVER_BIN ""
#endif
#include "E2eHarness.h"
#include "OfficeContract.h"

#include "middleware/AstaClientSocket.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLong() + fields.value(12).toLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

TEST(ServerDescriptors, IdleConnectionsBeyondTheLimitCostNoCpuAndNewClientsAreServedLater)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.filePath("server");
    ASSERT_NO_FATAL_FAILURE(e2e::installServer(folder));
    const quint16 port = e2e::freePort();

    e2e::Program server("KestrovaHub");
    server.logTo(tmp.filePath("server.log"));
    server.process.setChildProcessModifier([] {
        const rlimit limit { 96, 96 };
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    server.start(e2e::serverProgram(folder), { QString("Port=%1").arg(port) },
        e2e::homeEnvironment(tmp.filePath("home")));
    ASSERT_TRUE(e2e::waitUntilListening(port, e2e::waitMs));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 150; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s->waitForConnected(5000)); // the kernel's queue takes it
        idle.push_back(std::move(s));
    }
    // Set times, not events: the connections settle, then the CPU is measured over a second.
    QTest::qWait(500);
    const qint64 pid = server.process.processId();
    const double before = cpuSeconds(pid);
    QTest::qWait(1000);
    const double used = cpuSeconds(pid) - before;
    std::printf("server CPU over one second with 150 idle connections and 96 descriptors: %.2f s\n", used);
    // A generous bound: spinning on the waiting connections takes the whole second.
    EXPECT_LT(used, 0.5);

    idle.clear();
    TAstaClientSocket client;
    client.Address = "127.0.0.1";
    client.Port = port;
    client.UserName = "late";
    client.ReplyTimeout = 20000;
    client.setActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.Active(); }, e2e::waitMs));
    TAstaParamList params;
    params.Add("Settings", asta::ftString, QString());
    EXPECT_NO_THROW(client.SendCodedParamList(office::ServerSettingsParamList, params));
    EXPECT_TRUE(server.process.state() == QProcess::Running);

    // The shortage is reported once when it starts and once when it ends, not at every retry
    // nor at every connection taken while others still wait. Each report writes one line of
    // the server's own (and one into the window's "Client Errors").
    const auto count = [&](const char* text) {
        QFile log(tmp.filePath("server.log"));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(text)) : -1;
    };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return count("server: A file descriptor is free again") > 0; }, e2e::waitMs));
    EXPECT_EQ(count("server: No free file descriptor"), 1);
    EXPECT_EQ(count("server: A file descriptor is free again"), 1);
}
