// The server socket's threading models and command-line switches: pooled sessions created
// at start-up, each with its own session data; persistent sessions, one per client, ended
// with their client; log lines from session threads reach the GUI thread.
#include "MiddlewareFixture.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSet>
#include <atomic>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

using namespace mwtest;

namespace {

struct SessionData {
    int number;
    int stored = 0; // written by a client's "WRITE n", read by "READ"
};

class MiddlewareSessions : public ServerFixture {
protected:
    void useSessions(asta::TAstaSessionModel model, int count = 0)
    {
        server->setSessionModel(model, count);
        handler.onSessionStarted = [this](QObject* session, TCustomWinSocket* client, const QString&) {
            EXPECT_NE(qobject_cast<TAstaThread*>(session), nullptr);
            EXPECT_EQ(session->parent(), server.get());
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            const int number = ++created;
            {
                std::lock_guard lock(sessionsMutex);
                sessions[session] = std::make_shared<SessionData>(SessionData { number });
            }
            log(QString("session %1 for %2").arg(number).arg(client ? client->UserName() : "pool"));
        };
        handler.onSessionEnded = [this](QObject* session) {
            std::lock_guard lock(sessionsMutex);
            sessions.erase(session);
        };
        handler.onSubmitSQL = [this](QObject* sender, TCustomWinSocket*, const QString&, const QString& sql,
                                  asta::TAstaSelectSQLOptions, const TAstaParamList&) {
            noteSender(sender);
            const int number = sessionNumber(sender);
            server->ShowServerMessage("ran " + sql); // from the session thread
            if (sql.startsWith("SLOW"))
                QThread::msleep(300);
            TAstaResultSet result;
            result.Fields = { { "Session", "ftInteger", 0 } };
            result.Rows = { { number } };
            return result;
        };
    }

    int selectSession(TAstaClientSocket* socket, const QString& sql = "SELECT 1")
    {
        TAstaClientDataSet qry;
        qry.AstaClientSocket = socket;
        qry.SQL = sql;
        qry.Open();
        return int(qry.FieldByName("Session").AsInteger());
    }

    void expectServedWhileTheGuiThreadIsBusy();

    // The session's own data serves its requests, on its own thread.
    int sessionNumber(QObject* sender)
    {
        auto* thread = qobject_cast<TAstaThread*>(sender);
        EXPECT_NE(thread, nullptr);
        EXPECT_EQ(QThread::currentThread(), thread);
        std::lock_guard lock(sessionsMutex);
        const auto it = sessions.find(sender);
        EXPECT_NE(it, sessions.end());
        return it == sessions.end() ? 0 : it->second->number;
    }

    // Sessions the handler keeps data for (started and not ended).
    int liveSessions()
    {
        std::lock_guard lock(sessionsMutex);
        return int(sessions.size());
    }

    std::atomic<int> created { 0 };
    std::mutex sessionsMutex;
    std::map<QObject*, std::shared_ptr<SessionData>> sessions;
};

} // namespace

TEST_F(MiddlewareSessions, PooledSessionsAreCreatedAtStartAndServeOnTheirThreads)
{
    useSessions(asta::smPooledSessions, 3);
    server->PrepareSessions();
    EXPECT_EQ(server->SessionCount(), 3);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(eventLog().count("session 1 for pool") + eventLog().count("session 3 for pool"), 2);

    // Three clients wait on slow selects at once: they are spread over the sessions.
    std::vector<TAstaClientSocket*> sockets = { connectClient("a"), connectClient("b"), connectClient("c") };
    QSet<int> used;
    int answered = 0;
    for (TAstaClientSocket* s : sockets) {
        QMetaObject::invokeMethod(
            s,
            [&, s] {
                used.insert(selectSession(s, "SLOW"));
                ++answered;
            },
            Qt::QueuedConnection);
    }
    ASSERT_TRUE(waitFor([&] { return answered == 3; }));
    EXPECT_GE(used.size(), 2);
    for (int n : used)
        EXPECT_TRUE(n >= 1 && n <= 3);
    EXPECT_EQ(created, 3); // no session is made per request
    for (QThread* t : threads)
        EXPECT_NE(t, qApp->thread());
    ASSERT_TRUE(waitFor([&] { return eventLog().count("msg ran SLOW") == 3; }));

    // Coded parameter lists still run on the GUI thread.
    QThread* codedThread = nullptr;
    handler.onCodedParamList = [&](TCustomWinSocket*, qint32, const TAstaParamList& params) {
        codedThread = QThread::currentThread();
        return params;
    };
    sockets[0]->SendCodedParamList(1, TAstaParamList());
    EXPECT_EQ(codedThread, qApp->thread());
}

TEST_F(MiddlewareSessions, PersistentSessionsBelongToOneClientAndEndWithIt)
{
    useSessions(asta::smPersistentSessions);
    server->PrepareSessions();
    EXPECT_EQ(server->SessionCount(), 0);
    TAstaClientSocket* a = connectClient("a");
    TAstaClientSocket* b = connectClient("b");
    const int sa = selectSession(a);
    const int sb = selectSession(b);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(selectSession(a), sa);
    EXPECT_EQ(selectSession(b), sb);
    EXPECT_EQ(server->SessionCount(), 2);
    EXPECT_TRUE(eventLog().contains(QString("session %1 for a").arg(sa)));

    EXPECT_EQ(liveSessions(), 2);

    a->setActive(false);
    ASSERT_TRUE(waitFor([&] { return server->SessionCount() == 1 && server->ClientCount() == 1; }));
    // The handler lets go of the session's data once its thread is gone.
    ASSERT_TRUE(waitFor([&] { return liveSessions() == 1; }));
    EXPECT_EQ(selectSession(b), sb);
}

TEST_F(MiddlewareSessions, ClientThatLeavesDuringItsRequestDoesNotDisturbTheOthers)
{
    useSessions(asta::smPersistentSessions);
    TAstaClientSocket* stays = connectClient("stays");
    {
        RawClient raw(port);
        ASSERT_TRUE(raw.connected);
        raw.write(loginFrame(1) + selectFrame(2, "SLOW SELECT"));
        ASSERT_TRUE(waitFor([&] { return server->SessionCount() == 1; }));
        raw.socket.abort(); // gone while its select runs
    }
    EXPECT_EQ(selectSession(stays), 2);
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1 && server->SessionCount() == 1; }));
}

TEST(MiddlewareSwitches, ParametersThatContainASwitchCount)
{
    struct Case {
        QStringList parameters;
        quint16 port;
        asta::TAstaSessionModel model;
        int sessions;
        bool noLog;
    };
    const std::vector<Case> cases = {
        { {}, 9000, asta::smSingleSession, 0, false },
        { { "Port=9100" }, 9100, asta::smSingleSession, 0, false },
        { { "/port=9200", "-NOLOG" }, 9200, asta::smSingleSession, 0, true },
        { { "Sessions=3" }, 9000, asta::smPooledSessions, 3, false },
        { { "xSessions=4" }, 9000, asta::smPooledSessions, 4, false },
        { { "PersistentSessions" }, 9000, asta::smPersistentSessions, 0, false },
        { { "Sessions=2", "PersistentSessions" }, 9000, asta::smPersistentSessions, 0, false },
        { { "SingleSession" }, 9000, asta::smSingleSession, 0, false },
        { { "Sessions" }, 9000, asta::smSingleSession, 0, false }, // no number
        { { "Sessions=abc", "Port=x" }, 9000, asta::smSingleSession, 0, false },
        { { "Port=70000" }, 9000, asta::smSingleSession, 0, false },
        { { "Path=C:\\Data", "NoDesignTime" }, 9000, asta::smSingleSession, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters.join(' ').toStdString());
        TAstaServerSocket server;
        server.ParseCommandLine(c.parameters);
        EXPECT_EQ(server.Port(), c.port);
        EXPECT_EQ(server.SessionModel(), c.model);
        EXPECT_EQ(server.Sessions(), c.sessions);
        EXPECT_EQ(server.NoLog, c.noLog);
    }
    TAstaServerSocket server;
    server.ParseCommandLine({ "NoDesignTime", "http", "isapi", "Compression" });
    EXPECT_TRUE(server.NoDesignTime && server.Http && server.Isapi && server.Compression);
}

TEST_F(MiddlewareSessions, FailedSessionSupplyAnswersTheRequestAndIsTriedAgain)
{
    useSessions(asta::smPersistentSessions);
    const auto start = handler.onSessionStarted;
    int calls = 0;
    handler.onSessionStarted = [&](QObject* session, TCustomWinSocket* client, const QString& db) {
        if (++calls == 1) {
            server->SendErrorReply(client, "DBSupplySession cannot open the folder");
            return;
        }
        start(session, client, db);
    };
    TAstaClientSocket* socket = connectClient();
    try {
        selectSession(socket);
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "DBSupplySession cannot open the folder");
    }
    EXPECT_EQ(server->SessionCount(), 0);
    EXPECT_EQ(selectSession(socket), 1);
    EXPECT_EQ(server->SessionCount(), 1);
}

TEST_F(MiddlewareSessions, PooledClientKeepsOneSessionSoItsTransactionStaysTogether)
{
    useSessions(asta::smPooledSessions, 3);
    const auto record = [this](const char* what, QObject* sender, TCustomWinSocket* client) {
        log(QString("%1 %2 %3").arg(what, client->UserName()).arg(sessionNumber(sender)));
    };
    handler.onTransactionBegin = [&](QObject* sender, TCustomWinSocket* client, const QString&,
                                     const QString&) { record("begin", sender, client); };
    handler.onTransactionEnd = [&](QObject* sender, TCustomWinSocket* client, const QString&, bool) {
        record("end", sender, client);
    };

    // Four clients on three sessions, their transactions interleaved.
    const QStringList users = { "a", "b", "c", "d" };
    std::vector<TAstaClientSocket*> sockets;
    for (const QString& user : users)
        sockets.push_back(connectClient(user));
    for (TAstaClientSocket* s : sockets)
        s->StartTransaction("t");
    std::map<QString, QSet<int>> used;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < sockets.size(); ++i)
            used[users[int(i)]].insert(selectSession(sockets[i]));
    }
    for (TAstaClientSocket* s : sockets)
        s->EndTransaction(true);
    QSet<int> sessions;
    for (const QString& user : users) {
        SCOPED_TRACE(user.toStdString());
        ASSERT_EQ(used[user].size(), 1);
        const int session = *used[user].begin();
        sessions.insert(session);
        EXPECT_TRUE(eventLog().contains(QString("begin %1 %2").arg(user).arg(session)));
        EXPECT_TRUE(eventLog().contains(QString("end %1 %2").arg(user).arg(session)));
    }
    EXPECT_EQ(sessions.size(), 3); // the clients are spread over the sessions
}

// A client on another thread runs selects while the GUI thread handles no events: its
// connection's input and output run on its session's thread.
void MiddlewareSessions::expectServedWhileTheGuiThreadIsBusy()
{
    // Semaphores, not the event loop: the GUI thread must stay busy while it waits.
    QSemaphore ready, go, answered;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TAstaClientSocket socket;
        socket.Address = "127.0.0.1";
        socket.Port = port;
        socket.UserName = "worker";
        socket.setActive(true);
        if (!waitFor([&] { return socket.Active(); }))
            return;
        // The log-in (and a persistent session's creation) run on the GUI thread.
        try {
            selectSession(&socket);
        } catch (const std::exception&) {
            return;
        }
        ready.release();
        go.acquire();
        for (int i = 0; i < 5; ++i) {
            try {
                selectSession(&socket);
                answered.release();
            } catch (const std::exception&) {
            }
        }
    }));
    worker->start();
    ASSERT_TRUE(waitFor([&] { return ready.available() == 1; }));
    go.release();
    const bool allAnswered = answered.tryAcquire(5, 10000);
    worker->wait();
    EXPECT_TRUE(allAnswered) << answered.available() << " of 5 answered";
}

TEST_F(MiddlewareSessions, PooledClientsAreServedWhileTheGuiThreadIsBusy)
{
    useSessions(asta::smPooledSessions, 2);
    expectServedWhileTheGuiThreadIsBusy();
}

TEST_F(MiddlewareSessions, PersistentClientsAreServedWhileTheGuiThreadIsBusy)
{
    useSessions(asta::smPersistentSessions);
    expectServedWhileTheGuiThreadIsBusy();
    ASSERT_TRUE(waitFor([&] { return server->SessionCount() == 0; })); // ended with its client
}

TEST_F(MiddlewareSessions, PooledConnectionsGetBroadcastsAndReportTheirEventsOnTheGuiThread)
{
    useSessions(asta::smPooledSessions, 2);
    QList<QThread*> eventThreads;
    handler.onClientConnect = [&](TCustomWinSocket* s) {
        eventThreads.append(QThread::currentThread());
        log("connect " + s->RemoteAddress());
    };
    handler.onClientDisconnect = [&](TCustomWinSocket* s) {
        eventThreads.append(QThread::currentThread());
        log("disconnect " + s->RemoteAddress());
    };
    std::vector<TAstaClientSocket*> sockets = { connectClient("a"), connectClient("b"), connectClient("c") };
    std::atomic<int> received { 0 };
    for (TAstaClientSocket* s : sockets)
        s->OnServerBroadcast = [&](TAstaClientSocket*, const QString& text) {
            if (text == "hello all")
                ++received;
        };
    sockets[1]->SendCodedMessage(1900, "hello all");
    ASSERT_TRUE(waitFor([&] { return received == 3; })); // the sender's too
    EXPECT_EQ(selectSession(sockets[1]), selectSession(sockets[1]));

    sockets[0]->setActive(false);
    ASSERT_TRUE(waitFor([&] { return eventLog().count("disconnect 127.0.0.1") == 1; }));
    EXPECT_EQ(server->ClientCount(), 2);
    // Stopping the server closes the connections that live on the sessions' threads.
    server->setActive(false);
    ASSERT_TRUE(waitFor([&] { return !sockets[1]->Active() && !sockets[2]->Active(); }));
    ASSERT_TRUE(waitFor([&] { return eventLog().count("disconnect 127.0.0.1") == 3; }));
    EXPECT_EQ(server->ClientCount(), 0);
    for (QThread* t : eventThreads)
        EXPECT_EQ(t, qApp->thread());
}

TEST_F(MiddlewareSessions, PooledConnectionsThatComeAndGoLeaveNothingBehind)
{
    useSessions(asta::smPooledSessions, 4);
    std::atomic<int> connects { 0 }, disconnects { 0 };
    handler.onClientConnect = [&](TCustomWinSocket*) { ++connects; };
    handler.onClientDisconnect = [&](TCustomWinSocket*) { ++disconnects; };
    for (int i = 0; i < 300; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(5000));
        if (i % 3 == 0)
            socket.write(loginFrame(1) + selectFrame(2, "SELECT 1"));
        socket.flush();
        QCoreApplication::processEvents();
        socket.abort();
    }
    ASSERT_TRUE(waitFor([&] { return disconnects == 300 && server->ClientCount() == 0; }, 30000));
    EXPECT_EQ(connects, 300);
    for (TAstaThread* session : server->findChildren<TAstaThread*>())
        EXPECT_EQ(session->clientCount, 0);
    EXPECT_EQ(server->SessionCount(), 4);
    EXPECT_GE(selectSession(connectClient()), 1);
}

// A pooled session whose connections all left starts a new thread for its next ones: it is
// still the same session, with the same data, and nothing of its earlier clients is lost.
TEST_F(MiddlewareSessions, PooledSessionKeepsItsDataWhenItsClientsComeBackAfterAllLeft)
{
    useSessions(asta::smPooledSessions, 1);
    const auto select = handler.onSubmitSQL;
    QSet<pid_t> systemThreads;
    handler.onSubmitSQL
        = [&](QObject* sender, TCustomWinSocket* client, const QString& db, const QString& sql,
              asta::TAstaSelectSQLOptions options, const TAstaParamList& params) {
              systemThreads.insert(gettid()); // one request at a time here
              TAstaResultSet result = select(sender, client, db, sql, options, params);
              std::lock_guard lock(sessionsMutex);
              const auto it = sessions.find(sender);
              if (it != sessions.end() && sql.startsWith("WRITE "))
                  it->second->stored = sql.mid(6).toInt();
              else if (it != sessions.end() && sql == "READ")
                  result.Rows = { { it->second->stored } };
              return result;
          };
    for (int round = 0; round < 4; ++round) {
        std::vector<TAstaClientSocket*> sockets = { connectClient("a"), connectClient("b") };
        for (TAstaClientSocket* s : sockets)
            EXPECT_EQ(selectSession(s), 1);
        // What the session's clients stored before all of them left is still there.
        EXPECT_EQ(selectSession(sockets[round % 2], "READ"), round == 0 ? 0 : 100 + round - 1);
        selectSession(sockets[(round + 1) % 2], QString("WRITE %1").arg(100 + round));
        for (TAstaClientSocket* s : sockets)
            s->setActive(false);
        ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 0; }));
    }
    EXPECT_EQ(systemThreads.size(), 4);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(liveSessions(), 1);
    EXPECT_EQ(server->SessionCount(), 1);
    ASSERT_TRUE(waitFor([&] { return eventLog().count("msg ran SELECT 1") == 8; }));
    EXPECT_EQ(eventLog().count("msg ran READ"), 4);
}

// Stopping the server while clients hold persistent sessions closes their connections and
// ends their sessions; the server can listen again afterwards.
TEST_F(MiddlewareSessions, StoppingTheServerEndsPersistentSessionsAndTheirConnections)
{
    useSessions(asta::smPersistentSessions);
    TAstaClientSocket* a = connectClient("a");
    TAstaClientSocket* b = connectClient("b");
    selectSession(a);
    selectSession(b);
    ASSERT_EQ(server->SessionCount(), 2);
    server->setActive(false);
    EXPECT_TRUE(waitFor([&] { return !a->Active() && !b->Active(); }));
    EXPECT_TRUE(waitFor([&] { return server->ClientCount() == 0 && server->SessionCount() == 0; }));
    server->setActive(true);
    EXPECT_TRUE(server->Active());
}

namespace {

// Descriptors the process holds now.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The address space the process maps now, in bytes.
rlim_t mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    }
    return 0;
}

// A raw client that logs in and selects: the reply to the select, and whether the server
// closed the connection after it.
std::pair<std::optional<TAstaMessage>, bool> selectOnce(quint16 port)
{
    RawClient raw(port);
    raw.write(loginFrame(1) + selectFrame(2, "SELECT 1"));
    const auto login = raw.read();
    const auto reply = raw.read();
    return { reply, login && raw.waitClosed(5000) };
}

} // namespace

// Persistent sessions beyond the cap: the client is told and its connection closed; once a
// session ends, the next client gets one.
TEST_F(MiddlewareSessions, PersistentSessionsBeyondTheCapAreRefusedAndClosed)
{
    useSessions(asta::smPersistentSessions);
    server->SessionLimit = 2;
    TAstaClientSocket* a = connectClient("a");
    TAstaClientSocket* b = connectClient("b");
    selectSession(a);
    selectSession(b);
    const int descriptors = openDescriptors();

    const auto [reply, closed] = selectOnce(port);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Kind, TAstaMessageKind::ErrorReply);
    EXPECT_TRUE(reply->Text.contains("as many sessions as it may (2)")) << reply->Text.toStdString();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(waitFor([&] { return server->ClientCount() == 2 && openDescriptors() == descriptors; }));
    EXPECT_EQ(server->SessionCount(), 2);

    a->setActive(false);
    ASSERT_TRUE(waitFor([&] { return server->SessionCount() == 1; }));
    TAstaClientSocket* c = connectClient("c");
    EXPECT_GT(selectSession(c), 0);
}

// A client whose session thread cannot be made (no address space left for its stack) is
// told and its connection closed, and the next client is served once there is room again.
TEST_F(MiddlewareSessions, ClientWhoseSessionThreadCannotBeMadeIsToldAndClosed)
{
    useSessions(asta::smPersistentSessions);
    TAstaClientSocket* a = connectClient("a");
    selectSession(a);
    const int descriptors = openDescriptors();

    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    std::pair<std::optional<TAstaMessage>, bool> outcome;
    {
        // Room for small allocations, not for a thread's stack.
        const rlimit tight { mappedBytes() + 2 * 1024 * 1024, before.rlim_max };
        ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
        outcome = selectOnce(port);
        setrlimit(RLIMIT_AS, &before);
    }
    const auto& [reply, closed] = outcome;
    ASSERT_TRUE(reply.has_value()) << "no answer";
    EXPECT_EQ(reply->Kind, TAstaMessageKind::ErrorReply);
    EXPECT_TRUE(reply->Text.contains("cannot start a session")) << reply->Text.toStdString();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(waitFor([&] { return server->ClientCount() == 1 && openDescriptors() == descriptors; }));

    TAstaClientSocket* b = connectClient("b");
    EXPECT_GT(selectSession(b), 0);
    EXPECT_EQ(server->SessionCount(), 2);
}
