// A client's calls against a peer that answers at once from another thread: the answers
// keep their order with the socket's own events (the connect, broadcasts sent ahead of an
// answer), and the thread's timers still run while a call waits.
#include "MiddlewareFixture.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace mwtest;

namespace {

// Listens on loopback and answers, on a thread of its own, each coded parameter list of
// its one client (codes below 1000): an odd code gets a broadcast "ahead <code>" in the same write before the
// reply, a negative one its reply only after waitMs.
class ThreadedPeer {
public:
    explicit ThreadedPeer(int waitMs = 0)
        : m_waitMs(waitMs)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ThreadedPeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_peer >= 0)
            ::shutdown(m_peer, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        if (m_peer >= 0)
            ::close(m_peer);
    }
    quint16 port = 0;
    // A call with heldCode gets the broadcast "held" and its answer only together with that
    // of a call with releasingCode, in the same write behind it.
    static constexpr qint32 heldCode = 1000;
    static constexpr qint32 releasingCode = 1002;

private:
    void run()
    {
        m_peer = ::accept(m_listen, nullptr, nullptr);
        if (m_peer < 0)
            return;
        TAstaFrameDecoder decoder;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            decoder.feed(buffer, n);
            TAstaRawFrame frame;
            while (decoder.next(frame) == TAstaFrameDecoder::FrameReady) {
                const TAstaMessage request = frame.decode();
                if (request.Kind != TAstaMessageKind::CodedParamList)
                    continue;
                QByteArray out;
                if (request.Code == heldCode) {
                    m_held = request.RequestId;
                    out = broadcastFrame("held");
                    ::send(m_peer, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
                    continue;
                }
                if (request.Code == releasingCode) {
                    out = codedParamListReplyFrame(request.RequestId) + codedParamListReplyFrame(m_held);
                    ::send(m_peer, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
                    continue;
                }
                if (request.Code % 2 != 0)
                    out += broadcastFrame(QString("ahead %1").arg(request.Code));
                if (request.Code < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_waitMs));
                out += codedParamListReplyFrame(request.RequestId);
                ::send(m_peer, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
            }
        }
    }

    int m_waitMs;
    quint32 m_held = 0;
    int m_listen = -1;
    std::atomic<int> m_peer { -1 };
    std::thread m_thread;
};

} // namespace

TEST(MiddlewareClientWait, AnswersKeepTheirOrderWithTheSocketsEvents)
{
    ThreadedPeer peer;
    TAstaClientSocket socket;
    socket.Port = peer.port;
    QStringList order;
    socket.OnConnect = [&](TAstaClientSocket*) { order << "connect"; };
    socket.OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { order << s; };
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return socket.Active(); })); // the connect may not be handled yet
    QStringList expected { "connect" };
    for (int code = 0; code < 200; ++code) {
        socket.SendCodedParamList(code, TAstaParamList());
        order << QString("answer %1").arg(code);
        if (code % 2 != 0)
            expected << QString("ahead %1").arg(code);
        expected << QString("answer %1").arg(code);
    }
    EXPECT_EQ(order, expected);
}

TEST(MiddlewareClientWait, TimersRunWhileACallWaits)
{
    ThreadedPeer peer(300);
    TAstaClientSocket socket;
    socket.Port = peer.port;
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return socket.Active(); }));
    QStringList order;
    QTimer::singleShot(50, &socket, [&] { order << "timer"; });
    socket.SendCodedParamList(-2, TAstaParamList());
    order << "answer";
    EXPECT_EQ(order, QStringList({ "timer", "answer" }));
}

// A broadcast handler's call gets its answer in the same read as that of the call that was
// waiting when the handler began: both calls return at once.
TEST(MiddlewareClientWait, AnswerOfAnOuterCallReadByANestedOneEndsItsWait)
{
    ThreadedPeer peer;
    TAstaClientSocket socket;
    socket.Port = peer.port;
    socket.ReplyTimeout = 20000;
    QStringList order;
    socket.OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) {
        if (s != "held")
            return;
        socket.SendCodedParamList(ThreadedPeer::releasingCode, TAstaParamList());
        order << "nested answer";
    };
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return socket.Active(); }));
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&] { order << "late timer"; });
    late.start(5000);
    socket.SendCodedParamList(ThreadedPeer::heldCode, TAstaParamList());
    order << "outer answer";
    EXPECT_EQ(order, QStringList({ "nested answer", "outer answer" }));
}

// Calls made one after the other by a thread that runs no event loop of its own (a worker,
// or code before the application's loop starts) each take one pass of event processing,
// also after a call whose wait took several (a timer fired meanwhile): a wait leaves no
// wake-up behind that the next call would take as a pass of its own, and pass on in turn.
TEST(MiddlewareClientWait, CallsOneAfterTheOtherTakeOnePassEach)
{
    ASSERT_EQ(QThread::currentThread()->loopLevel(), 0);
    ThreadedPeer peer(100);
    TAstaClientSocket socket;
    socket.Port = peer.port;
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return socket.Active(); }));
    socket.SendCodedParamList(0, TAstaParamList());
    quint64 passes = 0;
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &socket, [&] { ++passes; });
    bool fired = false;
    QTimer::singleShot(20, &socket, [&] { fired = true; });
    socket.SendCodedParamList(-2, TAstaParamList()); // answered after 100 ms
    ASSERT_TRUE(fired);
    ASSERT_GE(passes, 2u);
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        passes = 0;
        socket.SendCodedParamList(-2, TAstaParamList());
        EXPECT_EQ(passes, 1u);
    }
}
