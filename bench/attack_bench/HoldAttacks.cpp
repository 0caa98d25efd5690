// attack_bench's attacks on what a transaction holds and on the window's thread, in each
// threading model (single session, Sessions=4, PersistentSessions):
// - kept-alive: a client begins a transaction, inserts an Audit row and sends SELECT 1 every
//   8 s; another client tries to insert into Audit again and again: after how many seconds
//   it gets in (capped);
// - read-only: a client begins a transaction, reads Audit once and stays idle: how long a
//   writer of Audit waits;
// - stalled-window: the server's window thread is stopped (ptrace) for 20 s while 8 clients
//   select as fast as they are answered: how much the server's memory grows in the first
//   10 s and in all (equal when what waits for the window is bounded), and how many selects
//   were answered.
#include "AttackSupport.h"
#include "WireClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <vector>

namespace {

using attack::K;
using attack::WireClient;

QString insert(const QString& note)
{
    return QStringLiteral("INSERT INTO Audit (EmployeeID, Note) VALUES ('bench', '%1')").arg(note);
}

struct Model {
    const char* name;
    QStringList switches;
};

const Model models[] = {
    { "single_session", {} },
    { "sessions4", { QStringLiteral("Sessions=4") } },
    { "persistent", { QStringLiteral("PersistentSessions") } },
};

std::string figure(const char* attack, const Model& model, const char* what)
{
    return std::string(attack) + "_" + model.name + "_" + what;
}

// The server under attack, with the model's switches.
std::unique_ptr<BenchServer> startServer(const Model& model)
{
    auto server = std::make_unique<BenchServer>(qEnvironmentVariable("ATTACK_SERVER_BIN").isEmpty()
            ? QStringLiteral(KESTROVA_SERVER_BIN)
            : qEnvironmentVariable("ATTACK_SERVER_BIN"),
        QStringLiteral(KESTROVA_INITDB_BIN), 20);
    server->setQuiet();
    if (!server->start(model.switches))
        return nullptr;
    return server;
}

void keptAliveTransaction(const Model& model)
{
    constexpr int capMs = 80000;
    const auto server = startServer(model);
    if (!server)
        return;
    WireClient holder(server->port());
    WireClient writer(server->port());
    if (!holder.ok(K::TransactionBegin, QString()) || !holder.ok(K::ExecSQL, insert("kept-alive")))
        return;
    QElapsedTimer clock, keptAlive;
    clock.start();
    keptAlive.start();
    bool in = false;
    int tries = 0;
    while (!in && clock.elapsed() < capMs) {
        if (keptAlive.elapsed() >= 8000) {
            holder.ok(K::Select, QStringLiteral("SELECT 1"));
            keptAlive.restart();
        }
        ++tries;
        in = writer.ok(K::ExecSQL, insert("writer"), capMs);
    }
    report(figure("kept_alive_transaction", model, "writer_gets_in").c_str(), in ? 1 : 0, "yes");
    report(figure("kept_alive_transaction", model, "writer_waits").c_str(), clock.elapsed() / 1000.0,
        in ? "s" : "s (capped: never)");
    report(figure("kept_alive_transaction", model, "writer_tries").c_str(), tries, "tries");
}

void readOnlyTransaction(const Model& model)
{
    constexpr int capMs = 45000;
    const auto server = startServer(model);
    if (!server)
        return;
    WireClient holder(server->port());
    WireClient writer(server->port());
    if (!holder.ok(K::TransactionBegin, QString()) || !holder.ok(K::Select, "SELECT count(*) FROM Audit"))
        return;
    QElapsedTimer clock;
    clock.start();
    bool in = false;
    while (!in && clock.elapsed() < capMs)
        in = writer.ok(K::ExecSQL, insert("writer"), capMs);
    report(figure("read_only_transaction", model, "writer_waits").c_str(), clock.elapsed() / 1000.0,
        in ? "s" : "s (capped: never)");
}

// Stops one thread of another process (ptrace), and lets it go again when destroyed.
class StoppedThread {
public:
    explicit StoppedThread(pid_t tid)
        : m_tid(tid)
    {
        if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
            return;
        m_seized = true;
        int status = 0;
        m_stopped
            = ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 && waitpid(tid, &status, __WALL) == tid;
    }
    ~StoppedThread()
    {
        if (m_seized)
            ptrace(PTRACE_DETACH, m_tid, nullptr, nullptr);
    }
    bool stopped() const { return m_stopped; }

private:
    pid_t m_tid;
    bool m_seized = false;
    bool m_stopped = false;
};

long rssKB(qint64 pid)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void stalledWindow(const Model& model)
{
    constexpr int stallMs = 20000;
    const auto server = startServer(model);
    if (!server)
        return;
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<WireClient>(server->port()));
        clients.back()->ok(K::Select, QStringLiteral("SELECT 1")); // a persistent session is made now
    }
    const long before = rssKB(server->pid());
    int answered = 0;
    long halfway = before;
    {
        StoppedThread window(pid_t(server->pid())); // the main thread runs the window
        if (!window.stopped()) {
            report(figure("stalled_window", model, "window_stopped").c_str(), 0, "yes (ptrace refused)");
            return;
        }
        const QString sql = QStringLiteral("SELECT EmployeeID, Name FROM Employees WHERE EmployeeID <> 'x'");
        for (auto& c : clients)
            c->sql(K::Select, sql);
        const auto selectFor = [&](int ms) {
            waitEvents(
                [&] {
                    for (auto& c : clients) {
                        while (c->poll()) {
                            ++answered;
                            c->sql(K::Select, sql);
                        }
                    }
                    return false;
                },
                ms);
        };
        selectFor(stallMs / 2);
        halfway = rssKB(server->pid());
        selectFor(stallMs / 2);
    }
    const long after = rssKB(server->pid());
    report(figure("stalled_window", model, "selects_answered").c_str(), answered, "selects");
    report(figure("stalled_window", model, "server_growth_first_10s").c_str(), (halfway - before) / 1024.0,
        "MB");
    report(figure("stalled_window", model, "server_growth").c_str(), (after - before) / 1024.0, "MB");
}

} // namespace

void holdAttacks(const std::function<bool(const char*)>& wanted)
{
    for (const Model& model : models) {
        if (wanted("read-only"))
            readOnlyTransaction(model);
        if (wanted("stalled-window"))
            stalledWindow(model);
        if (wanted("kept-alive"))
            keptAliveTransaction(model);
    }
}
