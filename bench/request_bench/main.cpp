// request_bench: the round trip of a point select by EmployeeID on a 10,000-row Employees
// table over loopback, with 1, 8 and 64 clients each running its selects one after the
// other: against the real KestrovaHub in the single-session model and with "Sessions=8"
// (clients: the middleware's client socket and client dataset, one thread each), and
// against PostgreSQL 15 through libpq with a prepared point select. Prints the median and
// p99 latency and the requests per second of each, and our figures' ratios to PostgreSQL's.
//
// request_bench [--requests N] [--clients C] [--only single|sessions8] [--no-pg]
// N: selects per configuration (default 4000), split over the clients.
#include "BenchServer.h"
#include "PgServer.h"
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
#include <ctime>
#include <latch>
#include <libpq-fe.h>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int Employees = 10000;
constexpr int WarmUp = 20; // selects per client before the clock starts

using Clock = std::chrono::steady_clock;

// CPU time the client threads of the running configuration spent in their timed selects.
std::atomic<long long> clientCpuNs { 0 };

long long threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
    double perSecond = 0;
    int failures = 0;
};

Figures summarise(std::vector<double> latencies, double seconds, int failures)
{
    Figures f;
    f.failures = failures;
    if (latencies.empty())
        return f;
    std::sort(latencies.begin(), latencies.end());
    f.medianUs = latencies[latencies.size() / 2];
    f.p99Us = latencies[std::min(latencies.size() - 1, size_t(double(latencies.size()) * 0.99))];
    f.perSecond = seconds > 0 ? double(latencies.size()) / seconds : 0;
    return f;
}

// Runs perClient selects on each of clients threads once all are connected; worker
// returns its latencies in microseconds (and counts its failures).
template <typename Worker> Figures measure(int clients, int perClient, Worker worker)
{
    std::latch ready(clients + 1);
    std::latch go(1);
    std::vector<std::vector<double>> latencies(clients);
    std::atomic<int> failures { 0 };
    // QThreads: each has its own event dispatcher, which the client sockets need.
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back(
            QThread::create([&, c] { worker(c, perClient, ready, go, latencies[c], failures); }));
        threads.back()->start();
    }
    ready.arrive_and_wait();
    const auto start = Clock::now();
    go.count_down();
    for (auto& t : threads)
        t->wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    return summarise(std::move(all), seconds, failures);
}

// One client of our server: its own thread, socket and event processing.
void oursWorker(quint16 port, int client, int perClient, std::latch& ready, std::latch& go,
    std::vector<double>& out, std::atomic<int>& failures)
{
    std::mt19937 random(1234 + client);
    std::uniform_int_distribution<int> pick(0, Employees - 1);
    bool arrived = false;
    try {
        TAstaClientSocket socket;
        socket.Address = QStringLiteral("127.0.0.1");
        socket.Port = port;
        socket.UserName = QStringLiteral("bench");
        socket.ReplyTimeout = 60000;
        socket.OnError = [](TAstaClientSocket*, asta::TErrorEvent, int& code, auto&&...) { code = 0; };
        socket.setActive(true);
        if (!waitEvents([&] { return socket.Active(); }, 20000))
            throw ESocketError(QStringLiteral("no connection"));
        TAstaClientDataSet query;
        query.AstaClientSocket = &socket;
        const auto select = [&] {
            query.SQL = QStringLiteral("SELECT * FROM Employees WHERE EmployeeID = '%1'")
                            .arg(BenchServer::employeeId(pick(random)));
            query.Open();
            const bool found = query.RecordCount() == 1;
            query.Close();
            if (!found)
                ++failures;
        };
        for (int i = 0; i < WarmUp; ++i)
            select();
        ready.arrive_and_wait();
        arrived = true;
        go.wait();
        out.reserve(perClient);
        const long long cpu0 = threadCpuNs();
        for (int i = 0; i < perClient; ++i) {
            const auto t0 = Clock::now();
            select();
            out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        clientCpuNs += threadCpuNs() - cpu0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request_bench: client %d: %s\n", client, e.what());
        ++failures;
        if (!arrived) {
            ready.arrive_and_wait();
            go.wait();
        }
    }
}

void pgWorker(const QByteArray& conninfo, int client, int perClient, std::latch& ready, std::latch& go,
    std::vector<double>& out, std::atomic<int>& failures)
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
    if (!ok)
        std::fprintf(stderr, "request_bench: postgres client %d: %s\n", client, PQerrorMessage(conn));
    const auto select = [&] {
        const QByteArray id = BenchServer::employeeId(pick(random)).toLatin1();
        const char* values[] = { id.constData() };
        PGresult* r = PQexecPrepared(conn, "point", 1, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
            ++failures;
        PQclear(r);
    };
    for (int i = 0; ok && i < WarmUp; ++i)
        select();
    ready.arrive_and_wait();
    go.wait();
    out.reserve(perClient);
    for (int i = 0; ok && i < perClient; ++i) {
        const auto t0 = Clock::now();
        select();
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    if (!ok)
        ++failures;
    PQfinish(conn);
}

void print(const QString& name, const Figures& f)
{
    std::printf("%s_median: %.1f us\n", qPrintable(name), f.medianUs);
    std::printf("%s_p99: %.1f us\n", qPrintable(name), f.p99Us);
    std::printf("%s_throughput: %.0f req/s\n", qPrintable(name), f.perSecond);
    if (f.failures)
        std::printf("%s_failures: %d count\n", qPrintable(name), f.failures);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestrova.*.debug=false"));
    int total = 4000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--requests")); i >= 0 && i + 1 < args.size())
        total = qMax(64, args.at(i + 1).toInt());
    // For profiling: --clients N runs only that count, --no-pg skips PostgreSQL,
    // --only single|sessions8 runs one model.
    std::vector<int> clientCounts { 1, 8, 64 };
    if (const qsizetype i = args.indexOf(QStringLiteral("--clients")); i >= 0 && i + 1 < args.size())
        clientCounts = { qMax(1, args.at(i + 1).toInt()) };
    const bool withPg = !args.contains(QStringLiteral("--no-pg"));
    QString only;
    if (const qsizetype i = args.indexOf(QStringLiteral("--only")); i >= 0 && i + 1 < args.size())
        only = args.at(i + 1);

    std::map<QString, Figures> results;
    BenchServer server(QStringLiteral(KESTROVA_SERVER_BIN), QStringLiteral(KESTROVA_INITDB_BIN), Employees);
    const std::pair<QString, QStringList> modes[] = { { QStringLiteral("single"), {} },
        { QStringLiteral("sessions8"), { QStringLiteral("Sessions=8") } } };
    for (const auto& [mode, switches] : modes) {
        if (!only.isEmpty() && mode != only)
            continue;
        if (!server.start(switches)) {
            std::fprintf(stderr, "request_bench: the server did not start\n");
            return 1;
        }
        std::fprintf(stderr, "request_bench: KestrovaHub %s, pid %lld\n", qPrintable(mode), server.pid());
        for (int clients : clientCounts) {
            const quint16 port = server.port();
            const QString name = QStringLiteral("request_%1_c%2").arg(mode).arg(clients);
            clientCpuNs = 0;
            const int perClient = qMax(1, total / clients);
            results[name] = measure(clients, perClient,
                [port](int c, int n, std::latch& ready, std::latch& go, std::vector<double>& out,
                    std::atomic<int>& failures) { oursWorker(port, c, n, ready, go, out, failures); });
            print(name, results[name]);
            // The client's own CPU per select (socket, wait and decoding), as a lead for profiling.
            std::printf("%s_client_cpu: %.1f us\n", qPrintable(name),
                double(clientCpuNs) / 1000.0 / double(perClient * clients));
            std::fflush(stdout);
        }
        server.stop();
    }

    if (!withPg)
        return 0;
    PgServer pg;
    if (!pg.start(Employees)) {
        std::fprintf(stderr, "request_bench: PostgreSQL did not start; no ratios\n");
        return 1;
    }
    const QByteArray conninfo = pg.conninfo().toUtf8();
    for (int clients : clientCounts) {
        const QString name = QStringLiteral("request_pg_c%1").arg(clients);
        results[name] = measure(clients, qMax(1, total / clients),
            [&conninfo](int c, int n, std::latch& ready, std::latch& go, std::vector<double>& out,
                std::atomic<int>& failures) { pgWorker(conninfo, c, n, ready, go, out, failures); });
        print(name, results[name]);
    }
    pg.stop();

    // Ratios to PostgreSQL: latency ratios at most 1 and throughput ratios at least 1 are
    // the goals (with "Sessions=8" at 8 and 64 clients).
    for (const auto& [mode, switches] : modes) {
        for (int clients : clientCounts) {
            const Figures& ours = results[QStringLiteral("request_%1_c%2").arg(mode).arg(clients)];
            const Figures& theirs = results[QStringLiteral("request_pg_c%1").arg(clients)];
            const QString name = QStringLiteral("request_%1_c%2").arg(mode).arg(clients);
            if (theirs.medianUs > 0)
                std::printf("%s_median_ratio: %.2f\n", qPrintable(name), ours.medianUs / theirs.medianUs);
            if (theirs.perSecond > 0)
                std::printf(
                    "%s_throughput_ratio: %.2f\n", qPrintable(name), ours.perSecond / theirs.perSecond);
        }
    }
    return 0;
}
