// fanout_bench: 500 clients connected to the real KestrovaHub (single-session model) over
// loopback, spread over 8 threads; a further client sends 100 contact texts (coded message
// 1900), one at a time, and the time from sending until the last of the 500 has received
// it is measured. Prints the median and p99 of that time, and of the first arrival.
//
// fanout_bench [--clients N] [--messages M]
#include "BenchServer.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int MaxMessages = 1000;
constexpr int Threads = 8;

struct Arrivals {
    std::array<std::atomic<int>, MaxMessages> count {};
    std::array<std::atomic<qint64>, MaxMessages> first {};
    std::array<std::atomic<qint64>, MaxMessages> last {};
};

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void noteArrival(Arrivals& arrivals, const QString& text)
{
    if (!text.startsWith(QStringLiteral("fanout|")))
        return;
    const int seq = text.mid(7).toInt();
    if (seq < 0 || seq >= MaxMessages)
        return;
    const qint64 t = nowNs();
    qint64 expected = 0;
    arrivals.first[seq].compare_exchange_strong(expected, t);
    qint64 last = arrivals.last[seq].load();
    while (t > last && !arrivals.last[seq].compare_exchange_weak(last, t)) { }
    arrivals.count[seq].fetch_add(1);
}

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestrova.*.debug=false"));
    const QStringList args = app.arguments();
    int clients = 500;
    int messages = 100;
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

    auto arrivals = std::make_unique<Arrivals>();
    std::latch ready(Threads);
    std::atomic<int> failed { 0 };
    std::vector<std::unique_ptr<ReceiverGroup>> groups;
    for (int t = 0; t < Threads; ++t) {
        const int share = clients / Threads + (t < clients % Threads ? 1 : 0);
        groups.push_back(std::make_unique<ReceiverGroup>(server.port(), share, *arrivals, ready, failed));
        groups.back()->start();
    }
    ready.wait();
    const int receivers = clients - failed.load();

    auto sender = makeClient(server.port());
    sender->setActive(true);
    if (!waitEvents([&] { return sender->Active(); }, 20000)) {
        std::fprintf(stderr, "fanout_bench: the sender did not connect\n");
        return 1;
    }
    sender->SendCodedParamList(0, TAstaParamList());

    std::vector<double> lastMs, firstMs;
    int lost = 0;
    for (int seq = 0; seq < messages; ++seq) {
        const qint64 t0 = nowNs();
        sender->SendCodedMessage(1900, QStringLiteral("fanout|%1").arg(seq));
        if (!waitEvents([&] { return arrivals->count[seq].load() >= receivers; }, 10000)) {
            ++lost;
            continue;
        }
        lastMs.push_back(double(arrivals->last[seq].load() - t0) / 1e6);
        firstMs.push_back(double(arrivals->first[seq].load() - t0) / 1e6);
        QThread::msleep(10);
    }

    std::printf("fanout_clients: %d count\n", receivers);
    std::printf("fanout_last_client_median: %.2f ms\n", percentile(lastMs, 0.5));
    std::printf("fanout_last_client_p99: %.2f ms\n", percentile(lastMs, 0.99));
    std::printf("fanout_first_client_median: %.2f ms\n", percentile(firstMs, 0.5));
    std::printf("fanout_lost_messages: %d count\n", lost);
    // The goal: the last client within 20 ms (median).
    std::printf("fanout_last_client_goal_ratio: %.2f\n", percentile(lastMs, 0.5) / 20.0);
    std::fflush(stdout);

    for (auto& g : groups)
        g->quit();
    for (auto& g : groups)
        g->wait();
    sender.reset();
    server.stop();
    return 0;
}
