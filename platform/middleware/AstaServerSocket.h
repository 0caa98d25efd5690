#pragma once
// TAstaServerSocket: the middleware's server side. Listens on a TCP port, speaks the wire
// protocol of docs/protocol.md with every client, calls the server's handler for each
// request and sends the replies.
//
// Threading models (SessionModel, or the command-line switches, see ParseCommandLine):
// - single session (default): every request is served on the socket's own (GUI) thread
//   from its event loop, one request at a time, also while a modal dialog runs a nested loop;
// - pooled sessions: Sessions worker sessions, created by PrepareSessions (each with the
//   handler told of it through SessionStarted, to make its session data). Each connection
//   is bound to one session for its whole life (the one with the fewest connections when it
//   connects): that session's thread reads, decodes, encodes and writes the connection's
//   frames and serves its database requests, so a client's transaction stays on one session;
// - persistent sessions: each client gets a session of its own at its first database
//   request; the connection's socket I/O then moves to that session's thread.
// Database requests (select, statement, transactions, auto-increment and blob fetch) run on
// the session threads in the session models; log-in, metadata, coded messages, coded
// parameter lists, broadcasts and the connect, disconnect and error events always run on
// the socket's thread. One request of a client is served at a time, in the order sent.
//
// The socket calls one TAstaServerHandler for every event and request (setHandler); while
// none is set, the handler's defaults answer: everyone may log in, and database and
// metadata requests get an error reply.
//
// A handler reports a failure by SendErrorReply (the client gets that text instead of the
// reply) or by throwing: an exception that escapes a handler goes to the handler's
// Exception, and the client gets its message as an error reply unless an error reply was
// already sent. Every request is answered.
#include "middleware/AstaListener.h"
#include "middleware/AstaParamList.h"
#include "middleware/AstaResultSet.h"
#include "middleware/AstaServerConnection.h"
#include "middleware/AstaServerHandler.h"
#include "middleware/AstaTypes.h"
#include "middleware/CustomWinSocket.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class TAstaThread;
class TAstaJobQueue;
class TAstaBudget;
class TAstaServerFlow;
class TAstaDispatcher;
class TAstaStatementPool;
class TAstaSessionPool;

class TAstaServerSocket : public QObject {
    Q_OBJECT
public:
    explicit TAstaServerSocket(QObject* parent = nullptr);
    ~TAstaServerSocket() override;

    // Listening. setActive(true) raises ESocketError when the port cannot be opened.
    quint16 Port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    QHostAddress ListenAddress = QHostAddress::Any;
    bool Active() const { return m_server.isListening(); }
    void setActive(bool active);
    // The port actually listened on (useful with Port 0).
    quint16 ListeningPort() const { return m_server.serverPort(); }

    asta::TAstaSessionModel SessionModel() const;
    void setSessionModel(asta::TAstaSessionModel model, int sessions = 0);
    // The number of pooled sessions the model asks for.
    int Sessions() const;
    // Persistent sessions: at most this many run at once (0: any number). A client whose
    // first database request finds them all taken, or for whom no thread can be made, gets
    // an error reply and its connection closes.
    int SessionLimit = 256;
    // Creates the pooled sessions now (in the other models nothing); the first request
    // creates them otherwise.
    void PrepareSessions();
    // Sessions running now (pooled, or one per client with a session).
    int SessionCount() const;

    // Reads the middleware's switches from the program's parameters (without the program
    // name). A parameter counts when it contains the switch, letter case ignored:
    // "Port=" n, "SingleSession", "PersistentSessions", "Sessions=" n, "SessionLimit=" n,
    // "MaxLongStatements=" n, "StatementSlice=" n, "NoDesignTime",
    // "NoLog", "http", "isapi", "Compression". The overload without arguments reads the
    // application's command line.
    void ParseCommandLine(const QStringList& parameters);
    void ParseCommandLine();
    // The number after the first '=' of the first parameter that contains Name + "=" (letter
    // case ignored); none when no parameter does or its text is not a number. The server's
    // own switches are read the same way.
    static std::optional<int> SwitchNumber(const QStringList& parameters, const QString& Name);

    QString AstaServerName = QStringLiteral("TSServer");
    QString DataBaseName;
    bool NoLog = false; // the middleware reports no messages of its own to the handler
    bool NoDesignTime = false;
    bool Http = false; // recorded only: HTTP tunnelling is not offered
    bool Isapi = false; // recorded only
    bool Compression = true; // payloads from asta::compressionThreshold bytes on are zlib-compressed
    qsizetype MaxFrameSize = asta::defaultMaxFrameSize;
    qsizetype MaxPayloadSize = asta::defaultMaxPayloadSize;
    // Requests a client may queue before it is disconnected.
    int MaxPendingRequests = 1000;
    // A connection that has not logged in after this many milliseconds is closed (0: never).
    int LoginTimeout = 60000;
    // While no descriptor is free, accepting pauses; it tries again when a connection
    // closes, or after this many milliseconds.
    int AcceptRetryInterval = 500;
    // Unfinished frames: a frame not whole this many milliseconds after its first byte
    // closes its connection (0: never). The bytes of unfinished frames of all connections
    // together may pass MaxUnfinishedFrames by one read of each connection at most: beyond
    // it a connection whose frame is unfinished stops reading until there is room again
    // (TCP holds its client back), and the others read in small pieces.
    int FrameTimeout = 60000;
    qsizetype MaxUnfinishedFrames = 128 * 1024 * 1024;
    // Output: a connection whose client has not read more than MaxUnreadOutput bytes is
    // not served until it reads; while the output waiting for all clients together passes
    // MaxQueuedOutput, only connections with none waiting are served. Clients that wait
    // for their one answer are served before requests sent behind others.
    qsizetype MaxUnreadOutput = 1024 * 1024;
    qsizetype MaxQueuedOutput = 128 * 1024 * 1024;
    // A reply larger than MaxUnreadOutput is charged to MaxQueuedOutput while it is made; when
    // there is no room, or other such replies wait already, it is put aside (what was made is
    // freed) and made again in its turn once there is room. A connection whose client has
    // read none of its waiting output for OutputTimeout milliseconds is closed (0: never), so
    // that clients that never read do not hold the room for ever.
    int OutputTimeout = 60000;
    // Long statements (single and pooled sessions): a client's statement runs on the thread
    // that serves other clients for StatementSlice milliseconds at most; one that runs longer
    // is set aside (SetAside) to run on a statement thread. At most MaxLongStatements run
    // aside at once, one for each client; beyond that a client gets an error reply.
    int StatementSlice = 100;
    int MaxLongStatements = 4;
    // Statements that run aside now.
    int LongStatements() const;

    // The handler of every event and request; null: the handler's defaults. Set it before
    // the socket becomes active; it must outlive the socket's sessions.
    void setHandler(TAstaServerHandler* handler) { m_handler = handler ? handler : &m_defaults; }
    TAstaServerHandler* handler() const { return m_handler; }

    // Operations; all may be called from any thread.
    // Sends Text to every logged-in client, the sender of a request included. An empty text
    // sends nothing.
    void SendBroadcast(const QString& Text);
    void SendCodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg);
    // The error reply to the request ClientSocket is being served (a single blank for an
    // empty text); nothing when the connection is gone.
    void SendErrorReply(TCustomWinSocket* ClientSocket, const QString& Text);
    // For a database request's handler, on the thread that serves it: instead of waiting
    // there (for a lock another client holds), the request is served again, whole, after
    // intervalMs, and the thread serves other clients meanwhile; the client's later requests
    // still wait for it. The handler sends no reply then. False (nothing is arranged) once
    // the request has been handed back for budgetMs: the handler answers it then.
    bool RetryLater(TCustomWinSocket* ClientSocket, int intervalMs, int budgetMs);
    // True while the request being served was handed back before.
    static bool Retrying(const TCustomWinSocket* ClientSocket);
    // For a database request's handler, on the thread that serves it: whether a statement
    // of this request that runs longer than StatementSlice is to be stopped and set aside
    // (single and pooled sessions, on the serving thread; not on a statement thread).
    bool MaySetAside(const TCustomWinSocket* ClientSocket) const;
    // Sets the request aside, after its handler stopped its statement for running past the
    // slice: the request is served again, whole, on a statement thread (TAstaStatementPool),
    // and its reply goes to its client from there; the handler sends no reply now. False
    // (nothing arranged) when MaxLongStatements statements run aside already: the handler
    // answers with an error then.
    bool SetAside(TCustomWinSocket* ClientSocket);
    // Sets the request aside before its statement runs, for a statement that may not be
    // stopped and run again (one inside the client's own transaction): the request is served
    // again, whole, on a statement thread, and the handler sends no reply now. False (nothing
    // arranged) on a statement thread, in the persistent model, or when MaxLongStatements
    // statements run aside already: the handler serves the request where it is then.
    bool SetAsideWhole(TCustomWinSocket* ClientSocket);
    // True while the request being served runs on a statement thread.
    static bool ServedAside(const TCustomWinSocket* ClientSocket);
    // Passes Msg to the handler's ShowServerMessage on the socket's thread.
    void ShowServerMessage(const QString& Msg);

    QList<TAstaClientInfo> ClientList() const;
    int ClientCount() const;

private:
    using ClientPtr = std::shared_ptr<TAstaServerConnection>;

    void onNewConnection();
    void onOutOfDescriptors();
    void resumeAccepting();
    void closeSilentClients();
    friend class TAstaServerFlow; // the budgets, on the connections' I/O threads
    friend class TAstaDispatcher; // the routing rule and the order of service
    friend class TAstaServerConnection; // a connection, on its I/O thread
    void reportSocketProblem(const QString& text);
    // A connection that ended leaves the list (on its I/O thread).
    void forget(const ClientPtr& client);
    // Runs f on the server socket's thread: now when called there, else by a queued call.
    template <typename F> void onServerThread(F&& f)
    {
        if (onOwnThread())
            f();
        else
            QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }
    // TAstaDispatcher's, for the rest of the socket.
    void pump(const ClientPtr& client);
    TAstaThread* createSession(TCustomWinSocket* client, int index);
    void abortClients();
    void stopSessions();
    void completeRequest(const ClientPtr& client, const QByteArray& replyFrame);
    TAstaThread* createWorker(const std::shared_ptr<TAstaJobQueue>& queue, int index);
    void releaseContext(const ClientPtr& client);
    void logOwn(const QString& text);
    void reportException(TCustomWinSocket* client, const std::exception& e);
    ClientPtr findClient(TCustomWinSocket* client) const;
    std::map<quint64, ClientPtr> clientsNow() const;
    bool onOwnThread() const;

    TAstaServerHandler m_defaults;
    TAstaServerHandler* m_handler = &m_defaults;

    TAstaListener m_server;
    QTimer m_acceptRetry;
    QTimer m_loginSweep;
    QTimer m_frameSweep;
    std::unique_ptr<TAstaServerFlow> m_flow;
    std::unique_ptr<TAstaDispatcher> m_dispatcher;
    bool m_acceptPaused = false;
    quint16 m_port = 9000;
    bool m_destroying = false;

    mutable std::mutex m_clientsMutex; // guards m_clients for ClientList from other threads
    std::map<quint64, ClientPtr> m_clients;
    quint64 m_nextClientId = 1;

    std::unique_ptr<TAstaStatementPool> m_statements;
    std::unique_ptr<TAstaSessionPool> m_pool; // pooled and persistent sessions
};
