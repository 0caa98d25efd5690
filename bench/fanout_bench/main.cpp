// fanout_bench: 500 clients connected to the real KestrovaHub (single-session model) over
// loopback, spread over 8 threads; a further client sends 1,000 contact texts (the coded
// contact message), one at a time, and the time from sending until the last of the 500 has received
// it is measured. For reference, in the same run: Redis (redis-server) with 500 clients
// subscribed to one channel, spread over 8 threads alike, and a further client sending
// the same texts with PUBLISH; the two sides take turns message by message, the first
// alternating. Prints, for both, the median and p99 of the time to the last and to the
// first arrival, and ours against Redis's as ratios (goal: at most 1).
//
// fanout_bench [--clients N] [--messages M] [--no-redis]
#include "Arrivals.h"
#include "BenchServer.h"
#include "OfficeContract.h"
#include "RedisServer.h"
#include "RedisSubscribers.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <latch>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int Threads = 8;

std::unique_ptr<TAstaClientSocket> makeClient(quint16 port)
{
    auto c = std::make_unique<TAstaClientSocket>();
    c->Address = QStringLiteral("127.0.0.1");
    c->Port = port;
    c->UserName = QStringLiteral("fanout");
    c->ReplyTimeout = 60000;
    c->ConnectTimeout = 60000;
    c->OnError = [](TAstaClientSocket*, asta::TErrorEvent, int& code, auto&&...) { code = 0; };
    return c;
}

// One thread's share of the receiving clients: connects and logs them in, then serves
// their broadcasts until the thread is told to quit.
class ReceiverGroup : public QThread {
public:
    ReceiverGroup(quint16 port, int clients, Arrivals& arrivals, std::latch& ready, std::atomic<int>& failed)
        : m_port(port)
        , m_clients(clients)
        , m_arrivals(arrivals)
        , m_ready(ready)
        , m_failed(failed)
    {
    }

protected:
    void run() override
    {
        // All at once: the server's listen queue takes a storm of connections.
        std::vector<std::unique_ptr<TAstaClientSocket>> sockets;
        for (int i = 0; i < m_clients; ++i) {
            sockets.push_back(makeClient(m_port));
            sockets.back()->OnServerBroadcast
                = [this](TAstaClientSocket*, const QString& s) { noteArrival(m_arrivals, s); };
            sockets.back()->setActive(true);
        }
        waitEvents(
            [&] { return std::all_of(sockets.begin(), sockets.end(), [](auto& s) { return s->Active(); }); },
            60000);
        for (auto& socket : sockets) {
            try {
                socket->SendCodedParamList(0, TAstaParamList()); // answered: logged in
            } catch (const std::exception& e) {
                std::fprintf(stderr, "fanout_bench: a client did not log in: %s\n", e.what());
                ++m_failed;
            }
        }
        m_ready.count_down();
        exec();
    }

private:
    quint16 m_port;
    int m_clients;
    Arrivals& m_arrivals;
    std::latch& m_ready;
    std::atomic<int>& m_failed;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// The times of one side's messages, in milliseconds.
struct Times {
    std::vector<double> lastMs;
    std::vector<double> firstMs;
    int lost = 0;
    int receivers = 0;
};

// Sends message seq with send and waits until all receivers have it.
void sendOne(int seq, Arrivals& arrivals, Times& times, const std::function<void(const QString&)>& send)
{
    const qint64 t0 = nowNs();
    send(QStringLiteral("fanout|%1").arg(seq));
    if (!waitEvents([&] { return arrivals.count[seq].load() >= times.receivers; }, 10000)) {
        ++times.lost;
        return;
    }
    times.lastMs.push_back(double(arrivals.last[seq].load() - t0) / 1e6);
    times.firstMs.push_back(double(arrivals.first[seq].load() - t0) / 1e6);
}

void printTimes(const char* prefix, const Times& t)
{
    std::printf("%s_clients: %d count\n", prefix, t.receivers);
    std::printf("%s_last_client_median: %.2f ms\n", prefix, percentile(t.lastMs, 0.5));
    std::printf("%s_last_client_p99: %.2f ms\n", prefix, percentile(t.lastMs, 0.99));
    std::printf("%s_first_client_median: %.2f ms\n", prefix, percentile(t.firstMs, 0.5));
    std::printf("%s_first_client_p99: %.2f ms\n", prefix, percentile(t.firstMs, 0.99));
    std::printf("%s_lost_messages: %d count\n", prefix, t.lost);
}

// Room for both sides' receivers in this process: the soft descriptor limit raised to
// the hard one.
void raiseOpenFilesLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestrova.*.debug=false"));
    const QStringList args = app.arguments();
    int clients = 500;
    int messages = 1000;
    if (const qsizetype i = args.indexOf(QStringLiteral("--clients")); i >= 0 && i + 1 < args.size())
        clients = qMax(1, args.at(i + 1).toInt());
    if (const qsizetype i = args.indexOf(QStringLiteral("--messages")); i >= 0 && i + 1 < args.size())
        messages = qBound(1, args.at(i + 1).toInt(), MaxMessages);

    BenchServer server(QStringLiteral(KESTROVA_SERVER_BIN), QStringLiteral(KESTROVA_INITDB_BIN), 10);
    if (!server.start({})) {
        std::fprintf(stderr, "fanout_bench: the server did not start\n");
        return 1;
    }
    std::fprintf(stderr, "fanout_bench: KestrovaHub pid %lld\n", server.pid());
    RedisServer redis;
    const bool withRedis = !args.contains(QStringLiteral("--no-redis")) && redis.start();
    if (withRedis)
        std::fprintf(stderr, "fanout_bench: redis-server pid %lld\n", redis.pid());
    else
        std::fprintf(stderr, "fanout_bench: no Redis reference\n");
    raiseOpenFilesLimit(); // after the servers start: their limits stay as they were

    auto arrivals = std::make_unique<Arrivals>();
    auto redisArrivals = std::make_unique<Arrivals>();
    std::latch ready(withRedis ? 2 * Threads : Threads);
    std::atomic<int> failed { 0 };
    std::atomic<int> redisFailed { 0 };
    std::vector<std::unique_ptr<QThread>> groups;
    for (int t = 0; t < Threads; ++t) {
        const int share = clients / Threads + (t < clients % Threads ? 1 : 0);
        groups.push_back(std::make_unique<ReceiverGroup>(server.port(), share, *arrivals, ready, failed));
        groups.back()->start();
        if (withRedis) {
            groups.push_back(std::make_unique<RedisSubscriberGroup>(
                redis.port(), share, *redisArrivals, ready, redisFailed));
            groups.back()->start();
        }
    }
    ready.wait();
    Times ours;
    Times theirs;
    ours.receivers = clients - failed.load();
    theirs.receivers = clients - redisFailed.load();

    auto sender = makeClient(server.port());
    sender->setActive(true);
    if (!waitEvents([&] { return sender->Active(); }, 20000)) {
        std::fprintf(stderr, "fanout_bench: the sender did not connect\n");
        return 1;
    }
    sender->SendCodedParamList(0, TAstaParamList());
    RedisPublisher publisher;
    if (withRedis && !publisher.connect(redis.port())) {
        std::fprintf(stderr, "fanout_bench: the Redis publisher did not connect\n");
        return 1;
    }

    const auto sendOurs = [&](int seq) {
        sendOne(seq, *arrivals, ours,
            [&](const QString& text) { sender->SendCodedMessage(office::ContactMessage, text); });
    };
    const auto sendRedis = [&](int seq) {
        sendOne(
            seq, *redisArrivals, theirs, [&](const QString& text) { publisher.publish(text.toLatin1()); });
        publisher.dropReplies();
    };
    for (int seq = 0; seq < messages; ++seq) {
        // Redis first on odd messages: neither side always follows the other's burst.
        const bool redisFirst = withRedis && seq % 2 == 1;
        if (redisFirst) {
            sendRedis(seq);
            QThread::msleep(10);
        }
        sendOurs(seq);
        QThread::msleep(10);
        if (withRedis && !redisFirst) {
            sendRedis(seq);
            QThread::msleep(10);
        }
    }

    printTimes("fanout", ours);
    // The goal: the last client within 20 ms (median).
    std::printf("fanout_last_client_goal_ratio: %.2f\n", percentile(ours.lastMs, 0.5) / 20.0);
    if (withRedis) {
        printTimes("fanout_redis", theirs);
        // Ours against Redis's: at most 1 is the goal.
        const auto ratio = [](const char* name, double a, double b) {
            if (b > 0)
                std::printf("fanout_%s_ratio: %.2f x\n", name, a / b);
        };
        ratio("last_client_median", percentile(ours.lastMs, 0.5), percentile(theirs.lastMs, 0.5));
        ratio("last_client_p99", percentile(ours.lastMs, 0.99), percentile(theirs.lastMs, 0.99));
        ratio("first_client_median", percentile(ours.firstMs, 0.5), percentile(theirs.firstMs, 0.5));
        ratio("first_client_p99", percentile(ours.firstMs, 0.99), percentile(theirs.firstMs, 0.99));
    }
    std::fflush(stdout);

    for (auto& g : groups)
        g->quit();
    for (auto& g : groups)
        g->wait();
    sender.reset();
    redis.stop();
    server.stop();
    return 0;
}
