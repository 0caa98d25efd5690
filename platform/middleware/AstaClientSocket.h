#pragma once
// TAstaClientSocket: the middleware's client side, one connection to the server.
//
// setActive(true) starts a non-blocking connect and returns at once: success arrives as
// OnConnect (the socket then logs in with UserName, Password and AppName), failure as
// OnError with a Winsock-style code (SocketErrors.h). A connection that ends fires
// OnDisconnect. Broadcasts and coded messages from the server arrive as OnServerBroadcast
// and OnCodedMessage.
//
// Calls that need an answer (coded parameter lists, the client datasets' SQL, transactions,
// auto-increment, blob and metadata requests) wait for it processing the thread's events,
// so socket events, broadcasts and timers are still handled while they wait; only the
// answer, a failure or the time-out ends the wait. They raise ESocketError
// when the socket is not connected, when the connection is lost while waiting, or when no
// answer comes within ReplyTimeout; they raise EDatabaseError with the server's text when
// the server answers with an error reply.
#include "middleware/AstaFrame.h"
#include "middleware/AstaParamList.h"
#include "middleware/AstaResultSet.h"
#include "middleware/AstaTypes.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractEventDispatcher;
class QTimer;
class TStreamSocket;

class TAstaClientSocket : public QObject {
    Q_OBJECT
public:
    explicit TAstaClientSocket(QObject* parent = nullptr);
    ~TAstaClientSocket() override;

    QString Address = QStringLiteral("127.0.0.1");
    quint16 Port = 9000;
    QString UserName;
    QString Password;
    QString AppName;
    int ReplyTimeout = 20000; // ms to wait for an answer
    int ConnectTimeout = 15000; // ms before a connect attempt gives up (10060)
    qsizetype MaxFrameSize = asta::defaultMaxFrameSize;
    qsizetype MaxPayloadSize = asta::defaultMaxPayloadSize;

    // True while connected; setActive(true) starts a connect (nothing when one runs),
    // setActive(false) closes the connection.
    bool Active() const;
    void setActive(bool active);
    void Open() { setActive(true); }
    void Close() { setActive(false); }
    bool Connecting() const;

    // Arms the one-shot reconnect timer: after interval ms it switches itself off and makes
    // one connect attempt. Arming it again starts a new wait.
    void StartReconnectTimer(int intervalMs);
    bool ReconnectTimerActive() const;

    std::function<void(TAstaClientSocket* Sender)> OnConnect;
    std::function<void(TAstaClientSocket* Sender)> OnDisconnect;
    // ErrorCode (SocketErrors.h) left non-zero by the handler is raised as ESocketError
    // through the event loop; Message describes the error. Without a handler errors are
    // only logged.
    std::function<void(
        TAstaClientSocket* Sender, asta::TErrorEvent ErrorEvent, int& ErrorCode, const QString& Message)>
        OnError;
    std::function<void(TAstaClientSocket* Sender, const QString& S)> OnServerBroadcast;
    std::function<void(TAstaClientSocket* Sender, qint32 MsgID, const QString& S)> OnCodedMessage;

    // Sends a coded message; no answer is awaited.
    void SendCodedMessage(qint32 MsgID, const QString& Msg);
    // Sends a coded parameter list and waits for the server's reply list.
    TAstaParamList SendCodedParamList(qint32 MsgID, const TAstaParamList& Params);
    void StartTransaction(const QString& TransActionName = QString());
    void EndTransaction(bool Success);
    qint32 GetAutoIncrementValue(const QString& TableName, const QString& FieldName);
    QByteArray FetchBlob(const QString& TableName, const QString& FieldName, const QString& WhereString);
    TAstaResultSet MetaDataRequest(
        asta::TAstaMetaData Request, const QString& Arg1 = QString(), const QString& Arg2 = QString());

    // Sends request and waits for its answer (used by the client datasets).
    TAstaMessage Request(TAstaMessage request);

private:
    struct Waiter;

    void onConnected();
    void onDisconnected();
    void onStreamDisconnected();
    void onReceived(QByteArrayView bytes);
    void onSocketError(QAbstractSocket::SocketError error, const QString& text);
    void reportError(asta::TErrorEvent event, int code, const QString& text);
    void failWaiters(const QString& message);
    void handleMessage(TAstaMessage&& message);
    void deliverAnswer(TAstaMessage&& message, bool fromSocket);
    void abortConnection(const QString& reason);
    void send(const TAstaMessage& message);
    void countEventPasses();
    // The calls waiting for their answers by request id, in the order they were made: a
    // few at most (calls made by handlers while others wait), so a list kept for the
    // socket's life, where a map would allocate a node per call.
    using Waiters = std::vector<std::pair<quint32, Waiter*>>;
    Waiters::iterator findWaiter(quint32 requestId);
    // Arms the reply timer for a call waiting until deadline (steady clock, ms), unless it
    // fires before that already.
    void armReplyTimer(qint64 deadline, int timeoutMs);
    void onReplyTimer();

    // Connects; once connected, the connection's descriptor goes over to m_stream.
    QTcpSocket* m_socket = nullptr;
    TStreamSocket* m_stream = nullptr; // the connection while it is up (or closing)
    QTimer* m_connectTimer = nullptr;
    QTimer* m_reconnectTimer = nullptr; // created on first use
    // One timer for the time-outs of all waiting calls, armed for the earliest deadline and
    // left running after a call returns: arming it for each call would register a new timer
    // with the dispatcher every time. When it fires with nobody waiting it just stops.
    QTimer* m_replyTimer = nullptr;
    qint64 m_replyTimerDue = 0; // steady clock, ms; valid while m_replyTimer is active
    std::unique_ptr<TAstaFrameDecoder> m_decoder;
    bool m_wasConnected = false;
    quint32 m_nextRequestId = 1;
    Waiters m_waiters;
    int m_queuedEvents = 0; // broadcasts, coded messages and answers posted, not yet handled
    // Passes of this thread's event dispatcher (its awake signals), counted from the first
    // call that waited.
    quint64 m_eventPasses = 0;
    QPointer<QAbstractEventDispatcher> m_countedDispatcher;
    QMetaObject::Connection m_passCounter;
};
