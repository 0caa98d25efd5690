/*
 * Provides test support for the middleware tests: frames built by hand or encoded, raw peers built
 * on QTcpSocket, and a gtest fixture. Before each test the fixture starts a TAstaServerSocket with
 * a TestHandler on a port the kernel picks. Its handlers record what they see under one mutex,
 * because they are not always called on the main thread. connectClient waits until the client is
 * active and then makes one answered call, so the log-in has been handled by the time it returns.
 * TearDown removes the clients before the server.
 */
#pragma once
// A server socket on a free loopback port with handlers over a small in-memory table, and
// helpers for clients and raw connections.
#include "TestHandler.h"
#include "TestSupport.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"
#include "middleware/AstaFrame.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaThread.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace mwtest {

using testsupport::waitFor;

// A frame built by hand: length, kind, id, then the body as given (compressed or not).
inline QByteArray rawFrame(quint8 kind, quint32 id, const QByteArray& body)
{
    QByteArray frame;
    char b[4];
    // The length counts the kind byte and the four id bytes plus the body, but not its own four
    // bytes. A 10-byte body gives a length of 15 and a frame of 19 bytes, all big-endian.
    qToBigEndian(quint32(5 + body.size()), b);
    frame.append(b, 4);
    frame.append(char(kind));
    qToBigEndian(id, b);
    frame.append(b, 4);
    frame.append(body);
    return frame;
}

inline QByteArray loginFrame(quint32 id = 1)
{
    TAstaMessage login;
    login.Kind = TAstaMessageKind::Login;
    login.RequestId = id;
    login.UserName = "raw";
    return asta::encodeFrame(login);
}

inline QByteArray selectFrame(quint32 id, const QString& sql)
{
    TAstaMessage m;
    m.Kind = TAstaMessageKind::Select;
    m.RequestId = id;
    m.SQL = sql;
    return asta::encodeFrame(m);
}

inline QByteArray broadcastFrame(const QString& text)
{
    TAstaMessage m;
    m.Kind = TAstaMessageKind::Broadcast;
    m.Text = text;
    return asta::encodeFrame(m);
}

// The empty answer to the coded parameter list of request id.
inline QByteArray codedParamListReplyFrame(quint32 id)
{
    TAstaMessage m;
    m.Kind = TAstaMessageKind::CodedParamListReply;
    m.RequestId = id;
    return asta::encodeFrame(m);
}

// A stand-in server on peer: calls answer(requestId) for each coded parameter list the
// client sends.
inline void answerCodedParamLists(QTcpSocket* peer, std::function<void(quint32 requestId)> answer)
{
    // The decoder sits in a shared_ptr held by the lambda, so a frame split over two readyRead
    // signals is joined across the calls; frames are limited to 1 MiB.
    auto decoder = std::make_shared<TAstaFrameDecoder>(1 << 20);
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, decoder, answer = std::move(answer)] {
        decoder->feed(peer->readAll());
        TAstaRawFrame frame;
        // One read may bring several frames, so it loops until none is ready. A partial frame
        // stays in the decoder for the next signal.
        while (decoder->next(frame) == TAstaFrameDecoder::FrameReady) {
            const TAstaMessage request = frame.decode();
            if (request.Kind == TAstaMessageKind::CodedParamList)
                answer(request.RequestId);
        }
    });
}

// A server that accepts connections and answers nothing (or what the test writes).
struct SilentServer {
    SilentServer()
    {
        // Port 0 lets the kernel pick a free port; tests read it back through server.serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(
            &server, &QTcpServer::newConnection, [this] { peer = server.nextPendingConnection(); });
    }
    QTcpServer server;
    QTcpSocket* peer = nullptr;
};

// A raw connection that reads whole frames back.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // A failed or slow connect does not throw; it leaves connected false after 5 seconds.
        connected = socket.waitForConnected(5000);
    }
    void write(const QByteArray& bytes)
    {
        socket.write(bytes);
        // flush sends the bytes now instead of waiting for the event loop.
        socket.flush();
    }
    // The next message from the server, or none within timeoutMs / after the server closed.
    std::optional<TAstaMessage> read(int timeoutMs = 5000)
    {
        std::optional<TAstaMessage> result;
        waitFor(
            [&] {
                // Each poll feeds whatever arrived since the last one and takes only the first
                // ready frame. Further frames stay in the decoder for the next read().
                decoder.feed(socket.readAll());
                TAstaRawFrame frame;
                if (decoder.next(frame) == TAstaFrameDecoder::FrameReady) {
                    result = frame.decode();
                    return true;
                }
                // A closed socket with nothing left to read ends the wait early with no result; a
                // timeout also leaves the result empty.
                return socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
            },
            timeoutMs);
        return result;
    }
    bool waitClosed(int timeoutMs = 5000)
    {
        return waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    QTcpSocket socket;
    TAstaFrameDecoder decoder;
    bool connected = false;
};

// Rows of the fixture's one table.
inline TAstaResultSet employees()
{
    TAstaResultSet r;
    r.Fields = { { "EmployeeID", "ftString", 15 }, { "Type", "ftWord", 0 }, { "LastIn", "ftDateTime", 0 },
        { "Note", "ftMemo", 0 } };
    r.Rows.append({ QString("ann"), 3, QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5)), QString("it's me") });
    // The second row leaves the date and the memo null, so null values are covered next to the
    // filled ones of the first row.
    r.Rows.append({ QString("bob"), 7, QVariant(), QVariant() });
    return r;
}

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<TAstaServerSocket>();
        server->ListenAddress = QHostAddress::LocalHost;
        server->setPort(0);
        handler.onClientConnect = [this](TCustomWinSocket* s) { log("connect " + s->RemoteAddress()); };
        handler.onClientDisconnect = [this](TCustomWinSocket* s) { log("disconnect " + s->RemoteAddress()); };
        handler.onShowServerMessage = [this](const QString& m) {
            // Server messages must reach the handler on the main thread; otherwise the expectation
            // fails the test.
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            log("msg " + m);
        };
        handler.onSubmitSQL = [this](QObject* sender, TCustomWinSocket*, const QString&, const QString& sql,
                                  asta::TAstaSelectSQLOptions, const TAstaParamList&) {
            noteSender(sender);
            // Any SQL naming Nope fails with EDatabaseError; every other statement gets the
            // employees rows.
            if (sql.contains("Nope"))
                throw EDatabaseError("Table Nope does not exist");
            return employees();
        };
        handler.onExecSQLParamList = [this](QObject* sender, TCustomWinSocket* client, const QString&,
                                         const QString& sql, const TAstaParamList& params) {
            noteSender(sender);
            // The lock covers lastSQL and lastParams, since this may run on a thread other than
            // the one the test reads from.
            std::lock_guard lock(mutex);
            lastSQL = sql;
            lastParams = params;
            for (const TAstaParam& p : params)
                (void)p.AsString();
            TAstaExecResult result;
            if (sql.startsWith("FAIL")) {
                // A statement starting with FAIL sends its own error reply and returns a default
                // result whose Result is not set.
                server->SendErrorReply(client, "Exec SQL no such column");
                return result;
            }
            if (sql.startsWith("TYPED"))
                (void)params[0].AsInteger();
            result.Result = true;
            return result;
        };
        handler.onCodedMessage = [this](TCustomWinSocket*, qint32 id, const QString& msg) {
            // Only message id 1900 is broadcast back to the clients; other ids are ignored.
            if (id == 1900)
                server->SendBroadcast(msg);
        };
        handler.onCodedParamList = [](TCustomWinSocket*, qint32 id, const TAstaParamList& params) {
            TAstaParamList reply = params;
            // Id 1700 replaces the first value with a settings text; any other id echoes the list
            // it was given.
            if (id == 1700)
                reply[0].setValue(QString("[Server]\r\nCameraPort=8081\r\n"));
            return reply;
        };
        server->setHandler(&handler);
        server->setActive(true);
        // ListeningPort is read after activation, which gives the port actually bound; ASSERT_NE
        // ends SetUp when it is 0.
        port = server->ListeningPort();
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        // The clients are destroyed first, while the server they are connected to still exists.
        clients.clear();
        server.reset();
    }

    // A client socket connected (and logged in) to the fixture's server.
    TAstaClientSocket* connectClient(const QString& user = "tester")
    {
        auto c = std::make_unique<TAstaClientSocket>();
        c->Address = "127.0.0.1";
        c->Port = port;
        c->UserName = user;
        c->ReplyTimeout = 10000;
        // Each error is logged with its code, and then the code is set to 0 through the reference.
        c->OnError = [this](TAstaClientSocket*, asta::TErrorEvent, int& code, const QString&) {
            log(QString("error %1").arg(code));
            code = 0;
        };
        c->setActive(true);
        EXPECT_TRUE(waitFor([&] { return c->Active(); }));
        // One answered request: the log-in has been served.
        c->SendCodedParamList(0, TAstaParamList());
        // clients owns the socket; the returned pointer stays valid until TearDown clears the
        // list.
        clients.push_back(std::move(c));
        return clients.back().get();
    }

    void noteSender(QObject* sender)
    {
        std::lock_guard lock(mutex);
        senders.append(sender);
        threads.append(QThread::currentThread());
    }

    void log(const QString& line)
    {
        std::lock_guard lock(mutex);
        events.append(line);
    }
    QStringList eventLog()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    TestHandler handler;
    std::unique_ptr<TAstaServerSocket> server;
    quint16 port = 0;
    std::vector<std::unique_ptr<TAstaClientSocket>> clients;
    // Guards events, lastSQL, lastParams, senders and threads.
    std::mutex mutex;
    QStringList events;
    QString lastSQL;
    TAstaParamList lastParams;
    QList<QObject*> senders;
    QList<QThread*> threads;
};

} // namespace mwtest
