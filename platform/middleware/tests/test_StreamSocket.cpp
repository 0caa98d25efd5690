// The stream socket under the server's and the client's connections: output larger than the
// kernel takes at once, peers that close while bytes are on their way, writes to a peer that
// is gone.
#include "MiddlewareFixture.h"
#include "middleware/StreamSocket.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mwtest;

namespace {

// Two ends of a loopback TCP connection as plain descriptors.
struct TcpPair {
    TcpPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        a = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            b = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~TcpPair()
    {
        for (int fd : { a, b }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Hands one end over (to a TStreamSocket, which closes it).
    static int take(int& fd) { return std::exchange(fd, -1); }

    int a = -1;
    int b = -1;
};

// What a stream socket reports, in order.
struct Reader {
    explicit Reader(TStreamSocket& socket)
    {
        QObject::connect(&socket, &TStreamSocket::received, &socket,
            [this](QByteArrayView bytes) { data.append(bytes.data(), bytes.size()); });
        QObject::connect(&socket, &TStreamSocket::disconnected, &socket, [this, &socket] {
            ++disconnects;
            bytesAtDisconnect = data.size();
            closeError = socket.error();
        });
        QObject::connect(&socket, &TStreamSocket::errorOccurred, &socket,
            [this](QAbstractSocket::SocketError) { ++errors; });
    }
    QByteArray data;
    int disconnects = 0;
    int errors = 0;
    qsizetype bytesAtDisconnect = -1;
    QAbstractSocket::SocketError closeError = QAbstractSocket::UnknownSocketError;
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

// Sizes around the 64 KiB read and far beyond what the kernel buffers: each write arrives
// whole and in order, also what had to wait for the reader, and a close asked for after the
// writes comes only once all of it is out.
TEST(StreamSocket, WritesOfAnySizeArriveWholeInOrderBeforeTheClose)
{
    const qsizetype sizes[] = { 1, 65535, 65536, 65537, 3 * 65536 + 7, 12 * 1024 * 1024 + 3 };
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        TcpPair pair;
        ASSERT_GE(pair.b, 0);
        TStreamSocket writer(TcpPair::take(pair.a));
        TStreamSocket reader(TcpPair::take(pair.b));
        Reader got(reader);
        Reader wrote(writer);
        const QByteArray big = randomBytes(size);
        writer.write(big);
        writer.write("tail");
        writer.write(big.left(5));
        if (size > 8 * 1024 * 1024) {
            EXPECT_GT(writer.bytesToWrite(), 0); // the kernel took only part: the rest waits
        }
        writer.disconnectFromHost();
        EXPECT_EQ(writer.isOpen(), writer.bytesToWrite() > 0);
        reader.startReading();
        ASSERT_TRUE(waitFor([&] { return got.disconnects > 0; }, 30000));
        const QByteArray expected = big + "tail" + big.left(5);
        EXPECT_EQ(got.data.size(), expected.size());
        EXPECT_TRUE(got.data == expected);
        EXPECT_EQ(got.disconnects, 1);
        EXPECT_EQ(got.errors, 0);
        EXPECT_EQ(wrote.disconnects, 1);
        EXPECT_EQ(wrote.errors, 0);
        EXPECT_FALSE(writer.isOpen());
    }
}

// A peer that sends and closes at once (or resets): what it sent before is read and handed
// on before the disconnect, which is no error.
TEST(StreamSocket, PeerThatSendsAndClosesAtOnceIsReadToTheEnd)
{
    struct Case {
        const char* name;
        qsizetype size;
        bool reset; // the peer leaves with a reset instead of a close
    };
    const Case cases[] = {
        { "a few bytes, then a close", 10, false },
        { "more than one read, then a close", 300 * 1024, false },
        { "nothing, then a reset", 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPair pair;
        ASSERT_GE(pair.b, 0);
        const QByteArray sent = randomBytes(c.size);
        if (!sent.isEmpty()) {
            ASSERT_EQ(::send(pair.a, sent.constData(), size_t(sent.size()), 0), sent.size());
        }
        if (c.reset) {
            const linger abortive { 1, 0 };
            ::setsockopt(pair.a, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(TcpPair::take(pair.a));
        TStreamSocket reader(TcpPair::take(pair.b));
        Reader got(reader);
        reader.startReading();
        ASSERT_TRUE(waitFor([&] { return got.disconnects > 0; }));
        EXPECT_TRUE(got.data == sent);
        EXPECT_EQ(got.bytesAtDisconnect, sent.size());
        EXPECT_EQ(got.closeError, QAbstractSocket::RemoteHostClosedError);
        EXPECT_EQ(got.errors, 0);
        EXPECT_FALSE(reader.isOpen());
    }
}

// Writing to a peer that is gone neither kills the process (SIGPIPE) nor reports an error:
// the socket closes with one disconnect, and later writes do nothing.
TEST(StreamSocket, WritingAfterThePeerIsGoneClosesTheSocketOnce)
{
    for (const bool reset : { false, true }) {
        SCOPED_TRACE(reset ? "peer reset" : "peer closed");
        TcpPair pair;
        ASSERT_GE(pair.b, 0);
        if (reset) {
            const linger abortive { 1, 0 };
            ::setsockopt(pair.a, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(TcpPair::take(pair.a));
        TStreamSocket writer(TcpPair::take(pair.b)); // not reading: only writes find out
        Reader wrote(writer);
        const QByteArray chunk(1000, 'x');
        ASSERT_TRUE(waitFor([&] {
            writer.write(chunk);
            return !writer.isOpen();
        }));
        writer.write(chunk);
        writer.disconnectFromHost();
        writer.abort();
        EXPECT_EQ(wrote.disconnects, 1);
        EXPECT_EQ(wrote.errors, 0);
        EXPECT_EQ(writer.error(), QAbstractSocket::RemoteHostClosedError);
        EXPECT_EQ(writer.bytesToWrite(), 0);
    }
}

// The server hands a connection to a session's thread from inside the socket's received():
// reading stops, the socket moves, and the new thread starts reading while the old one is
// still in the handler. What comes next is read on the new thread.
TEST(StreamSocket, MovedToAnotherThreadFromItsOwnHandlerReadsOnThere)
{
    TcpPair pair;
    ASSERT_GE(pair.b, 0);
    QThread worker;
    worker.start();
    auto* reader = new TStreamSocket(TcpPair::take(pair.b));
    std::mutex mutex;
    QByteArray data;
    QThread* lastThread = nullptr;
    QSemaphore started;
    QObject::connect(reader, &TStreamSocket::received, reader, [&](QByteArrayView bytes) {
        {
            std::lock_guard lock(mutex);
            data.append(bytes.data(), bytes.size());
            lastThread = QThread::currentThread();
        }
        if (reader->thread() != qApp->thread())
            return;
        reader->setReading(false);
        reader->moveToThread(&worker);
        QMetaObject::invokeMethod(reader, [&] {
            reader->startReading();
            started.release();
        });
        started.acquire(); // the new thread reads before this handler returns
    });
    reader->startReading();
    ASSERT_EQ(::send(pair.a, "first", 5, 0), 5);
    ASSERT_TRUE(waitFor([&] { return started.available() == 0 && reader->thread() == &worker; }));
    QTest::qWait(20);
    ASSERT_EQ(::send(pair.a, "second", 6, 0), 6);
    EXPECT_TRUE(waitFor(
        [&] {
            std::lock_guard lock(mutex);
            return data == "firstsecond";
        },
        5000));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastThread, &worker);
    }
    QMetaObject::invokeMethod(
        reader, [reader] { delete reader; }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

namespace {
class MiddlewareStreams : public ServerFixture { };
} // namespace

// Requests and replies far larger than the kernel's socket buffers, through the client and
// the server (whose pooled sessions write from their own threads).
TEST_F(MiddlewareStreams, LargeRequestsAndRepliesArriveWhole)
{
    struct Case {
        const char* name;
        bool pooled;
        qsizetype size;
    };
    const Case cases[] = {
        { "single session, 200 KiB", false, 200 * 1024 },
        { "single session, 9 MiB", false, 9 * 1024 * 1024 },
        { "pooled sessions, 9 MiB", true, 9 * 1024 * 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setActive(false);
        server->setSessionModel(c.pooled ? asta::smPooledSessions : asta::smSingleSession, 2);
        server->setActive(true);
        port = server->ListeningPort();
        TAstaClientSocket* socket = connectClient();
        TAstaParamList params;
        const QByteArray blob = randomBytes(c.size); // does not compress
        params.Add("B", asta::ftBlob, blob);
        const TAstaParamList reply = socket->SendCodedParamList(5, params);
        ASSERT_EQ(reply.Count(), 1);
        EXPECT_EQ(reply[0].AsBlob().size(), blob.size());
        EXPECT_TRUE(reply[0].AsBlob() == blob);
        EXPECT_TRUE(socket->Active());
        clients.clear();
    }
}

// A server that sends a broadcast and half an answer, then closes: the broadcast is still
// handled, the waiting call fails with the lost connection, and the close is no error.
TEST(MiddlewareClientStream, ServerClosingMidFrameAfterABroadcast)
{
    SilentServer silent;
    ASSERT_TRUE(silent.server.isListening());
    TAstaClientSocket socket;
    socket.Port = silent.server.serverPort();
    QStringList events;
    socket.OnDisconnect = [&](TAstaClientSocket*) { events << "disconnect"; };
    socket.OnError = [&](TAstaClientSocket*, asta::TErrorEvent, int& code, const QString&) {
        events << QString("error %1").arg(code);
        code = 0;
    };
    socket.OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { events << "broadcast " + s; };
    socket.setActive(true);
    ASSERT_TRUE(waitFor([&] { return silent.peer != nullptr && socket.Active(); }));
    answerCodedParamLists(silent.peer, [&](quint32 id) {
        const QByteArray answer = codedParamListReplyFrame(id);
        silent.peer->write(broadcastFrame("last words") + answer.left(answer.size() - 2));
        silent.peer->disconnectFromHost();
    });
    try {
        socket.SendCodedParamList(1700, TAstaParamList());
        ADD_FAILURE() << "no exception";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.message(), "The connection to the server was lost.");
    }
    ASSERT_TRUE(waitFor([&] { return events.contains("disconnect"); }));
    EXPECT_EQ(events, QStringList({ "broadcast last words", "disconnect" }));
    EXPECT_FALSE(socket.Active());
}
