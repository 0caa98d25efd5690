// attack_bench's attacks on what one client may hold: a write transaction left idle (when
// other writers get in again), a statement that never ends (when it ends), and an unrelated
// select's worst wait while ten writers wait for an idle holder's lock.
#include "BenchServer.h"
#include "WireClient.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using attack::K;
using attack::WireClient;

QString attackServerBin()
{
    const QString over = qEnvironmentVariable("ATTACK_SERVER_BIN");
    return over.isEmpty() ? QStringLiteral(KESTROVA_SERVER_BIN) : over;
}

void print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

QString insert(const QString& note)
{
    return QStringLiteral("INSERT INTO Audit (EmployeeID, Note) VALUES ('bench', '%1')").arg(note);
}

// Begins a transaction on holder and writes a row in it; true when both were acknowledged.
bool holdWrite(WireClient& holder)
{
    holder.sql(K::ExecSQL, QStringLiteral("BEGIN"));
    const auto begun = holder.next(20000);
    holder.sql(K::ExecSQL, insert(QStringLiteral("holder")));
    const auto written = holder.next(20000);
    return begun && written && begun->Kind != K::ErrorReply && written->Kind != K::ErrorReply;
}

// Another writer tries an insert again and again: after how many seconds one gets in.
void idleTransaction()
{
    constexpr int capMs = 90000;
    BenchServer server(attackServerBin(), QStringLiteral(KESTROVA_INITDB_BIN), 0);
    server.setQuiet();
    if (!server.start({}))
        return;
    WireClient holder(server.port());
    WireClient writer(server.port());
    if (!holdWrite(holder))
        return;
    QElapsedTimer clock;
    clock.start();
    bool in = false;
    while (!in && clock.elapsed() < capMs) {
        writer.sql(K::ExecSQL, insert(QStringLiteral("writer")));
        const auto reply = writer.next(capMs);
        in = reply && reply->Kind == K::ExecReply;
    }
    print("idle_transaction_writers_get_in", in ? 1 : 0, "yes");
    print("idle_transaction_writers_get_in_after", clock.elapsed() / 1000.0, in ? "s" : "s (capped: never)");
}

// One client sends a statement that never ends: when its reply comes.
void endlessStatement()
{
    constexpr int capMs = 60000;
    BenchServer server(attackServerBin(), QStringLiteral(KESTROVA_INITDB_BIN), 0);
    server.setQuiet();
    if (!server.start({}))
        return;
    WireClient attacker(server.port());
    QElapsedTimer clock;
    clock.start();
    attacker.sql(K::Select,
        QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c"));
    const auto reply = attacker.next(capMs);
    print("endless_statement_ended", reply ? 1 : 0, "yes");
    print("endless_statement_ends_after", clock.elapsed() / 1000.0, reply ? "s" : "s (capped: never ended)");
}

// An idle holder, ten writers that try again as soon as they are refused, and a reader that
// selects Employees over and over for 6 s: the reader's worst round trip.
void selectWhileWritersWait(const QStringList& switches, const char* name)
{
    BenchServer server(attackServerBin(), QStringLiteral(KESTROVA_INITDB_BIN), 0);
    server.setQuiet();
    if (!server.start(switches))
        return;
    WireClient holder(server.port());
    if (!holdWrite(holder))
        return;
    std::vector<std::unique_ptr<WireClient>> writers;
    for (int i = 0; i < 10; ++i) {
        writers.push_back(std::make_unique<WireClient>(server.port()));
        writers.back()->sql(K::ExecSQL, insert(QStringLiteral("w%1").arg(i)));
    }
    WireClient reader(server.port());
    waitEvents([] { return false; }, 200);
    qint64 worst = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 6000) {
        QElapsedTimer one;
        one.start();
        reader.sql(K::Select, QStringLiteral("SELECT EmployeeID FROM Employees"));
        bool answered = false;
        waitEvents(
            [&] {
                for (auto& w : writers) {
                    if (w->poll())
                        w->sql(K::ExecSQL, insert(QStringLiteral("again")));
                }
                answered = reader.poll().has_value();
                return answered;
            },
            60000);
        worst = qMax(worst, one.elapsed());
        if (!answered)
            break;
    }
    print(name, double(worst), "ms");
}

} // namespace

void transactionAttacks(const std::function<bool(const char*)>& wanted)
{
    if (wanted("idle-transaction"))
        idleTransaction();
    if (wanted("endless-statement"))
        endlessStatement();
    if (wanted("lock-waiters")) {
        selectWhileWritersWait({}, "lock_waiters_x10_single_session_select_worst_wait");
        selectWhileWritersWait(
            { QStringLiteral("Sessions=4") }, "lock_waiters_x10_sessions4_select_worst_wait");
    }
}
