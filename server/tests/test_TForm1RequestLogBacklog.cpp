// The request log while the window's thread is busy, in the models whose session threads
// serve requests without it: what waits for the window is bounded by RequestLogBacklog, the
// lines past it are dropped, and the log says how many once the window takes its lines again.
#include "ServerFormFixture.h"

#include "middleware/AstaFrame.h"
#include "middleware/AstaMessage.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <atomic>
#include <thread>

using namespace servertest;

namespace {

// A logged-in client used with blocking calls from a thread without an event loop.
class BlockingClient {
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(10000))
            return false;
        TAstaMessage login;
        login.Kind = TAstaMessageKind::Login;
        login.UserName = "backlog";
        send(login);
        return true;
    }
    void send(TAstaMessage message)
    {
        message.RequestId = ++m_lastId;
        m_socket.write(asta::encodeFrame(message));
        m_socket.waitForBytesWritten(10000);
    }
    void select(const QString& sql)
    {
        TAstaMessage m;
        m.Kind = TAstaMessageKind::Select;
        m.SQL = sql;
        send(m);
    }
    // The next reply's kind; Login (never a reply) when none came in time.
    TAstaMessageKind reply(int timeoutMs = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        TAstaRawFrame frame;
        while (m_decoder.next(frame) != TAstaFrameDecoder::FrameReady) {
            if (waited.elapsed() > timeoutMs)
                return TAstaMessageKind::Login;
            if (m_socket.waitForReadyRead(100))
                m_decoder.feed(m_socket.readAll());
        }
        return frame.decode().Kind;
    }

private:
    QTcpSocket m_socket;
    TAstaFrameDecoder m_decoder { 1 << 26 };
    quint32 m_lastId = 0;
};

class RequestLogBacklog : public ServerForm, public ::testing::WithParamInterface<QString> { };

INSTANTIATE_TEST_SUITE_P(Models, RequestLogBacklog,
    ::testing::Values(QString("Sessions=4"), QString("PersistentSessions")),
    [](const auto& info) { return info.param.left(info.param.indexOf('=')).toStdString(); });

// Four clients send 250 selects each while the window's thread is blocked: at most 300
// entries (lines and trims) wait for it, and the log then says how many lines were dropped;
// later requests are logged as before.
TEST_P(RequestLogBacklog, LinesPastTheBacklogAreDroppedAndCounted)
{
    start({ GetParam(), "RequestLogBacklog=300" });
    constexpr int clientCount = 4, selects = 250;
    std::atomic<int> ready { 0 }, failures { 0 };
    std::atomic<bool> go { false };
    std::thread flood([&] {
        std::vector<std::unique_ptr<BlockingClient>> flooders;
        for (int i = 0; i < clientCount; ++i) {
            flooders.push_back(std::make_unique<BlockingClient>());
            if (!flooders.back()->connectTo(port) || flooders.back()->reply() != TAstaMessageKind::LoginReply)
                ++failures;
            // The first database request makes a persistent session (on the window's thread).
            flooders.back()->select("SELECT 'first'");
            if (flooders.back()->reply() != TAstaMessageKind::ResultSet)
                ++failures;
        }
        ++ready;
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int n = 0; n < selects; ++n) {
            for (auto& c : flooders)
                c->select(QString("SELECT %1 AS flood").arg(n));
            for (auto& c : flooders)
                if (c->reply() != TAstaMessageKind::ResultSet)
                    ++failures;
        }
    });
    ASSERT_TRUE(waitFor([&] { return ready == 1; }, 30000));
    go = true;
    flood.join(); // the window's thread is busy meanwhile
    ASSERT_EQ(failures, 0) << "the session threads did not serve while the window was busy";

    const QRegularExpression note("^(\\d+) request lines were dropped while the window was busy\\.$");
    QRegularExpressionMatch found;
    for (const QString& line : requestLog()) {
        if (const QRegularExpressionMatch m = note.match(line); m.hasMatch())
            found = m;
    }
    ASSERT_TRUE(found.hasMatch()) << "nothing says that lines were dropped";
    // 1,000 selects gave 1,000 lines and 1,000 trims; at most 300 of them waited.
    const int dropped = found.captured(1).toInt();
    EXPECT_GE(dropped, clientCount * selects - 300);
    EXPECT_LT(dropped, clientCount * selects);

    TAstaClientDataSet qry;
    qry.AstaClientSocket = connectClient();
    qry.SQL = "SELECT 'after the backlog'";
    qry.Open();
    EXPECT_TRUE(waitFor([&] { return requestLog().join('\n').contains("SELECT 'after the backlog'"); }));
}

} // namespace
