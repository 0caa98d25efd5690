// request_bench: the round trip of a point select by EmployeeID on a 10,000-row Employees
// table over loopback, with 1, 8 and 64 clients each running its selects one after the
// other: against the real KestrovaHub with "Sessions=8" and with "PersistentSessions"
// (clients: the middleware's client socket and client dataset, one thread each) and
// against PostgreSQL 15 through libpq with a prepared point select, all three servers
// running for the whole benchmark, each in a session of its own.
//
// Each configuration runs in several rounds, the servers' phases interleaved (the order of
// the sides reverses from round to round), so that a change in the machine's load reaches
// all alike. The order of the client counts changes from round to round too, in a
// balanced Latin square: over a cycle of rounds (6 for three client counts) each count
// comes first equally often and directly follows each other count equally often, so a
// state that one phase leaves in a server weighs on every other phase alike.
// Every round prints its figures ("request_sessions8_c8_round3_median: 71.2 us"); then,
// per configuration: the median of the rounds' median latencies with the lowest and
// highest round, the same for the throughput, the median round's p99, and per request:
// - client_cpu / server_cpu: CPU time of the client threads (thread CPU clock) and of the
//   server (all threads of KestrovaHub; for PostgreSQL the backends serving the clients,
//   not its background processes), from the scheduler's counters, for every round;
// - client_syscalls / server_syscalls and client_/server_ctx_switches: all system calls
//   and context switches counted by "perf stat" on one separate, untimed sampling round
//   (left out when perf cannot count here). The client side counts the whole bench
//   process, whose main thread only waits.
// For each of our models and each smaller client count: the median of the rounds run before
// that server's first 64-client phase ("fresh_median") and of those after it
// ("after_c64_median"), with their ratio.
// Last, each of our models' median and throughput against PostgreSQL's.
//
// request_bench [--requests N] [--rounds R] [--clients C] [--only MODELS] [--no-pg]
//               [--no-sampling]
// N: timed selects per configuration over all rounds (default 100000), R rounds (default
// 6, one cycle of the order), --clients C runs only that client count, --only runs only
// the given server models, comma-separated, of sessions8, persistent and single (the
// single-session model); the default is sessions8,persistent.
#include "BenchServer.h"
#include "PerfCounter.h"
#include "PgServer.h"
#include "ProcessCounters.h"
#include "RoundOrder.h"
#include "crash/KestrovaApplication.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Employees = 10000;
constexpr int WarmUp = 20; // selects per client before the clock starts

using Clock = std::chrono::steady_clock;

// What one client thread hands back from a run.
struct ClientSlot {
    std::vector<double> latencies; // microseconds
    long long cpuNs = 0;
    pid_t serverPid = 0; // the PostgreSQL backend serving this client
};

// The phases every client thread goes through together: connected and warmed up (ready),
// timed selects (go ... done), then the main thread reads the counters before the clients
// disconnect (release).
struct Phases {
    explicit Phases(int clients)
        : ready(clients + 1)
        , done(clients + 1)
    {
    }
    std::latch ready;
    std::latch go { 1 };
    std::latch done;
    std::latch release { 1 };
    std::atomic<int> failures { 0 };
};

struct Run {
    double medianUs = 0;
    double p99Us = 0;
    double perSecond = 0;
    double clientCpuUs = 0;
    double serverCpuUs = 0;
    double clientSyscalls = -1;
    double serverSyscalls = -1;
    double clientSwitches = -1;
    double serverSwitches = -1;
    int failures = 0;
};

using Worker = std::function<void(int client, int perClient, ClientSlot& slot, Phases& phases)>;

// Runs perClient selects on each of clients threads once all are connected. The server's
// counters are read on serverPids, or on the clients' backends when it is empty. With
// sampling, perf counts both sides' system calls during the selects.
Run measure(
    int clients, int perClient, const std::vector<pid_t>& serverPids, bool sampling, const Worker& worker)
{
    Phases phases(clients);
    std::vector<ClientSlot> clientResults(clients);
    // QThreads: each has its own event dispatcher, which the client sockets need.
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back(QThread::create([&, c] { worker(c, perClient, clientResults[c], phases); }));
        threads.back()->start();
    }
    phases.ready.arrive_and_wait();
    std::vector<pid_t> pids = serverPids;
    if (pids.empty()) {
        for (const ClientSlot& s : clientResults) {
            if (s.serverPid > 0)
                pids.push_back(s.serverPid);
        }
    }
    PerfCounter serverPerf;
    PerfCounter clientPerf;
    if (sampling) {
        serverPerf.start(pids);
        clientPerf.start({ getpid() });
        QThread::msleep(800); // perf attaches to the threads
    }
    const long long serverCpu0 = ProcessCounters::cpuNs(pids);
    const auto start = Clock::now();
    phases.go.count_down();
    phases.done.arrive_and_wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long serverCpu = ProcessCounters::cpuNs(pids) - serverCpu0;
    if (sampling) {
        serverPerf.stop();
        clientPerf.stop();
    }
    phases.release.count_down();
    for (auto& t : threads)
        t->wait();

    Run run;
    run.failures = phases.failures;
    std::vector<double> all;
    long long clientCpu = 0;
    for (const ClientSlot& s : clientResults) {
        all.insert(all.end(), s.latencies.begin(), s.latencies.end());
        clientCpu += s.cpuNs;
    }
    if (all.empty())
        return run;
    std::sort(all.begin(), all.end());
    const double n = double(all.size());
    run.medianUs = all[all.size() / 2];
    run.p99Us = all[std::min(all.size() - 1, size_t(n * 0.99))];
    run.perSecond = seconds > 0 ? n / seconds : 0;
    run.clientCpuUs = double(clientCpu) / 1000.0 / n;
    run.serverCpuUs = double(serverCpu) / 1000.0 / n;
    if (sampling && serverPerf.systemCalls() >= 0 && clientPerf.systemCalls() >= 0) {
        run.serverSyscalls = double(serverPerf.systemCalls()) / n;
        run.clientSyscalls = double(clientPerf.systemCalls()) / n;
        run.serverSwitches = double(serverPerf.contextSwitches()) / n;
        run.clientSwitches = double(clientPerf.contextSwitches()) / n;
    }
    return run;
}

// The timed selects of one client thread, between go and done, with its counters.
template <typename Select> void timedSelects(int perClient, ClientSlot& slot, Select select)
{
    slot.latencies.reserve(perClient);
    const long long cpu0 = ProcessCounters::threadCpuNs();
    for (int i = 0; i < perClient; ++i) {
        const auto t0 = Clock::now();
        select();
        slot.latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    slot.cpuNs = ProcessCounters::threadCpuNs() - cpu0;
}

// One client of our server: its own thread, socket and event processing.
void oursWorker(quint16 port, int client, int perClient, ClientSlot& slot, Phases& phases)
{
    std::mt19937 random(1234 + client);
    std::uniform_int_distribution<int> pick(0, Employees - 1);
    std::optional<TAstaClientSocket> socket;
    std::optional<TAstaClientDataSet> query;
    const auto select = [&] {
        query->SQL = QStringLiteral("SELECT * FROM Employees WHERE EmployeeID = '%1'")
                         .arg(BenchServer::employeeId(pick(random)));
        query->Open();
        const bool found = query->RecordCount() == 1;
        query->Close();
        if (!found)
            ++phases.failures;
    };
    bool ok = false;
    try {
        socket.emplace();
        socket->Address = QStringLiteral("127.0.0.1");
        socket->Port = port;
        socket->UserName = QStringLiteral("bench");
        socket->ReplyTimeout = 60000;
        socket->OnError = [](TAstaClientSocket*, asta::TErrorEvent, int& code, auto&&...) { code = 0; };
        socket->setActive(true);
        if (!waitEvents([&] { return socket->Active(); }, 20000))
            throw ESocketError(QStringLiteral("no connection"));
        query.emplace();
        query->AstaClientSocket = &*socket;
        for (int i = 0; i < WarmUp; ++i)
            select();
        ok = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request_bench: client %d: %s\n", client, e.what());
        ++phases.failures;
    }
    phases.ready.arrive_and_wait();
    phases.go.wait();
    try {
        if (ok)
            timedSelects(perClient, slot, select);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request_bench: client %d: %s\n", client, e.what());
        ++phases.failures;
    }
    phases.done.arrive_and_wait();
    phases.release.wait();
}

void pgWorker(const QByteArray& conninfo, int client, int perClient, ClientSlot& slot, Phases& phases)
{
    std::mt19937 random(1234 + client);
    std::uniform_int_distribution<int> pick(0, Employees - 1);
    PGconn* conn = PQconnectdb(conninfo.constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQprepare(conn, "point", "SELECT * FROM employees WHERE employeeid = $1", 1, nullptr);
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (!ok) {
        std::fprintf(stderr, "request_bench: postgres client %d: %s\n", client, PQerrorMessage(conn));
        ++phases.failures;
    }
    const auto select = [&] {
        const QByteArray id = BenchServer::employeeId(pick(random)).toLatin1();
        const char* values[] = { id.constData() };
        PGresult* r = PQexecPrepared(conn, "point", 1, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
            ++phases.failures;
        PQclear(r);
    };
    for (int i = 0; ok && i < WarmUp; ++i)
        select();
    if (ok)
        slot.serverPid = PQbackendPID(conn);
    phases.ready.arrive_and_wait();
    phases.go.wait();
    if (ok)
        timedSelects(perClient, slot, select);
    phases.done.arrive_and_wait();
    phases.release.wait();
    PQfinish(conn);
}

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Field> std::vector<double> collect(const std::vector<Run>& runs, Field field)
{
    std::vector<double> v;
    for (const Run& r : runs)
        v.push_back(r.*field);
    return v;
}

void line(const QString& name, const char* figure, double value, const char* unit, int decimals = 1)
{
    std::printf("%s_%s: %.*f %s\n", qPrintable(name), figure, decimals, value, unit);
}

struct Summary {
    double medianUs = 0;
    double perSecond = 0;
};

Summary print(const QString& name, const std::vector<Run>& rounds, const std::optional<Run>& sample)
{
    const auto medians = collect(rounds, &Run::medianUs);
    const auto rates = collect(rounds, &Run::perSecond);
    Summary s { medianOf(medians), medianOf(rates) };
    line(name, "median", s.medianUs, "us");
    line(name, "median_min", *std::min_element(medians.begin(), medians.end()), "us");
    line(name, "median_max", *std::max_element(medians.begin(), medians.end()), "us");
    line(name, "p99", medianOf(collect(rounds, &Run::p99Us)), "us");
    line(name, "throughput", s.perSecond, "req/s", 0);
    line(name, "throughput_min", *std::min_element(rates.begin(), rates.end()), "req/s", 0);
    line(name, "throughput_max", *std::max_element(rates.begin(), rates.end()), "req/s", 0);
    line(name, "client_cpu", medianOf(collect(rounds, &Run::clientCpuUs)), "us/req");
    line(name, "server_cpu", medianOf(collect(rounds, &Run::serverCpuUs)), "us/req");
    if (sample && sample->serverSyscalls >= 0) {
        line(name, "client_syscalls", sample->clientSyscalls, "calls/req", 2);
        line(name, "server_syscalls", sample->serverSyscalls, "calls/req", 2);
        line(name, "client_ctx_switches", sample->clientSwitches, "switches/req", 2);
        line(name, "server_ctx_switches", sample->serverSwitches, "switches/req", 2);
    }
    int failures = 0;
    for (const Run& r : rounds)
        failures += r.failures;
    if (failures)
        line(name, "failures", failures, "count", 0);
    std::fflush(stdout);
    return s;
}

// One round's figures, on standard output as they come.
void printRound(const QString& name, int round, const Run& r)
{
    const QString roundName = QStringLiteral("%1_round%2").arg(name).arg(round + 1);
    line(roundName, "median", r.medianUs, "us");
    line(roundName, "p99", r.p99Us, "us");
    line(roundName, "throughput", r.perSecond, "req/s", 0);
    line(roundName, "client_cpu", r.clientCpuUs, "us/req");
    line(roundName, "server_cpu", r.serverCpuUs, "us/req");
    if (r.failures)
        line(roundName, "failures", r.failures, "count", 0);
    std::fflush(stdout);
}

int argument(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

// One side of the comparison: one of our server models, or PostgreSQL.
struct Side {
    QString mode; // "sessions8", "persistent", "single" or "pg"
    std::unique_ptr<BenchServer> server; // ours; none for PostgreSQL
    std::vector<pid_t> pids; // ours: the server process
};

QStringList switchesOf(const QString& mode)
{
    if (mode == QStringLiteral("sessions8"))
        return { QStringLiteral("Sessions=8") };
    if (mode == QStringLiteral("persistent"))
        return { QStringLiteral("PersistentSessions") };
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // The client side runs with the programs' process settings (time zone, event loop).
    KestrovaApplication::prepareProcess();
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestrova.*.debug=false"));
    const QStringList args = app.arguments();
    const int total = qMax(64, argument(args, QStringLiteral("--requests"), 100000));
    const int rounds = qMax(1, argument(args, QStringLiteral("--rounds"), 6));
    std::vector<int> clientCounts { 1, 8, 64 };
    if (args.contains(QStringLiteral("--clients")))
        clientCounts = { qMax(1, argument(args, QStringLiteral("--clients"), 1)) };
    const bool withPg = !args.contains(QStringLiteral("--no-pg"));
    QStringList modes { QStringLiteral("sessions8"), QStringLiteral("persistent") };
    if (const qsizetype i = args.indexOf(QStringLiteral("--only")); i >= 0)
        modes = args.value(i + 1).split(u',', Qt::SkipEmptyParts);
    modes.removeDuplicates();
    for (const QString& mode : modes) {
        if (mode != QStringLiteral("sessions8") && mode != QStringLiteral("persistent")
            && mode != QStringLiteral("single")) {
            std::fprintf(stderr, "request_bench: unknown server model %s\n", qPrintable(mode));
            return 2;
        }
    }
    const bool sampling = !args.contains(QStringLiteral("--no-sampling")) && PerfCounter::available();
    const int perRound = qMax(1, total / rounds);

    std::vector<Side> sides;
    for (const QString& mode : modes) {
        Side side { mode,
            std::make_unique<BenchServer>(
                QStringLiteral(KESTROVA_SERVER_BIN), QStringLiteral(KESTROVA_INITDB_BIN), Employees),
            {} };
        if (!side.server->start(switchesOf(mode))) {
            std::fprintf(stderr, "request_bench: the server (%s) did not start\n", qPrintable(mode));
            return 1;
        }
        side.pids = { pid_t(side.server->pid()) };
        std::fprintf(stderr, "request_bench: KestrovaHub %s, pid %d\n", qPrintable(mode), side.pids.front());
        sides.push_back(std::move(side));
    }
    const size_t ourSides = sides.size();
    PgServer pg;
    if (withPg && pg.start(Employees))
        sides.push_back({ QStringLiteral("pg"), nullptr, {} });
    else if (withPg)
        std::fprintf(stderr, "request_bench: PostgreSQL did not start; no ratios\n");
    const QByteArray conninfo = pg.conninfo().toUtf8();

    const auto runSide = [&](const Side& side, int clients, int requests, bool sample) {
        const int perClient = qMax(1, requests / clients);
        if (!side.server) {
            return measure(
                clients, perClient, {}, sample, [&conninfo](int c, int n, ClientSlot& slot, Phases& phases) {
                    pgWorker(conninfo, c, n, slot, phases);
                });
        }
        const quint16 port = side.server->port();
        return measure(clients, perClient, side.pids, sample,
            [port](int c, int n, ClientSlot& slot, Phases& phases) { oursWorker(port, c, n, slot, phases); });
    };
    const auto nameOf = [](const Side& side, int clients) {
        return QStringLiteral("request_%1_c%2").arg(side.mode).arg(clients);
    };

    const std::vector<std::vector<int>> orders = balancedRoundOrders(int(clientCounts.size()));
    if (rounds % int(orders.size()) != 0)
        std::fprintf(stderr,
            "request_bench: %d rounds are not whole cycles of %zu orders: the order is not balanced\n",
            rounds, orders.size());
    std::map<QString, std::vector<Run>> results;
    // Our servers' smaller client counts, split by whether that server has already run its
    // largest count: a state the heavy phase leaves behind shows as the difference.
    const int largest = *std::max_element(clientCounts.begin(), clientCounts.end());
    std::map<QString, bool> ranLargest;
    std::map<QString, std::vector<double>> freshMedians, afterLargestMedians;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<int>& order = orders[size_t(round) % orders.size()];
        QStringList orderText;
        for (const int i : order)
            orderText << QString::number(clientCounts[size_t(i)]);
        std::fprintf(stderr, "request_bench: round %d/%d, clients %s\n", round + 1, rounds,
            qPrintable(orderText.join(QStringLiteral(", "))));
        for (const int i : order) {
            const int clients = clientCounts[size_t(i)];
            // The sides in reverse on odd rounds: none always runs on a warmer machine.
            for (size_t k = 0; k < sides.size(); ++k) {
                const Side& side = sides[round % 2 == 0 ? k : sides.size() - 1 - k];
                const Run r = runSide(side, clients, perRound, false);
                printRound(nameOf(side, clients), round, r);
                results[nameOf(side, clients)].push_back(r);
                if (side.server && clients == largest)
                    ranLargest[side.mode] = true;
                else if (side.server)
                    (ranLargest[side.mode] ? afterLargestMedians : freshMedians)[nameOf(side, clients)].push_back(
                        r.medianUs);
            }
        }
    }
    std::map<QString, Run> samples;
    if (sampling) {
        for (const int clients : clientCounts) {
            for (const Side& side : sides)
                samples[nameOf(side, clients)] = runSide(side, clients, qMax(1000, perRound / 2), true);
        }
    } else {
        std::fprintf(stderr, "request_bench: perf cannot count system calls here: no sampling round\n");
    }
    pg.stop();
    for (size_t k = 0; k < ourSides; ++k)
        sides[k].server->stop();

    const auto sampleOf = [&](const QString& name) {
        const auto it = samples.find(name);
        return it == samples.end() ? std::optional<Run>() : std::optional<Run>(it->second);
    };
    std::map<QString, Summary> summaries;
    for (const int clients : clientCounts) {
        for (const Side& side : sides) {
            const QString name = nameOf(side, clients);
            if (results.count(name))
                summaries[name] = print(name, results[name], sampleOf(name));
        }
    }
    for (const auto& [name, after] : afterLargestMedians) {
        const auto fresh = freshMedians.find(name);
        if (fresh == freshMedians.end())
            continue;
        const double before = medianOf(fresh->second);
        const double later = medianOf(after);
        line(name, "fresh_median", before, "us");
        line(name, QStringLiteral("after_c%1_median").arg(largest).toUtf8().constData(), later, "us");
        if (before > 0)
            line(name, QStringLiteral("after_c%1_ratio").arg(largest).toUtf8().constData(), later / before, "x", 2);
    }
    // Ratios to PostgreSQL: latency ratios at most 1 and throughput ratios at least 1 are
    // the goals (with "Sessions=8" at 8 and 64 clients).
    if (sides.size() == ourSides)
        return 0;
    for (const int clients : clientCounts) {
        const Summary& theirs = summaries[nameOf(sides.back(), clients)];
        for (size_t k = 0; k < ourSides; ++k) {
            const QString name = nameOf(sides[k], clients);
            const Summary& ours = summaries[name];
            if (theirs.medianUs > 0)
                line(name, "median_ratio", ours.medianUs / theirs.medianUs, "x", 2);
            if (theirs.perSecond > 0)
                line(name, "throughput_ratio", ours.perSecond / theirs.perSecond, "x", 2);
        }
    }
    return 0;
}
