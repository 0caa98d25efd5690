#include "middleware/AstaClientSocket.h"

#include "errors/Exceptions.h"
#include "middleware/SocketErrors.h"
#include "middleware/StreamSocket.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <time.h>
#include <utility>
#include <vector>

#include "middleware/MiddlewareLogging.h"

using namespace asta;
using K = TAstaMessageKind;

namespace {
// Marks an error reply made here for an answer that could not be decoded (error replies
// from the server carry no code).
constexpr qint32 malformedAnswer = -1;

// Quits of the application so far (its aboutToQuit signals), counted from the first call.
std::atomic<quint64> applicationQuits { 0 };

// The monotonic clock in ms, coarse (a few ms) but read without a system call: time-outs
// are seconds, and the reply timer fires again for what is left when it came early.
qint64 steadyNowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr qint64 noDeadline = std::numeric_limits<qint64>::max();

void countApplicationQuits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(
                app, &QCoreApplication::aboutToQuit, app, [] { ++applicationQuits; }, Qt::DirectConnection);
        }
    });
}
} // namespace

// One call waiting for its answer. The call processes events until done is set; nothing
// else ends the wait, so a quit of the application while it waits does not leave it
// without an answer or a failure.
struct TAstaClientSocket::Waiter {
    std::optional<TAstaMessage> reply;
    QString failure;
    bool done = false;
    // When the call gives up (steady clock, ms; noDeadline: never) and the time-out it was
    // given, for the message.
    qint64 deadline = noDeadline;
    int timeoutMs = 0;
    // The socket's count of event passes (the dispatcher's awake signals) and the number
    // that the call's own current pass has.
    const quint64* passes = nullptr;
    quint64 ownPass = 0;
    std::unique_ptr<QTimer> nudge;

    // An answer read from the socket in the call's own pass needs no wake-up: the
    // dispatcher returns after handling socket events. A dispatcher that was handling
    // posted events would go on to block until the next event, so it is woken. When the
    // wait ended inside a nested event loop of a handler, that loop takes the wake-up for
    // itself, and the call's own pass blocks once the handler returns: a short repeating
    // timer brings it back.
    void finish(bool fromOwnSocketPass = false)
    {
        done = true;
        if (!passes || *passes == ownPass) {
            if (!fromOwnSocketPass)
                wakeDispatcher();
            return;
        }
        if (!nudge) {
            nudge = std::make_unique<QTimer>();
            nudge->start(10);
        }
    }

    static void wakeDispatcher()
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }
};

TAstaClientSocket::TAstaClientSocket(QObject* parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_connectTimer(new QTimer(this))
    , m_replyTimer(new QTimer(this))
{
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    connect(m_replyTimer, &QTimer::timeout, this, &TAstaClientSocket::onReplyTimer);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_stream)
            return;
        m_socket->abort();
        reportError(eeConnect, WSAETIMEDOUT,
            QStringLiteral("Connection to %1 port %2 timed out").arg(Address).arg(Port));
    });
    connect(m_socket, &QTcpSocket::connected, this, &TAstaClientSocket::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError error) { onSocketError(error, m_socket->errorString()); });
}

TAstaClientSocket::~TAstaClientSocket()
{
    m_socket->disconnect(this);
    if (m_stream)
        m_stream->disconnect(this);
    failWaiters(QStringLiteral("The connection to the server was closed."));
}

bool TAstaClientSocket::Active() const
{
    return m_stream && m_stream->isOpen() && !m_stream->isClosing();
}

bool TAstaClientSocket::Connecting() const
{
    const auto state = m_socket->state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

void TAstaClientSocket::setActive(bool active)
{
    if (active) {
        if (m_stream && m_stream->isClosing())
            m_stream->abort(); // a connection still closing does not hold up a new one
        if (m_stream || m_socket->state() != QAbstractSocket::UnconnectedState)
            return;
        m_decoder = std::make_unique<TAstaFrameDecoder>(MaxFrameSize);
        qCDebug(lcAstaClient) << "connecting to" << Address << Port;
        m_socket->connectToHost(Address, Port);
        m_connectTimer->start(ConnectTimeout);
        return;
    }
    m_connectTimer->stop();
    if (m_stream)
        m_stream->disconnectFromHost(); // what was written still goes out
    else
        m_socket->abort();
    if (!m_stream)
        onDisconnected();
}

void TAstaClientSocket::StartReconnectTimer(int intervalMs)
{
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setSingleShot(true);
        connect(m_reconnectTimer, &QTimer::timeout, this, [this] { setActive(true); });
    }
    m_reconnectTimer->start(intervalMs);
}

bool TAstaClientSocket::ReconnectTimerActive() const
{
    return m_reconnectTimer && m_reconnectTimer->isActive();
}

void TAstaClientSocket::onConnected()
{
    m_connectTimer->stop();
    // The connection goes over to a stream socket (QTcpSocket asks for the bytes available
    // before every read); the Qt socket closes its own descriptor without a word.
    const int fd = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    {
        const QSignalBlocker quiet(m_socket);
        m_socket->abort();
    }
    if (fd < 0) {
        reportError(eeConnect, WSAENOBUFS,
            QStringLiteral("No free file descriptor for the connection (%1 port %2)").arg(Address).arg(Port));
        return;
    }
    m_stream = new TStreamSocket(fd, this);
    m_stream->setReceiver([this](QByteArrayView bytes) { onReceived(bytes); });
    connect(m_stream, &TStreamSocket::disconnected, this, &TAstaClientSocket::onStreamDisconnected);
    connect(m_stream, &TStreamSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError error) { onSocketError(error, m_stream->errorString()); });
    m_stream->startReading();
    m_wasConnected = true;
    qCDebug(lcAstaClient) << "connected to" << Address << Port;
    TAstaMessage login;
    login.Kind = K::Login;
    login.RequestId = m_nextRequestId++;
    login.UserName = UserName;
    login.Password = Password;
    login.AppName = AppName;
    send(login);
    // Events reach the handlers from the event loop, never from inside the socket's own
    // signals: a handler may wait for answers or run a dialog while more data arrives.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnConnect)
                OnConnect(this);
        },
        Qt::QueuedConnection);
}

void TAstaClientSocket::onDisconnected()
{
    m_connectTimer->stop();
    if (!m_wasConnected)
        return;
    m_wasConnected = false;
    qCDebug(lcAstaClient) << "disconnected from" << Address << Port;
    // Answers that arrived before the connection ended still reach their waiters first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            failWaiters(QStringLiteral("The connection to the server was lost."));
            if (OnDisconnect)
                OnDisconnect(this);
        },
        Qt::QueuedConnection);
}

void TAstaClientSocket::onStreamDisconnected()
{
    if (m_stream) {
        m_stream->disconnect(this);
        m_stream->deleteLater();
        m_stream = nullptr;
    }
    onDisconnected();
}

void TAstaClientSocket::onSocketError(QAbstractSocket::SocketError error, const QString& text)
{
    // The server closing the connection is a disconnect, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    m_connectTimer->stop();
    reportError(m_wasConnected ? eeGeneral : eeConnect, winsockErrorCode(error, m_wasConnected),
        QStringLiteral("%1 (%2 port %3)").arg(text, Address).arg(Port));
}

void TAstaClientSocket::reportError(TErrorEvent event, int code, const QString& text)
{
    qCInfo(lcAstaClient) << "socket error" << code << text;
    QMetaObject::invokeMethod(
        this,
        [this, event, code, text] {
            if (!OnError)
                return;
            int errorCode = code;
            OnError(this, event, errorCode, text);
            if (errorCode != 0)
                throw ESocketError(QStringLiteral("Socket error %1: %2").arg(errorCode).arg(text));
        },
        Qt::QueuedConnection);
}

void TAstaClientSocket::failWaiters(const QString& message)
{
    const auto waiters = m_waiters;
    m_waiters.clear();
    for (const auto& [id, waiter] : waiters) {
        waiter->failure = message;
        waiter->finish();
    }
}

void TAstaClientSocket::abortConnection(const QString& reason)
{
    qCWarning(lcAstaClient) << "closing the connection:" << reason;
    if (m_stream)
        m_stream->abort(); // reports the disconnect
    onDisconnected();
    reportError(eeReceive, WSAECONNABORTED, reason);
}

// The bytes the stream just read, valid during this call only.
void TAstaClientSocket::onReceived(QByteArrayView bytes)
{
    if (!m_decoder)
        return;
    m_decoder->feed(bytes.data(), bytes.size());
    for (;;) {
        TAstaRawFrame frame; // decoded before the decoder is touched again
        const auto status = m_decoder->nextInPlace(frame);
        if (status == TAstaFrameDecoder::NeedMore)
            return;
        if (status != TAstaFrameDecoder::FrameReady) {
            abortConnection(QStringLiteral("The server sent a malformed frame."));
            return;
        }
        try {
            handleMessage(frame.decode(MaxPayloadSize));
        } catch (const EReadError& e) {
            const QString text = QStringLiteral("Malformed answer from the server: %1").arg(e.message());
            qCWarning(lcAstaClient).noquote() << text;
            if (frame.RequestId != 0) {
                TAstaMessage error;
                error.Kind = K::ErrorReply;
                error.RequestId = frame.RequestId;
                error.Text = text;
                error.Code = malformedAnswer;
                handleMessage(std::move(error));
            }
        }
    }
}

void TAstaClientSocket::handleMessage(TAstaMessage&& message)
{
    switch (message.Kind) {
    case K::Broadcast:
        ++m_queuedEvents;
        QMetaObject::invokeMethod(
            this,
            [this, text = std::move(message.Text)] {
                --m_queuedEvents;
                if (OnServerBroadcast)
                    OnServerBroadcast(this, text);
            },
            Qt::QueuedConnection);
        return;
    case K::CodedMessage:
        ++m_queuedEvents;
        QMetaObject::invokeMethod(
            this,
            [this, code = message.Code, text = std::move(message.Text)] {
                --m_queuedEvents;
                if (OnCodedMessage)
                    OnCodedMessage(this, code, text);
            },
            Qt::QueuedConnection);
        return;
    case K::LoginReply:
        if (!message.Flag)
            qCWarning(lcAstaClient) << "the server refused the log-in of" << UserName;
        return;
    default:
        break;
    }
    // An answer reaches its waiter in turn with the events that arrived before it, so a
    // broadcast sent ahead of the answer is handled before the call returns. With none
    // waiting to be handled it goes to its waiter at once.
    if (m_queuedEvents == 0) {
        deliverAnswer(std::move(message), true);
        return;
    }
    ++m_queuedEvents;
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(message)]() mutable {
            --m_queuedEvents;
            deliverAnswer(std::move(message), false);
        },
        Qt::QueuedConnection);
}

TAstaClientSocket::Waiters::iterator TAstaClientSocket::findWaiter(quint32 requestId)
{
    return std::find_if(m_waiters.begin(), m_waiters.end(),
        [requestId](const auto& entry) { return entry.first == requestId; });
}

void TAstaClientSocket::deliverAnswer(TAstaMessage&& message, bool fromSocket)
{
    const auto it = findWaiter(message.RequestId);
    if (message.RequestId == 0 || it == m_waiters.end()) {
        if (message.Kind == K::ErrorReply)
            qCWarning(lcAstaClient).noquote() << "error from the server:" << message.Text;
        return; // an answer nobody waits for any more (timed out)
    }
    Waiter* waiter = it->second;
    m_waiters.erase(it);
    waiter->reply = std::move(message);
    waiter->finish(fromSocket);
}

void TAstaClientSocket::send(const TAstaMessage& message)
{
    if (m_stream)
        m_stream->write(encodeFrame(message)); // out now; what does not fit follows
}

TAstaMessage TAstaClientSocket::Request(TAstaMessage request)
{
    if (!Active())
        throw ESocketError(
            QStringLiteral("Not connected to the server at %1 port %2.").arg(Address).arg(Port));
    request.RequestId = m_nextRequestId++;
    if (request.RequestId == 0)
        request.RequestId = m_nextRequestId++;
    const quint32 id = request.RequestId;
    if (!QAbstractEventDispatcher::instance())
        QEventLoop ensureDispatcher; // a thread not started by Qt gets its dispatcher here
    Waiter waiter;
    m_waiters.emplace_back(id, &waiter);
    QPointer<TAstaClientSocket> self(this);
    // The waiter lives on this stack: whatever way the call is left, it is no longer listed.
    const auto unlist = qScopeGuard([&] {
        if (!self)
            return;
        if (const auto it = findWaiter(id); it != m_waiters.end())
            m_waiters.erase(it);
    });
    send(request);
    if (ReplyTimeout >= 0) {
        waiter.timeoutMs = ReplyTimeout;
        waiter.deadline = steadyNowMs() + ReplyTimeout;
        armReplyTimer(waiter.deadline, ReplyTimeout);
    }
    // Socket events, broadcasts and timers are handled while the call waits. No nested
    // event loop: its quit would cost one more wake-up per call, and an application quit
    // would end it before the answer came.
    countEventPasses();
    const quint64 firstPass = m_eventPasses + 1;
    const quint64 quits = applicationQuits;
    waiter.passes = &m_eventPasses;
    while (!waiter.done) {
        waiter.ownPass = m_eventPasses + 1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The passes of this wait may have taken the wake-up that an event loop further out
    // was given to see its exit: when more than the one pass ran, or the application was
    // told to quit, it gets another. Without such a loop (a thread that makes its calls
    // one after the other) there is none to give: the next call's wait would take that
    // wake-up as one more pass of its own, and give another in turn.
    if ((m_eventPasses > firstPass || applicationQuits != quits) && QThread::currentThread()->loopLevel() > 0)
        Waiter::wakeDispatcher();
    if (!self)
        throw ESocketError(QStringLiteral("The connection to the server was closed."));
    if (!waiter.failure.isEmpty())
        throw ESocketError(waiter.failure);
    if (!waiter.reply)
        throw ESocketError(QStringLiteral("No reply from the server at %1 port %2.").arg(Address).arg(Port));
    if (waiter.reply->Kind == K::ErrorReply && waiter.reply->Code == malformedAnswer)
        throw ESocketError(waiter.reply->Text);
    if (waiter.reply->Kind == K::ErrorReply)
        throw EDatabaseError(waiter.reply->Text);
    return std::move(*waiter.reply);
}

void TAstaClientSocket::armReplyTimer(qint64 deadline, int timeoutMs)
{
    if (m_replyTimer->isActive() && m_replyTimerDue <= deadline)
        return;
    m_replyTimerDue = deadline;
    m_replyTimer->start(timeoutMs);
}

void TAstaClientSocket::onReplyTimer()
{
    const qint64 now = steadyNowMs();
    std::vector<Waiter*> expired;
    qint64 next = noDeadline;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        Waiter* waiter = it->second;
        if (waiter->deadline <= now) {
            expired.push_back(waiter);
            it = m_waiters.erase(it);
            continue;
        }
        next = qMin(next, waiter->deadline);
        ++it;
    }
    if (next != noDeadline) {
        m_replyTimerDue = next;
        m_replyTimer->start(int(next - now));
    }
    for (Waiter* waiter : expired) {
        waiter->failure = QStringLiteral("No answer from the server at %1 port %2 within %3 seconds.")
                              .arg(Address)
                              .arg(Port)
                              .arg(waiter->timeoutMs / 1000.0);
        waiter->finish();
    }
}

void TAstaClientSocket::countEventPasses()
{
    countApplicationQuits();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == m_countedDispatcher)
        return;
    QObject::disconnect(m_passCounter);
    m_countedDispatcher = dispatcher;
    m_passCounter = QObject::connect(
        dispatcher, &QAbstractEventDispatcher::awake, this, [this] { ++m_eventPasses; },
        Qt::DirectConnection);
}
