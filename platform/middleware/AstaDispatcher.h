#pragma once
// TAstaDispatcher: where and in which order the server socket serves its connections'
// requests (see AstaDispatcher.cpp). Used on the connections' I/O threads and the socket's
// thread, as each function says.
#include "middleware/AstaMessage.h"

#include <QByteArray>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

class TAstaServerSocket;
class TAstaServerConnection;

class TAstaDispatcher {
public:
    using ClientPtr = std::shared_ptr<TAstaServerConnection>;
    explicit TAstaDispatcher(TAstaServerSocket& socket);

    // On the connection's I/O thread: serves the client's waiting requests in order, or
    // hands the next one to where it is served.
    void pump(const ClientPtr& client);
    // On the connection's I/O thread: the request being served is answered (replyFrame
    // empty: answered already, or no reply); the next one follows.
    void complete(const ClientPtr& client, const QByteArray& replyFrame);

    static bool isDatabaseRequest(TAstaMessageKind kind);
    // The kinds a client may send.
    static bool isClientRequest(quint8 kind);

private:
    // Persistent sessions, on the server socket's thread: the client's first database
    // request makes its session, and the connection moves to that session's thread, which
    // serves this request and the later ones. Refused (too many, or no thread): the client
    // gets the error reply and its connection closes once that is written.
    void toSession(const ClientPtr& client, TAstaMessage message);
    void refuseSession(const ClientPtr& client, const QString& Text);
    // The next request of the client to serve, decoded now; none when none waits.
    std::optional<TAstaMessage> takeRequest(const ClientPtr& client);
    // The GUI queue (socket's thread).
    void postToGui(const ClientPtr& client, TAstaMessage message);
    void scheduleGuiQueue();
    void runGuiQueue();
    std::pair<ClientPtr, TAstaMessage> takeGuiRequest();

    TAstaServerSocket& m_socket;
    std::deque<std::pair<ClientPtr, TAstaMessage>> m_guiQueue;
    bool m_guiRunning = false;
    bool m_guiScheduled = false;
};
