#pragma once
// TCustomWinSocket: one client connection of the server socket, as the server's handlers
// see it (the ClientSocket argument of the events): who the client is, the context the
// server keeps for it, and the state of the request being served. The connection itself
// (its socket, queues and owning thread) is a TAstaServerConnection. The server socket owns
// it; handlers on session threads may read it while the connection lives and after (Valid()
// then reads False and nothing more is sent to it).
#include "middleware/AstaTypes.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

// Defined by the server that uses the middleware.
struct TAstaClientContext;

class TCustomWinSocket {
public:
    quint64 Id() const { return m_id; }
    // The peer's address as dotted IPv4 text where it is one.
    const QString& RemoteAddress() const { return m_address; }
    quint16 RemotePort() const { return m_port; }
    const QDateTime& ConnectTime() const { return m_connectTime; }
    const QString& UserName() const { return m_userName; }
    const QString& AppName() const { return m_appName; }
    bool Valid() const { return m_valid.load(); }
    // What the server keeps for this connection: its context (TAstaClientContext is the
    // server's own type: the client's transaction, the limits of its requests). The server's
    // handler sets it at the connect (socket thread) and uses it on the thread that serves the
    // connection's database requests; the server socket releases it there when the
    // connection ends.
    const std::shared_ptr<TAstaClientContext>& Context() const { return m_context; }
    void setContext(std::shared_ptr<TAstaClientContext> context) { m_context = std::move(context); }
    // On the thread that serves the connection's database requests: true once the peer has
    // closed or reset the connection, also while the server has not read that yet (a
    // statement that runs for a peer that left can be stopped at once).
    // Without a connection of its own (made by the server itself) only an ended one counts.
    virtual bool PeerClosed() const { return !Valid(); }

    TCustomWinSocket() = default;
    TCustomWinSocket(const TCustomWinSocket&) = delete;
    TCustomWinSocket& operator=(const TCustomWinSocket&) = delete;
    virtual ~TCustomWinSocket() = default;

private:
    friend class TAstaServerSocket;
    friend class TAstaServerConnection;
    friend class TAstaServerFlow;
    friend class TAstaDispatcher;

    quint64 m_id = 0;
    QString m_address;
    quint16 m_port = 0;
    QDateTime m_connectTime;
    QString m_userName;
    QString m_appName;
    std::atomic<bool> m_valid { true };

    std::atomic<bool> m_loggedIn { false };
    std::atomic<bool> m_closeAfterReply { false }; // a refused log-in: close once answered
    std::shared_ptr<TAstaClientContext> m_context;

    // The request being served, for error replies sent from its handler (any thread).
    std::atomic<quint32> m_currentRequest { 0 };
    std::atomic<bool> m_errorReplied { false };
    // A request its handler handed back to be served again later (TAstaServerSocket::
    // RetryLater): the delay asked for while it is served, and when it was first handed
    // back (steady milliseconds; -1 while the request being served was not).
    int m_retryIn = 0; // also -1: waits for output room; -2: set aside
    // Set aside to a statement thread (from SetAside until that thread is done with it).
    std::atomic<bool> m_aside { false };
    std::atomic<bool> m_contextReleased { false };
    qint64 m_retrySince = -1;

    // What the connection holds of the server socket's budgets, and its waits for room in
    // them (AstaServerFlow.cpp; on the connection's I/O thread).
    qsizetype m_inputCharged = 0; // its unfinished frame
    qsizetype m_outputCharged = 0; // its output not sent yet
    bool m_inputWait = false; // reading paused until unfinished frames leave room
    bool m_outputWait = false; // not served until it reads its output
    // The reply of the request being served, while it is made (on the serving thread), and
    // a reply that waits for room in the output budget: the size it had reached, whether it
    // waits now, whether the request being served was woken from that wait, and whether the
    // request being served was deferred (its handler's error reply is then not sent).
    qsizetype m_makingCharged = 0;
    qsizetype m_deferredAt = 0;
    quint64 m_replyTurn = 0; // its place among the deferred replies (0: none)
    qint64 m_deferredSince = 0; // when it first took its place (steady clock, ms)
    std::atomic<bool> m_replyParked { false };
    bool m_replyWoken = false;
    std::atomic<bool> m_replyDeferred { false };
    quint64 m_framesSeen = 0;
    // Since when its client has read none of its output that waits (steady clock, ms; 0:
    // none waits).
    std::atomic<qint64> m_outputStalled { 0 };
    // When the first byte of its unfinished frame came (steady clock, ms; 0: none waits).
    std::atomic<qint64> m_frameStarted { 0 };
    // The request handed on now came with more behind it, or while output waited: it is
    // served after the requests of clients that wait for their one answer.
    std::atomic<bool> m_bulk { false };
};

// A row of the server socket's client list.
struct TAstaClientInfo {
    quint64 Id = 0;
    QString Address;
    quint16 Port = 0;
    QDateTime ConnectTime;
    QString UserName;
    QString AppName;
};
