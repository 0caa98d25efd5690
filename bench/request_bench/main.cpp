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
// state that one phase leaves in a server weighs on every other phase alike. A phase runs
// for a fixed time (3 s by default), so that one with 64 clients holds as many of their
// requests as its figures need to settle.
//
// Each round ends with the contended phase: "Sessions=8" and PostgreSQL at 8 and 64 clients
// while N processes spin on the CPUs (16 by default), the sides again taking turns under
// the same load ("request_sessions8_contended_c8_...").
//
// Every round prints its figures ("request_sessions8_c8_round3_median: 71.2 us"); then,
// per configuration: the median of the rounds' median latencies with the lowest and
// highest round, the mean, p90, p99 and p99.9 of all the requests of its rounds, the
// median of the rounds' throughputs with the lowest and highest round, and per request:
// - client_cpu / server_cpu: CPU time of the client threads (thread CPU clock) and of the
//   server: all threads of KestrovaHub; for PostgreSQL all its processes (the postmaster,
//   the backends and its background processes, also those that ended meanwhile), from the
//   scheduler's counters, for every round;
// - client_syscalls / server_syscalls and client_/server_ctx_switches: all system calls
//   and context switches counted by "perf stat" on one separate, untimed sampling round
//   (left out when perf cannot count here). The client side counts the whole bench
//   process, whose main thread only waits.
// For each of our models and each smaller client count: the median of the rounds run before
// that server's first 64-client phase ("fresh_median") and of those after it
// ("after_c64_median"), with their ratio.
// Last, each of our configurations against PostgreSQL's in the same configuration: the
// ratios of the median, mean, p90, p99, p99.9, throughput and CPU and system calls per
// request, and "request_client_cpu_ratio": the client library's CPU per request against
// libpq's (with "Sessions=8" at 8 clients).
//
// request_bench [--seconds S] [--requests N] [--rounds R] [--clients C] [--only MODELS]
//               [--contention N] [--no-pg] [--no-sampling]
// S: seconds of each phase (default 3); --requests N runs N timed selects per configuration
// over all rounds in place of a fixed time; R rounds (default 6, one cycle of the order);
// --clients C runs only that client count; --only runs only the given server models,
// comma-separated, of sessions8, persistent and single (the single-session model), the
// default being sessions8,persistent; --contention N spins N processes in the contended
// phase (0: no contended phase).
#include "BenchServer.h"
#include "BusyLoops.h"
#include "PerfCounter.h"
#include "PgServer.h"
#include "ProcessCounters.h"
#include "RoundOrder.h"
#include "crash/KestrovaApplication.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QCoreApplication>
#include <QFile>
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
#include <numeric>
#include <optional>
#include <random>
#include <thread>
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
};

// The phases every client thread goes through together: connected and warmed up (ready),
// timed selects (go ... done), then the main thread reads the counters before the clients
// disconnect (release). The timed selects end after perClient selects, or when stop is set.
struct Phases {
    Phases(int clients, int perClient)
        : ready(clients + 1)
        , done(clients + 1)
        , perClient(perClient)
    {
    }
    std::latch ready;
    std::latch go { 1 };
    std::latch done;
    std::latch release { 1 };
    std::atomic<bool> stop { false };
    std::atomic<int> failures { 0 };
    const int perClient; // 0: until stop
};

struct Run {
    double medianUs = 0;
    double meanUs = 0;
    double p90Us = 0;
    double p99Us = 0;
    double p999Us = 0;
    double perSecond = 0;
    double clientCpuUs = 0;
    double serverCpuUs = 0;
    double clientSyscalls = -1;
    double serverSyscalls = -1;
    double clientSwitches = -1;
    double serverSwitches = -1;
    int failures = 0;
    std::vector<double> latencies; // sorted
};

// The value below which the share q of the sorted values lie.
double quantile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * q))];
}

double meanOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// The processes of a server: ours is one process; PostgreSQL's are its postmaster and all
// its children, listed when a phase starts (the clients' backends are there by then).
struct ServerProcesses {
    std::vector<pid_t> fixed;
    pid_t postmaster = 0;

    std::vector<pid_t> list() const
    {
        if (postmaster <= 0)
            return fixed;
        std::vector<pid_t> pids = ProcessCounters::childrenOf(postmaster);
        pids.push_back(postmaster);
        return pids;
    }
    // The CPU time of the listed processes, and of the children that ended since.
    long long cpuNs(const std::vector<pid_t>& pids) const
    {
        return ProcessCounters::cpuNs(pids)
            + (postmaster > 0 ? ProcessCounters::endedChildrenCpuNs(postmaster) : 0);
    }
};

using Worker = std::function<void(int client, ClientSlot& slot, Phases& phases)>;

// Runs the timed selects on each of clients threads once all are connected: perClient
// each, or when perClient is 0 for seconds. With sampling, perf counts both sides' system
// calls during the selects.
Run measure(int clients, int perClient, double seconds, const ServerProcesses& server, bool sampling,
    const Worker& worker)
{
    Phases phases(clients, perClient);
    std::vector<ClientSlot> clientResults(clients);
    // QThreads: each has its own event dispatcher, which the client sockets need.
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back(QThread::create([&, c] { worker(c, clientResults[c], phases); }));
        threads.back()->start();
    }
    phases.ready.arrive_and_wait();
    const std::vector<pid_t> pids = server.list();
    PerfCounter serverPerf;
    PerfCounter clientPerf;
    if (sampling) {
        serverPerf.start(pids);
        clientPerf.start({ getpid() });
        QThread::msleep(800); // perf attaches to the threads
    }
    const long long serverCpu0 = server.cpuNs(pids);
    const auto start = Clock::now();
    phases.go.count_down();
    if (perClient == 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        phases.stop = true;
    }
    phases.done.arrive_and_wait();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long long serverCpu = server.cpuNs(pids) - serverCpu0;
    if (sampling) {
        serverPerf.stop();
        clientPerf.stop();
    }
    phases.release.count_down();
    for (auto& t : threads)
        t->wait();

    Run run;
    run.failures = phases.failures;
    std::vector<double>& all = run.latencies;
    long long clientCpu = 0;
    for (const ClientSlot& s : clientResults) {
        all.insert(all.end(), s.latencies.begin(), s.latencies.end());
        clientCpu += s.cpuNs;
    }
    if (all.empty())
        return run;
    std::sort(all.begin(), all.end());
    const double n = double(all.size());
    run.medianUs = quantile(all, 0.5);
    run.meanUs = meanOf(all);
    run.p90Us = quantile(all, 0.9);
    run.p99Us = quantile(all, 0.99);
    run.p999Us = quantile(all, 0.999);
    run.perSecond = elapsed > 0 ? n / elapsed : 0;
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
template <typename Select> void timedSelects(Phases& phases, ClientSlot& slot, Select select)
{
    slot.latencies.reserve(phases.perClient > 0 ? size_t(phases.perClient) : size_t(1) << 16);
    const long long cpu0 = ProcessCounters::threadCpuNs();
    for (int i = 0; phases.perClient == 0 || i < phases.perClient; ++i) {
        if (phases.stop.load(std::memory_order_relaxed))
            break;
        const auto t0 = Clock::now();
        select();
        slot.latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    slot.cpuNs = ProcessCounters::threadCpuNs() - cpu0;
}

// One client of our server: its own thread, socket and event processing.
void oursWorker(quint16 port, int client, ClientSlot& slot, Phases& phases)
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
            timedSelects(phases, slot, select);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request_bench: client %d: %s\n", client, e.what());
        ++phases.failures;
    }
    phases.done.arrive_and_wait();
    phases.release.wait();
}

void pgWorker(const QByteArray& conninfo, int client, ClientSlot& slot, Phases& phases)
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
    phases.ready.arrive_and_wait();
    phases.go.wait();
    if (ok)
        timedSelects(phases, slot, select);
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

// A configuration's figures over all its rounds.
struct Summary {
    double medianUs = 0;
    double meanUs = 0;
    double p90Us = 0;
    double p99Us = 0;
    double p999Us = 0;
    double perSecond = 0;
    double clientCpuUs = 0;
    double serverCpuUs = 0;
    double clientSyscalls = -1;
    double serverSyscalls = -1;
};

Summary print(const QString& name, const std::vector<Run>& rounds, const std::optional<Run>& sample)
{
    const auto medians = collect(rounds, &Run::medianUs);
    const auto rates = collect(rounds, &Run::perSecond);
    std::vector<double> all;
    for (const Run& r : rounds)
        all.insert(all.end(), r.latencies.begin(), r.latencies.end());
    std::sort(all.begin(), all.end());
    Summary s;
    s.medianUs = medianOf(medians);
    s.meanUs = meanOf(all);
    s.p90Us = quantile(all, 0.9);
    s.p99Us = quantile(all, 0.99);
    s.p999Us = quantile(all, 0.999);
    s.perSecond = medianOf(rates);
    s.clientCpuUs = medianOf(collect(rounds, &Run::clientCpuUs));
    s.serverCpuUs = medianOf(collect(rounds, &Run::serverCpuUs));
    line(name, "requests", double(all.size()), "count", 0);
    line(name, "median", s.medianUs, "us");
    line(name, "median_min", *std::min_element(medians.begin(), medians.end()), "us");
    line(name, "median_max", *std::max_element(medians.begin(), medians.end()), "us");
    line(name, "mean", s.meanUs, "us");
    line(name, "p90", s.p90Us, "us");
    line(name, "p99", s.p99Us, "us");
    line(name, "p999", s.p999Us, "us");
    line(name, "throughput", s.perSecond, "req/s", 0);
    line(name, "throughput_min", *std::min_element(rates.begin(), rates.end()), "req/s", 0);
    line(name, "throughput_max", *std::max_element(rates.begin(), rates.end()), "req/s", 0);
    line(name, "client_cpu", s.clientCpuUs, "us/req");
    line(name, "server_cpu", s.serverCpuUs, "us/req");
    if (sample && sample->serverSyscalls >= 0) {
        s.clientSyscalls = sample->clientSyscalls;
        s.serverSyscalls = sample->serverSyscalls;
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

// Ours against PostgreSQL's in the same configuration: latencies and costs at most 1 and
// throughput at least 1 are the goals.
void printRatios(const QString& name, const Summary& ours, const Summary& theirs)
{
    const auto ratio = [&](const char* figure, double a, double b) {
        if (a >= 0 && b > 0)
            line(name, figure, a / b, "x", 2);
    };
    ratio("median_ratio", ours.medianUs, theirs.medianUs);
    ratio("mean_ratio", ours.meanUs, theirs.meanUs);
    ratio("p90_ratio", ours.p90Us, theirs.p90Us);
    ratio("p99_ratio", ours.p99Us, theirs.p99Us);
    ratio("p999_ratio", ours.p999Us, theirs.p999Us);
    ratio("throughput_ratio", ours.perSecond, theirs.perSecond);
    ratio("client_cpu_ratio", ours.clientCpuUs, theirs.clientCpuUs);
    ratio("server_cpu_ratio", ours.serverCpuUs, theirs.serverCpuUs);
    ratio("client_syscalls_ratio", ours.clientSyscalls, theirs.clientSyscalls);
    ratio("server_syscalls_ratio", ours.serverSyscalls, theirs.serverSyscalls);
}

// One round's figures, on standard output as they come.
void printRound(const QString& name, int round, const Run& r)
{
    const QString roundName = QStringLiteral("%1_round%2").arg(name).arg(round + 1);
    line(roundName, "median", r.medianUs, "us");
    line(roundName, "mean", r.meanUs, "us");
    line(roundName, "p99", r.p99Us, "us");
    line(roundName, "throughput", r.perSecond, "req/s", 0);
    line(roundName, "client_cpu", r.clientCpuUs, "us/req");
    line(roundName, "server_cpu", r.serverCpuUs, "us/req");
    if (r.failures)
        line(roundName, "failures", r.failures, "count", 0);
    std::fflush(stdout);
}

// The load average of the last minute.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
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
    ServerProcesses processes;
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
    const int total = args.contains(QStringLiteral("--requests"))
        ? qMax(64, argument(args, QStringLiteral("--requests"), 100000))
        : 0;
    bool secondsOk = false;
    double seconds = args.value(args.indexOf(QStringLiteral("--seconds")) + 1).toDouble(&secondsOk);
    if (!args.contains(QStringLiteral("--seconds")) || !secondsOk || seconds <= 0)
        seconds = 3;
    const int rounds = qMax(1, argument(args, QStringLiteral("--rounds"), 6));
    const int contention = qMax(0, argument(args, QStringLiteral("--contention"), 16));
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
    const int perRound = total > 0 ? qMax(1, total / rounds) : 0;
    line(QStringLiteral("request"), "load_average_start", loadAverage(), "load", 2);
    if (total == 0)
        line(QStringLiteral("request"), "phase_seconds", seconds, "s", 1);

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
        side.processes.fixed = { pid_t(side.server->pid()) };
        std::fprintf(stderr, "request_bench: KestrovaHub %s, pid %d\n", qPrintable(mode),
            side.processes.fixed.front());
        sides.push_back(std::move(side));
    }
    const size_t ourSides = sides.size();
    PgServer pg;
    if (withPg && pg.start(Employees)) {
        sides.push_back({ QStringLiteral("pg"), nullptr, {} });
        sides.back().processes.postmaster = pg.postmasterPid();
        std::fprintf(
            stderr, "request_bench: PostgreSQL, postmaster pid %d\n", sides.back().processes.postmaster);
    } else if (withPg) {
        std::fprintf(stderr, "request_bench: PostgreSQL did not start; no ratios\n");
    }
    const QByteArray conninfo = pg.conninfo().toUtf8();

    const auto runSide = [&](const Side& side, int clients, double phaseSeconds, bool sample) {
        const int perClient = perRound > 0 ? qMax(1, perRound / clients) : 0;
        if (!side.server) {
            return measure(clients, perClient, phaseSeconds, side.processes, sample,
                [&conninfo](
                    int c, ClientSlot& slot, Phases& phases) { pgWorker(conninfo, c, slot, phases); });
        }
        const quint16 port = side.server->port();
        return measure(clients, perClient, phaseSeconds, side.processes, sample,
            [port](int c, ClientSlot& slot, Phases& phases) { oursWorker(port, c, slot, phases); });
    };
    const auto nameOf = [](const Side& side, int clients, bool contended = false) {
        return QStringLiteral("request_%1%2_c%3")
            .arg(side.mode, contended ? QStringLiteral("_contended") : QString())
            .arg(clients);
    };

    // The contended phase: "Sessions=8" (else the first of our models) and PostgreSQL, at 8
    // and 64 clients (or the one count asked for).
    std::vector<const Side*> contendedSides;
    if (contention > 0 && ourSides > 0) {
        const auto it = std::find_if(sides.begin(), sides.begin() + qsizetype(ourSides),
            [](const Side& s) { return s.mode == QStringLiteral("sessions8"); });
        contendedSides.push_back(it != sides.begin() + qsizetype(ourSides) ? &*it : &sides.front());
        if (sides.size() > ourSides)
            contendedSides.push_back(&sides.back());
    }
    std::vector<int> contendedCounts;
    for (const int c : clientCounts) {
        if (c >= 8 || clientCounts.size() == 1)
            contendedCounts.push_back(c);
    }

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
    BusyLoops busy;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<int>& order = orders[size_t(round) % orders.size()];
        QStringList orderText;
        for (const int i : order)
            orderText << QString::number(clientCounts[size_t(i)]);
        std::fprintf(stderr, "request_bench: round %d/%d, clients %s, load %.2f\n", round + 1, rounds,
            qPrintable(orderText.join(QStringLiteral(", "))), loadAverage());
        for (const int i : order) {
            const int clients = clientCounts[size_t(i)];
            // The sides in reverse on odd rounds: none always runs on a warmer machine.
            for (size_t k = 0; k < sides.size(); ++k) {
                const Side& side = sides[round % 2 == 0 ? k : sides.size() - 1 - k];
                Run r = runSide(side, clients, seconds, false);
                printRound(nameOf(side, clients), round, r);
                if (side.server && clients == largest)
                    ranLargest[side.mode] = true;
                else if (side.server)
                    (ranLargest[side.mode] ? afterLargestMedians : freshMedians)[nameOf(side, clients)]
                        .push_back(r.medianUs);
                results[nameOf(side, clients)].push_back(std::move(r));
            }
        }
        if (contendedSides.empty())
            continue;
        busy.start(contention);
        for (size_t j = 0; j < contendedCounts.size(); ++j) {
            const int clients = contendedCounts[round % 2 == 0 ? j : contendedCounts.size() - 1 - j];
            for (size_t k = 0; k < contendedSides.size(); ++k) {
                const Side& side = *contendedSides[round % 2 == 0 ? k : contendedSides.size() - 1 - k];
                Run r = runSide(side, clients, seconds, false);
                printRound(nameOf(side, clients, true), round, r);
                results[nameOf(side, clients, true)].push_back(std::move(r));
            }
        }
        busy.stop();
    }
    std::map<QString, Run> samples;
    if (sampling) {
        const double sampleSeconds = qMax(1.0, seconds / 2);
        for (const int clients : clientCounts) {
            for (const Side& side : sides)
                samples[nameOf(side, clients)] = runSide(side, clients, sampleSeconds, true);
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
    for (const bool contended : { false, true }) {
        for (const int clients : clientCounts) {
            for (const Side& side : sides) {
                const QString name = nameOf(side, clients, contended);
                if (results.count(name))
                    summaries[name] = print(name, results[name], sampleOf(name));
            }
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
            line(name, QStringLiteral("after_c%1_ratio").arg(largest).toUtf8().constData(), later / before,
                "x", 2);
    }
    line(QStringLiteral("request"), "load_average_end", loadAverage(), "load", 2);
    if (sides.size() == ourSides)
        return 0;
    for (const bool contended : { false, true }) {
        for (const int clients : clientCounts) {
            const auto theirs = summaries.find(nameOf(sides.back(), clients, contended));
            if (theirs == summaries.end())
                continue;
            for (size_t k = 0; k < ourSides; ++k) {
                const QString name = nameOf(sides[k], clients, contended);
                if (const auto ours = summaries.find(name); ours != summaries.end())
                    printRatios(name, ours->second, theirs->second);
            }
        }
    }
    // The client library against libpq, where the clients are many enough to keep the
    // server busy: "Sessions=8" (else the first model) at 8 clients (else the first count).
    const auto eight = std::find(clientCounts.begin(), clientCounts.end(), 8);
    const int cpuClients = eight != clientCounts.end() ? 8 : clientCounts.front();
    const Side& cpuSide = contendedSides.empty() ? sides.front() : *contendedSides.front();
    const auto ours = summaries.find(nameOf(cpuSide, cpuClients));
    const auto theirs = summaries.find(nameOf(sides.back(), cpuClients));
    if (ours != summaries.end() && theirs != summaries.end()) {
        if (theirs->second.clientCpuUs > 0)
            line(QStringLiteral("request"), "client_cpu_ratio",
                ours->second.clientCpuUs / theirs->second.clientCpuUs, "x", 2);
        if (ours->second.clientSyscalls >= 0 && theirs->second.clientSyscalls > 0)
            line(QStringLiteral("request"), "client_syscalls_ratio",
                ours->second.clientSyscalls / theirs->second.clientSyscalls, "x", 2);
    }
    return 0;
}
