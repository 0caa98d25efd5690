#pragma once
// TAstaServerConnection: one client connection of the server socket, with everything that
// is its own: its stream socket, the frames it decodes, the requests that wait in its
// input queue, the replies it writes, and the thread that owns it.
//
// A connection belongs to one thread at a time, its I/O thread: the server socket's thread
// while it has no session, then the thread of its session. It changes owner only by
// handOver, which moves its socket and continues on the new owner by one queued call; its
// functions check the owner (asserted in Debug builds). Handlers see it as the
// TCustomWinSocket it is.
#include "middleware/AstaFrame.h"
#include "middleware/AstaMessage.h"
#include "middleware/CustomWinSocket.h"

#include <QAbstractSocket>
#include <QByteArrayView>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class TStreamSocket;
class TAstaThread;
class TAstaServerSocket;

class TAstaServerConnection : public TCustomWinSocket,
                              public std::enable_shared_from_this<TAstaServerConnection> {
public:
    TAstaServerConnection(TAstaServerSocket& server, quint64 id, TStreamSocket* socket);

    bool PeerClosed() const override;

    // The thread that owns the connection now, and an object living there for queued calls.
    TAstaThread* ioThread() const { return m_io; }
    QObject* ioContext() const;
    bool onIoThread() const;
    void assertIoThread() const
    {
        Q_ASSERT_X(onIoThread(), "TAstaServerConnection", "a connection used off its I/O thread");
    }
    // On its owner: the connection moves to the thread of session, and then runs there (one
    // queued call).
    void handOver(TAstaThread* session, std::function<void()> then);

    // On its I/O thread: connects its socket's signals and starts reading.
    void startIo();
    // Sends a frame, from any thread (passed to its I/O thread).
    void write(const QByteArray& frame);
    // On its I/O thread: ends the connection, saying why.
    void close(const QString& reason);
    // On its I/O thread, once the reply to the request being served was written: closes
    // when asked to after it; false then.
    bool closeIfAsked();
    // Ends its socket from the server socket's thread (the server stops or goes).
    void abort(bool destroying);

    // Serves one request on the thread given as sender: the reply, or none when an error
    // reply was sent instead, or the request waits to be served again.
    std::optional<TAstaMessage> serve(QObject* sender, const TAstaMessage& request);

    // On the thread that served the request its handler handed back (RetryLater), or could
    // not make a reply for yet: it waits on the I/O thread, ahead of the client's other
    // requests, and is served again after the delay, when there is room for its reply, or
    // on a statement thread (set aside). The client stays busy until it is answered.
    void park(TAstaMessage message);

private:
    friend class TAstaServerSocket;
    friend class TAstaServerFlow;
    friend class TAstaDispatcher;

    void onReceived(QByteArrayView bytes);
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void dropQueue();
    std::optional<TAstaMessage> serveRequest(QObject* sender, const TAstaMessage& request);
    void serveAside(TAstaMessage message);

    TAstaServerSocket& m_server;
    // Used on the connection's I/O thread only.
    QPointer<TStreamSocket> m_socket;
    TAstaFrameDecoder m_decoder;
    // Requests not yet served, in order, as they came: each is inflated and decoded only
    // when its turn comes, so a waiting request costs no more than its frame.
    std::deque<TAstaRawFrame> m_pending;
    qsizetype m_pendingBytes = 0;
    // A request taken already and to be served before the waiting ones (persistent
    // sessions: the one that made the client's session; a request handed back).
    std::optional<TAstaMessage> m_resume;
    bool m_busy = false; // one request of a connection is served at a time
    // The session whose thread owns the connection (pooled: from the connect on;
    // persistent: the client's own session, from its first database request on); none: the
    // server socket's thread.
    std::atomic<TAstaThread*> m_io { nullptr };
    TAstaThread* m_session = nullptr; // persistent sessions: this client's own (server's thread)
};
