// What connections may make the server socket hold, whatever they send or leave unread:
// unfinished frames share one budget and end after their time-out, a broadcast is held once
// for all its listeners, clients that do not read are held back (and served again once they
// read) while clients that wait for their one answer go first, and accepted connections
// use TCP keepalive.
#include "MiddlewareFixture.h"

#include "middleware/AstaResultWriter.h"
#include "middleware/AstaWireWriter.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mwtest;

namespace {

constexpr qsizetype MiB = 1024 * 1024;

// The heap bytes in use now; memory freed again does not count.
qsizetype heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qsizetype(m.uordblks + m.hblkhd);
}

// A connection on a plain non-blocking descriptor with a small receive buffer: it writes
// what the kernel takes and reads only when asked, so what it leaves unread stays with the
// server.
class Peer {
public:
    explicit Peer(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Peer() { ::close(fd); }

    // Sends what the kernel takes now of bytes from offset on; the new offset.
    qsizetype sendSome(const QByteArray& bytes, qsizetype offset)
    {
        while (offset < bytes.size()) {
            const ssize_t n
                = ::send(fd, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            offset += n;
        }
        return offset;
    }
    bool sendAll(const QByteArray& bytes)
    {
        qsizetype offset = 0;
        return waitFor([&] { return (offset = sendSome(bytes, offset)) == bytes.size(); }, 30000);
    }
    // The next message, reading as needed.
    std::optional<TAstaMessage> read(int timeoutMs = 10000)
    {
        std::optional<TAstaMessage> message;
        waitFor(
            [&] {
                char buffer[65536];
                ssize_t n;
                while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    decoder.feed(buffer, qsizetype(n));
                TAstaRawFrame frame;
                if (decoder.next(frame) == TAstaFrameDecoder::FrameReady) {
                    message = frame.decode();
                    return true;
                }
                return n == 0;
            },
            timeoutMs);
        return message;
    }
    bool logIn()
    {
        if (!connected || !sendAll(loginFrame(1)))
            return false;
        const auto reply = read();
        return reply && reply->Kind == TAstaMessageKind::LoginReply;
    }

    int fd = -1;
    bool connected = false;
    TAstaFrameDecoder decoder { 1 << 30 };
};

std::vector<std::unique_ptr<Peer>> loggedInPeers(quint16 port, int count)
{
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<Peer>(port));
        EXPECT_TRUE(peers.back()->logIn()) << "peer " << i;
    }
    return peers;
}

QByteArray blobFetchFrames(quint32 firstId, int count)
{
    QByteArray frames;
    for (int i = 0; i < count; ++i) {
        TAstaMessage m;
        m.Kind = TAstaMessageKind::BlobFetch;
        m.RequestId = firstId + quint32(i);
        frames += asta::encodeFrame(m);
    }
    return frames;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(17);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Calls step until it has made no progress, and the heap has not changed, for a second;
// stops early when step says it is done and the heap has not changed since the last call.
void driveUntilStill(const std::function<bool(bool& progress)>& step)
{
    QElapsedTimer still;
    still.start();
    qsizetype heap = heapInUse();
    waitFor(
        [&] {
            bool progress = false;
            const bool done = step(progress);
            const qsizetype now = heapInUse();
            progress = progress || qAbs(now - heap) > 256 * 1024;
            heap = now;
            if (done && !progress)
                return true;
            if (progress)
                still.restart();
            return still.elapsed() > 1000;
        },
        120000);
}

// Sends each peer the rest of frame and reads its first reply; true once every peer has one.
bool finishFramesAndRead(std::vector<std::unique_ptr<Peer>>& peers, std::vector<qsizetype>& sent,
    const QByteArray& frame, std::vector<std::optional<TAstaMessage>>& replies, int timeoutMs)
{
    return waitFor(
        [&] {
            bool all = true;
            for (size_t i = 0; i < peers.size(); ++i) {
                sent[i] = peers[i]->sendSome(frame, sent[i]);
                if (!replies[i])
                    replies[i] = peers[i]->read(1);
                all = all && replies[i].has_value();
            }
            return all;
        },
        timeoutMs);
}

class MiddlewareResources : public ServerFixture {
protected:
    void restartWith(const std::function<void()>& settings)
    {
        server->setActive(false);
        settings();
        server->setActive(true);
        port = server->ListeningPort();
    }
    // Socket problems reported to the handler ("Client Errors" in the server).
    QStringList problems;
    void recordProblems()
    {
        handler.onException = [this](TCustomWinSocket*, const std::exception& e) {
            if (dynamic_cast<const ESocketError*>(&e))
                problems << QString::fromUtf8(e.what());
        };
    }
};

} // namespace

// Sixteen connections each send most of a 4 MiB frame: the server holds about its budget of
// 8 MiB for them, not 64 MiB, and every frame completes in turn once its client sends the rest.
TEST_F(MiddlewareResources, UnfinishedFramesShareOneBudgetAndEachCompletesInTurn)
{
    server->MaxFrameSize = 4 * MiB;
    server->MaxUnfinishedFrames = 8 * MiB;
    TAstaWireWriter select;
    select.text("");
    select.text("SELECT 1 -- " + QString(4 * MiB - 100, u'x'));
    select.u32(0);
    select.u32(0);
    const QByteArray frame = rawFrame(3 | asta::storedPayloadFlag, 2, select.data());
    ASSERT_LE(frame.size() - 4, server->MaxFrameSize);
    const int count = 16;
    auto peers = loggedInPeers(port, count);
    std::vector<qsizetype> sent(count, 0);
    const QByteArray head = frame.left(frame.size() - 10);

    const qsizetype before = heapInUse();
    driveUntilStill([&](bool& progress) {
        bool all = true;
        for (int i = 0; i < count; ++i) {
            const qsizetype was = sent[i];
            sent[i] = peers[i]->sendSome(head, sent[i]);
            progress = progress || sent[i] != was;
            all = all && sent[i] == head.size();
        }
        return all;
    });
    const qsizetype held = heapInUse() - before;
    EXPECT_LT(held, 32 * MiB) << "held " << held / MiB << " MiB for unfinished frames";

    std::vector<std::optional<TAstaMessage>> replies(count);
    ASSERT_TRUE(finishFramesAndRead(peers, sent, frame, replies, 120000));
    for (const auto& reply : replies) {
        EXPECT_EQ(reply->RequestId, 2u);
        EXPECT_TRUE(reply->Text.contains("longer than")) << reply->Text.toStdString();
    }
}

// A frame not whole in time closes its connection and is reported; a client idle between
// frames stays.
TEST_F(MiddlewareResources, FrameNotCompletedInTimeClosesItsConnection)
{
    restartWith([&] { server->FrameTimeout = 300; });
    recordProblems();
    TAstaClientSocket* member = connectClient();
    RawClient raw(port);
    ASSERT_TRUE(raw.connected);
    raw.write(loginFrame(1));
    ASSERT_TRUE(raw.read().has_value());
    const QByteArray select = selectFrame(2, "SELECT");
    raw.write(select.left(select.size() / 2));
    EXPECT_TRUE(raw.waitClosed(10000));
    ASSERT_TRUE(waitFor([&] { return !problems.isEmpty(); }));
    EXPECT_TRUE(problems.join('\n').contains("a frame not completed within 300 ms"))
        << problems.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
    EXPECT_TRUE(member->Active());
}

// Sixteen 1 MiB texts broadcast to twenty listeners that do not read cost about their own
// size, not twenty times it, and no listener is dropped for them.
TEST_F(MiddlewareResources, BroadcastIsHeldOnceForAllItsListeners)
{
    auto listeners = loggedInPeers(port, 20);
    TAstaClientSocket* sender = connectClient();
    int heard = 0;
    sender->OnServerBroadcast = [&](TAstaClientSocket*, const QString&) { ++heard; };
    QString text(MiB, u' ');
    QRandomGenerator generator(5);
    for (QChar& c : text)
        c = QChar(u'0' + generator.bounded(75));
    const qsizetype frameSize = broadcastFrame(text).size();

    const qsizetype before = heapInUse();
    const int texts = 16;
    for (int i = 0; i < texts; ++i)
        sender->SendCodedMessage(1900, text);
    ASSERT_TRUE(waitFor([&] { return heard == texts; }, 60000));
    const qsizetype held = heapInUse() - before;
    EXPECT_LT(held, 3 * texts * frameSize)
        << "held " << held / MiB << " MiB for " << texts * frameSize / MiB << " MiB of broadcasts";
    EXPECT_EQ(server->ClientCount(), 21);
}

// Clients that pipeline requests with large answers and never read are served while what
// they have not read stays under a connection's limit, or while the output of all together
// stays under its limit; they stay connected, the server goes on with others, and once such
// a client reads it gets every answer, in order.
TEST_F(MiddlewareResources, ClientsThatDoNotReadAreHeldBackUntilTheyRead)
{
    const QByteArray blob = randomBytes(512 * 1024);
    std::mutex servedMutex;
    std::map<quint64, int> served;
    handler.onFetchBlob
        = [&](QObject*, TCustomWinSocket* c, const QString&, const QString&, const QString&, const QString&) {
              std::lock_guard lock(servedMutex);
              ++served[c->Id()];
              return blob;
          };
    struct Case {
        const char* name;
        qsizetype unreadLimit;
        qsizetype queuedLimit;
    };
    const Case cases[] = {
        { "one connection's unread output", 256 * 1024, 1024 * MiB },
        { "the output of all connections", 1024 * MiB, 1 * MiB },
    };
    const int attackers = 6;
    const int requests = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->MaxUnreadOutput = c.unreadLimit;
        server->MaxQueuedOutput = c.queuedLimit;
        served.clear();
        auto peers = loggedInPeers(port, attackers);
        for (auto& peer : peers)
            ASSERT_TRUE(peer->sendAll(blobFetchFrames(2, requests)));
        int total = 0;
        driveUntilStill([&](bool& progress) {
            std::lock_guard lock(servedMutex);
            int now = 0;
            for (const auto& [id, n] : served)
                now += n;
            progress = now != total;
            total = now;
            return total == attackers * requests;
        });
        // The kernel takes a few MiB of each connection before anything waits here.
        EXPECT_LT(total, attackers * requests / 2);
        EXPECT_EQ(server->ClientCount(), attackers);
        {
            RawClient other(port);
            other.write(loginFrame(1) + selectFrame(2, "SELECT"));
            EXPECT_TRUE(other.read().has_value());
            const auto rows = other.read();
            ASSERT_TRUE(rows.has_value());
            EXPECT_EQ(rows->Result, employees());
        }

        for (quint32 id = 2; id < quint32(2 + requests); ++id) {
            const auto reply = peers.front()->read(20000);
            ASSERT_TRUE(reply.has_value()) << "answer " << id;
            EXPECT_EQ(reply->RequestId, id);
            EXPECT_EQ(reply->Blob.size(), blob.size());
        }
        peers.clear();
        ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 0; }));
    }
}

// In the single-session model a client that waits for its one answer is served next, not
// after the requests that pipelining clients have waiting.
TEST_F(MiddlewareResources, ClientThatWaitsForItsOneAnswerGoesBeforePipelinedRequests)
{
    std::atomic<int> pipelinedServed { 0 };
    handler.onFetchBlob
        = [&](QObject*, TCustomWinSocket* c, const QString&, const QString&, const QString&, const QString&) {
              if (c->UserName() == "raw")
                  ++pipelinedServed;
              QThread::msleep(2);
              return QByteArray(100, 'b');
          };
    auto peers = loggedInPeers(port, 8);
    for (auto& peer : peers)
        ASSERT_TRUE(peer->sendAll(blobFetchFrames(2, 300)));
    ASSERT_TRUE(waitFor([&] { return pipelinedServed >= 16; }));

    RawClient member(port);
    ASSERT_TRUE(member.connected);
    TAstaMessage login;
    login.Kind = TAstaMessageKind::Login;
    login.RequestId = 1;
    login.UserName = "member";
    const int before = pipelinedServed;
    member.write(asta::encodeFrame(login));
    ASSERT_TRUE(member.read().has_value());
    member.write(blobFetchFrames(2, 1));
    const auto reply = member.read();
    const int during = pipelinedServed - before;
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Kind, TAstaMessageKind::BlobReply);
    // Served in turn, each of its two requests would wait for a round of the eight.
    EXPECT_LT(during, 8) << "pipelined requests served while the member waited";
    EXPECT_LT(pipelinedServed, 8 * 300);
}

// The server's end of a connection probes a silent peer: keepalive after a minute idle, and
// the connection ends within about two minutes of the peer vanishing.
TEST_F(MiddlewareResources, AcceptedConnectionsUseKeepAlive)
{
    RawClient raw(port);
    ASSERT_TRUE(raw.connected);
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
    int found = -1;
    for (int fd = 0; fd < 4096 && found < 0; ++fd) {
        sockaddr_in local {};
        sockaddr_in peer {};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0
            || local.sin_family != AF_INET)
            continue;
        length = sizeof peer;
        if (ntohs(local.sin_port) == port
            && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0
            && ntohs(peer.sin_port) == raw.socket.localPort())
            found = fd;
    }
    ASSERT_GE(found, 0) << "the server's end of the connection";
    const auto option = [&](int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        ::getsockopt(found, level, name, &value, &length);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = option(IPPROTO_TCP, TCP_KEEPIDLE);
    const int noticed = idle + option(IPPROTO_TCP, TCP_KEEPINTVL) * option(IPPROTO_TCP, TCP_KEEPCNT);
    EXPECT_LE(idle, 60);
    EXPECT_LE(noticed, 150);
}

namespace {

// The same budgets in each threading model.
class BudgetsInEachModel : public MiddlewareResources,
                           public ::testing::WithParamInterface<asta::TAstaSessionModel> {
protected:
    void SetUp() override
    {
        MiddlewareResources::SetUp();
        if (GetParam() != asta::smSingleSession)
            restartWith([&] { server->setSessionModel(GetParam(), 2); });
    }
};

INSTANTIATE_TEST_SUITE_P(Models, BudgetsInEachModel,
    ::testing::Values(asta::smSingleSession, asta::smPooledSessions, asta::smPersistentSessions),
    [](const auto& info) {
        switch (info.param) {
        case asta::smPooledSessions:
            return std::string("Pooled");
        case asta::smPersistentSessions:
            return std::string("Persistent");
        default:
            return std::string("Single");
        }
    });

// The process's CPU time in seconds.
double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// Connections whose frames find no room in the unfinished-frame budget wait without costing
// the server anything, however little room is left, and every frame completes once sent.
TEST_P(BudgetsInEachModel, FramesWaitingForRoomCostNoCpu)
{
    restartWith([&] {
        server->MaxFrameSize = 2 * MiB;
        server->MaxUnfinishedFrames = 1 * MiB;
    });
    // Two frames of 400 KiB fit; the others wait while 200 KiB stay free.
    TAstaWireWriter select;
    select.text("");
    select.text("SELECT 1 -- " + QString(400 * 1024, u'x'));
    select.u32(0);
    select.u32(0);
    const QByteArray frame = rawFrame(3 | asta::storedPayloadFlag, 2, select.data());
    const int count = 4;
    auto peers = loggedInPeers(port, count);
    std::vector<qsizetype> sent(count, 0);
    for (int i = 0; i < count; ++i)
        sent[i] = peers[i]->sendSome(frame.left(8192), 0);
    QTest::qWait(300);

    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(1000);
    const double share = (processCpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000.0);
    EXPECT_LT(share, 0.3) << "the server spun while frames waited for room";

    std::vector<std::optional<TAstaMessage>> replies(count);
    ASSERT_TRUE(finishFramesAndRead(peers, sent, frame, replies, 30000));
    for (const auto& reply : replies)
        EXPECT_EQ(reply->Kind, TAstaMessageKind::ResultSet);
}

// Fresh clients that each ask for one large reply and never read: the replies made for them
// stay within the output budget (the others wait for room before they are made), an
// ordinary client is served meanwhile, and once they read every client gets all its rows.
TEST_P(BudgetsInEachModel, LargeRepliesOfFreshClientsThatDoNotReadWaitForTheBudget)
{
    restartWith([&] {
        server->MaxUnreadOutput = 64 * 1024;
        server->MaxQueuedOutput = 8 * MiB;
        server->MaxLongStatements = 16; // none is refused for want of a statement thread
    });
    const int rows = 128;
    const QByteArray row = randomBytes(64 * 1024);
    std::atomic<int> made { 0 };
    handler.onSubmitSQL = [&](QObject*, TCustomWinSocket*, const QString&, const QString& sql,
                              asta::TAstaSelectSQLOptions, const TAstaParamList&) {
        TAstaResultWriter writer(64 * MiB);
        writer.setFields({ { "Data", "ftBlob", 0 } });
        const int n = sql == "LARGE" ? rows : 1;
        for (int i = 0; i < n; ++i)
            writer.addRow({ n == rows ? row : QByteArray("small") });
        TAstaResultSet result = writer.take();
        if (n == rows)
            ++made;
        return result;
    };
    const int count = 8;
    auto peers = loggedInPeers(port, count);
    for (auto& peer : peers)
        ASSERT_TRUE(peer->sendAll(selectFrame(2, "LARGE")));
    int last = -1;
    driveUntilStill([&](bool& progress) {
        progress = made != last;
        last = made;
        return false;
    });
    // 8 MiB each: the kernel takes a few MiB of each, and two or three fit into the 8 MiB.
    EXPECT_LE(made.load(), 4) << "replies made for clients that do not read";

    {
        RawClient other(port);
        other.write(loginFrame(1) + selectFrame(2, "SMALL"));
        EXPECT_TRUE(other.read().has_value());
        const auto reply = other.read();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->Kind, TAstaMessageKind::ResultSet);
    }

    std::vector<std::optional<TAstaMessage>> replies(count);
    ASSERT_TRUE(waitFor(
        [&] {
            bool all = true;
            for (int i = 0; i < count; ++i) {
                if (!replies[i])
                    replies[i] = peers[i]->read(1);
                all = all && replies[i].has_value();
            }
            return all;
        },
        60000));
    for (const auto& reply : replies) {
        ASSERT_EQ(reply->Kind, TAstaMessageKind::ResultSet) << reply->Text.toStdString();
        EXPECT_EQ(reply->Result.Rows.size(), rows);
    }
    EXPECT_EQ(made.load(), count);
}

// Clients that read none of their replies for the output time-out are closed, those whose
// replies found no room by then are told so, and the room goes to the clients that read.
TEST_P(BudgetsInEachModel, ClientsThatReadNothingForTheOutputTimeOutLeaveTheirRoomToOthers)
{
    restartWith([&] {
        server->MaxUnreadOutput = 64 * 1024;
        server->MaxQueuedOutput = 8 * MiB;
        server->MaxLongStatements = 16;
        server->OutputTimeout = 500;
    });
    const QByteArray row = randomBytes(64 * 1024);
    handler.onSubmitSQL = [&](QObject*, TCustomWinSocket*, const QString&, const QString&,
                              asta::TAstaSelectSQLOptions, const TAstaParamList&) {
        TAstaResultWriter writer(64 * MiB);
        writer.setFields({ { "Data", "ftBlob", 0 } });
        for (int i = 0; i < 128; ++i)
            writer.addRow({ row });
        return writer.take();
    };
    auto silent = loggedInPeers(port, 4);
    for (auto& peer : silent)
        ASSERT_TRUE(peer->sendAll(selectFrame(2, "LARGE")));
    // Nobody reads: the ones whose replies were made are closed, the others stay.
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() < 4; }, 10000));
    QTest::qWait(1000);
    const int stayed = server->ClientCount();
    EXPECT_GE(stayed, 1);
    int told = 0;
    for (auto& peer : silent) {
        const auto first = peer->read(1000);
        if (first && first->Kind == TAstaMessageKind::ErrorReply) {
            EXPECT_TRUE(first->Text.contains("found no room")) << first->Text.toStdString();
            ++told;
        }
    }
    EXPECT_EQ(told, stayed);

    auto reader = loggedInPeers(port, 1);
    ASSERT_TRUE(reader.front()->sendAll(selectFrame(2, "LARGE")));
    const auto reply = reader.front()->read(30000);
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->Kind, TAstaMessageKind::ResultSet) << reply->Text.toStdString();
    EXPECT_EQ(reply->Result.Rows.size(), 128);
}
