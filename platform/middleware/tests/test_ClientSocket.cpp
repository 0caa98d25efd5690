// The client socket on its own: connect errors with Winsock codes, the one-shot reconnect
// timer, answers that do not come, a connection lost while waiting, a server that sends
// nonsense.
#include "MiddlewareFixture.h"
#include "TestSupport.h"
#include "middleware/SocketErrors.h"

#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mwtest;

namespace {

struct Recorder {
    explicit Recorder(TAstaClientSocket& socket)
    {
        socket.OnConnect = [this](TAstaClientSocket*) { events << "connect"; };
        socket.OnDisconnect = [this](TAstaClientSocket*) { events << "disconnect"; };
        socket.OnError = [this](TAstaClientSocket*, asta::TErrorEvent, int& code, const QString& message) {
            events << QString("error %1").arg(code);
            lastMessage = message;
            code = 0;
        };
    }
    QStringList events;
    QString lastMessage;
};

} // namespace

TEST(MiddlewareClientSocket, WinsockCodesForSocketErrors)
{
    using QAS = QAbstractSocket;
    EXPECT_EQ(asta::winsockErrorCode(QAS::ConnectionRefusedError, false), 10061);
    EXPECT_EQ(asta::winsockErrorCode(QAS::RemoteHostClosedError, true), 10053);
    EXPECT_EQ(asta::winsockErrorCode(QAS::SocketTimeoutError, false), 10060);
    EXPECT_EQ(asta::winsockErrorCode(QAS::NetworkError, false), 10065);
    EXPECT_EQ(asta::winsockErrorCode(QAS::NetworkError, true), 10053);
    EXPECT_EQ(asta::winsockErrorCode(QAS::HostNotFoundError, false), 11001);
    EXPECT_EQ(asta::winsockErrorCode(QAS::AddressInUseError, false), 10048);
}

TEST(MiddlewareClientSocket, RefusedConnectReportsTenThousandSixtyOne)
{
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = testsupport::freePort();
    socket.setActive(true);
    EXPECT_FALSE(socket.Active()); // non-blocking: returns at once
    ASSERT_TRUE(waitFor([&] { return !rec.events.isEmpty(); }));
    EXPECT_EQ(rec.events, QStringList { "error 10061" });
    EXPECT_TRUE(rec.lastMessage.contains("127.0.0.1 port")) << rec.lastMessage.toStdString();
    EXPECT_FALSE(socket.Active());
    EXPECT_THROW(socket.SendCodedMessage(1900, "x"), ESocketError);
    EXPECT_THROW(socket.SendCodedParamList(1700, TAstaParamList()), ESocketError);
}

TEST(MiddlewareClientSocket, ConnectThatHangsTimesOutWithTenThousandSixty)
{
    // A listening socket that accepts nothing and whose backlog is full: the kernel drops
    // further connection requests, so a connect neither succeeds nor fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const quint16 port = ntohs(addr.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // The queue is full once the kernel has completed a connection that nobody accepts.
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(fillers.begin(), fillers.end(),
            [](const auto& f) { return f->state() == QAbstractSocket::ConnectedState; });
    }));

    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = port;
    socket.ConnectTimeout = 300;
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return !rec.events.isEmpty(); }));
    EXPECT_EQ(rec.events, QStringList { "error 10060" });
    EXPECT_FALSE(socket.Active());
    ::close(fd);
}

TEST(MiddlewareClientSocket, ReconnectTimerMakesOneAttempt)
{
    const quint16 port = testsupport::freePort();
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = port;
    socket.StartReconnectTimer(50);
    EXPECT_TRUE(socket.ReconnectTimerActive());
    ASSERT_TRUE(waitFor([&] { return rec.events.size() == 1; }));
    EXPECT_FALSE(socket.ReconnectTimerActive());
    QTest::qWait(200); // proves that no second attempt follows: there is no event to wait for
    EXPECT_EQ(rec.events, QStringList { "error 10061" }); // one attempt only

    // Armed again, it connects to a server that now listens.
    TAstaServerSocket server;
    server.ListenAddress = QHostAddress::LocalHost;
    server.setPort(port);
    server.setActive(true);
    socket.StartReconnectTimer(10);
    ASSERT_TRUE(waitFor([&] { return socket.Active(); }));
    ASSERT_TRUE(waitFor([&] { return rec.events.contains("connect"); }));
}

TEST(MiddlewareClientSocket, UnansweredRequestTimesOutWithAClearMessage)
{
    SilentServer silent;
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = silent.server.serverPort();
    socket.ReplyTimeout = 200;
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return socket.Active(); }));
    try {
        socket.SendCodedParamList(1700, TAstaParamList());
        FAIL() << "no exception";
    } catch (const ESocketError& e) {
        EXPECT_TRUE(e.message().startsWith("No answer from the server at 127.0.0.1 port")) << e.what();
    }
    EXPECT_TRUE(socket.Active());
}

// The time-out of each call counts from its own start, whatever calls came before it or
// wait around it. A timer far behind marks a wait that ran past its time-out.
TEST(MiddlewareClientSocket, EachCallTimesOutAfterItsOwnReplyTimeout)
{
    SilentServer silent;
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = silent.server.serverPort();
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
    int requests = 0;
    answerCodedParamLists(silent.peer, [&](quint32 id) {
        if (++requests == 1)
            silent.peer->write(codedParamListReplyFrame(id)); // only the first is answered
    });
    QStringList order;
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&] { order << "late timer"; });
    late.start(10000);
    const auto call = [&](int timeoutMs) {
        socket.ReplyTimeout = timeoutMs;
        try {
            socket.SendCodedParamList(1700, TAstaParamList());
            order << "answer";
        } catch (const ESocketError& e) {
            order << e.message().section(' ', -2);
        }
    };
    call(60000); // answered at once
    call(200); // a shorter time-out than that of the call before
    // A call waits while a handler's call with a shorter time-out gives up inside it.
    QTimer::singleShot(0, &socket, [&] { call(150); });
    call(300);
    EXPECT_EQ(order, QStringList({ "answer", "0.2 seconds.", "0.15 seconds.", "0.3 seconds." }));
    EXPECT_TRUE(socket.Active());
}

TEST(MiddlewareClientSocket, LostConnectionEndsTheWaitAndFiresOnDisconnect)
{
    SilentServer silent;
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = silent.server.serverPort();
    socket.ReplyTimeout = 30000;
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
    QTimer::singleShot(50, silent.peer, [&] { silent.peer->close(); });
    try {
        TAstaClientDataSet qry;
        qry.AstaClientSocket = &socket;
        qry.SQL = "SELECT 1";
        qry.Open();
        FAIL() << "no exception";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.message(), "The connection to the server was lost.");
    }
    ASSERT_TRUE(waitFor([&] { return rec.events.contains("disconnect"); }));
    EXPECT_EQ(rec.events, QStringList({ "connect", "disconnect" })); // a close is no error
}

TEST(MiddlewareClientSocket, ServerSendingAnOversizedFrameIsCutOffWithTenThousandFiftyThree)
{
    SilentServer silent;
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = silent.server.serverPort();
    socket.MaxFrameSize = 1024;
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
    silent.peer->write(QByteArray("\x00\x10\x00\x00", 4));
    ASSERT_TRUE(waitFor([&] { return rec.events.contains("error 10053"); }));
    EXPECT_FALSE(socket.Active());
    EXPECT_TRUE(rec.events.contains("disconnect"));
}

TEST(MiddlewareClientSocket, BroadcastHandlersStackWhileOneRunsANestedLoop)
{
    SilentServer silent;
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = silent.server.serverPort();
    QStringList order;
    socket.OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) {
        order << "begin " + s;
        if (s == "first")
            QTest::qWait(200); // a modal question is open
        order << "end " + s;
    };
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
    silent.peer->write(broadcastFrame("first"));
    QTimer::singleShot(50, silent.peer, [&, frame = broadcastFrame("second")] { silent.peer->write(frame); });
    ASSERT_TRUE(waitFor([&] { return order.size() == 4; }));
    EXPECT_EQ(order, QStringList({ "begin first", "begin second", "end second", "end first" }));
}

TEST(MiddlewareClientSocket, WaitRunsTimersAndDeliversBroadcastsSentAheadOfTheAnswer)
{
    SilentServer silent;
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = silent.server.serverPort();
    QStringList order;
    socket.OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { order << "broadcast " + s; };
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
    // The answer goes out from a timer, right behind a broadcast in the same write: the wait
    // has to run timers, and the broadcast has to be handled before the call returns.
    answerCodedParamLists(silent.peer, [&](quint32 id) {
        QTimer::singleShot(0, silent.peer,
            [&, id] { silent.peer->write(broadcastFrame("ahead") + codedParamListReplyFrame(id)); });
    });
    socket.SendCodedParamList(1700, TAstaParamList());
    order << "answer";
    EXPECT_EQ(order, QStringList({ "broadcast ahead", "answer" }));
    EXPECT_EQ(rec.events, QStringList({ "connect" })); // the quick look at the socket is no error
}

namespace {

// Answers each coded parameter list the client sends: first a broadcast "ahead", then,
// answerDelayMs later (0: in the same write), the reply.
void answerWithBroadcastAhead(QTcpSocket* peer, int answerDelayMs)
{
    answerCodedParamLists(peer, [peer, answerDelayMs](quint32 id) {
        if (answerDelayMs == 0) {
            peer->write(broadcastFrame("ahead") + codedParamListReplyFrame(id));
            return;
        }
        peer->write(broadcastFrame("ahead"));
        QTimer::singleShot(
            answerDelayMs, peer, [peer, frame = codedParamListReplyFrame(id)] { peer->write(frame); });
    });
}

} // namespace

TEST(MiddlewareClientSocket, QuitOfTheApplicationDuringAWaitLeavesTheCallItsAnswer)
{
    SilentServer silent;
    TAstaClientSocket socket;
    Recorder rec(socket);
    socket.Port = silent.server.serverPort();
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
    answerWithBroadcastAhead(silent.peer, 150);
    // A handler of the running application waits for an answer while the application is
    // told to quit (the main window closing, say).
    QString outcome;
    QTimer::singleShot(0, qApp, [&] {
        QTimer::singleShot(20, qApp, [] { QCoreApplication::quit(); });
        try {
            socket.SendCodedParamList(1700, TAstaParamList());
            outcome = "answer";
        } catch (const std::exception& e) {
            outcome = e.what();
        }
    });
    QCoreApplication::exec();
    EXPECT_EQ(outcome, "answer");
}

// The call must return once its answer is in, whichever pass of the event processing
// handled it: a posted one, or the nested loop of a handler that was running. A timer far
// behind marks a call that slept on after its answer.
TEST(MiddlewareClientSocket, CallReturnsOnceItsAnswerIsInWhereverItWasHandled)
{
    struct Case {
        const char* name;
        int answerDelayMs; // after the broadcast; 0: in the same write
        int handlerWaitMs; // the broadcast handler's nested wait
    };
    const Case cases[] = {
        { "answer behind a broadcast, in one write", 0, 0 },
        { "answer while the broadcast handler runs a nested wait", 50, 300 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentServer silent;
        TAstaClientSocket socket;
        Recorder rec(socket);
        socket.Port = silent.server.serverPort();
        socket.ReplyTimeout = 20000;
        QStringList order;
        socket.OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) {
            if (c.handlerWaitMs > 0)
                QTest::qWait(c.handlerWaitMs);
            order << "broadcast " + s;
        };
        socket.setActive(true);
        ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
        answerWithBroadcastAhead(silent.peer, c.answerDelayMs);
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, [&] { order << "late timer"; });
        late.start(5000);
        socket.SendCodedParamList(1700, TAstaParamList());
        order << "answer";
        EXPECT_EQ(order, QStringList({ "broadcast ahead", "answer" }));
    }
}
