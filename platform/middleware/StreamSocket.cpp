#include "middleware/StreamSocket.h"

#include <QEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr qsizetype readChunk = 64 * 1024;

// One read buffer for all the sockets of a thread: what a socket reads is handed on before
// the next read. A socket that reads while another's bytes are being handled (a nested
// event loop in a handler) takes a buffer of its own for that read.
struct ReadBuffer {
    QByteArray bytes;
    bool busy = false;
};
thread_local ReadBuffer threadReadBuffer;

QString remoteClosedText()
{
    return QStringLiteral("The remote host closed the connection");
}

// A socket notifier that calls its socket's handler straight from the dispatcher's event,
// without the two signals QSocketNotifier emits for it: a request costs one such event on
// each side, so that is paid once per request.
class DirectNotifier : public QSocketNotifier {
public:
    DirectNotifier(int fd, Type type, TStreamSocket* socket, void (TStreamSocket::*handler)())
        : QSocketNotifier(qintptr(fd), type, socket)
        , m_socket(socket)
        , m_handler(handler)
    {
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::SockAct)
            return QSocketNotifier::event(e);
        (m_socket->*m_handler)();
        return true;
    }

private:
    TStreamSocket* m_socket;
    void (TStreamSocket::*m_handler)();
};
} // namespace

TStreamSocket::TStreamSocket(int descriptor, QObject* parent)
    : QObject(parent)
    , m_fd(descriptor)
{
    if (m_fd < 0)
        return;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, ::fcntl(m_fd, F_GETFD) | FD_CLOEXEC);
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Children: they move with the socket to another thread.
    m_readNotifier = new DirectNotifier(m_fd, QSocketNotifier::Read, this, &TStreamSocket::onReadable);
    m_readNotifier->setEnabled(false);
    m_writeNotifier = new DirectNotifier(m_fd, QSocketNotifier::Write, this, &TStreamSocket::onWritable);
    m_writeNotifier->setEnabled(false);
}

TStreamSocket::~TStreamSocket()
{
    if (m_fd >= 0) {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        ::close(m_fd);
    }
}

void TStreamSocket::setReading(bool on)
{
    m_reading = on;
    updateReadNotifier();
}

void TStreamSocket::updateReadNotifier()
{
    if (m_fd >= 0)
        m_readNotifier->setEnabled(m_reading && !m_closing);
}

void TStreamSocket::onReadable()
{
    QThread* const here = QThread::currentThread();
    if (m_receivingOn.load() == here || !m_reading || m_closing) {
        // Reading is off, or a handler of received() runs a nested event loop: the bytes wait
        // in the kernel until it returns.
        m_readNotifier->setEnabled(false);
        return;
    }
    ReadBuffer& shared = threadReadBuffer;
    QByteArray own;
    const bool useShared = !shared.busy;
    QByteArray& buffer = useShared ? shared.bytes : own;
    if (buffer.size() != readChunk)
        buffer.resize(readChunk);
    shared.busy = true;
    const auto release = qScopeGuard([&] {
        if (useShared)
            shared.busy = false;
    });
    QPointer<TStreamSocket> self(this);
    for (;;) {
        const qsizetype asked = m_readSize ? m_readSize() : 0;
        const qsizetype size = asked > 0 ? qMin(asked, readChunk) : readChunk;
        const ssize_t n = ::recv(m_fd, buffer.data(), size_t(size), 0);
        if (n > 0) {
            m_receivingOn.store(here);
            if (m_receiver)
                m_receiver(QByteArrayView(buffer.constData(), qsizetype(n)));
            else
                emit received(QByteArrayView(buffer.constData(), qsizetype(n)));
            if (!self)
                return;
            if (thread() != here) {
                // The handler moved the socket to another thread, which may be reading already:
                // nothing more is touched here.
                QThread* expected = here;
                m_receivingOn.compare_exchange_strong(expected, nullptr);
                return;
            }
            m_receivingOn.store(nullptr);
            // The handler may have closed the socket or stopped reading; a nested event loop
            // in it may have switched the notifier off.
            if (m_fd < 0)
                return;
            updateReadNotifier();
            if (n < size || !m_reading || m_closing)
                return;
            continue; // a full read: more may wait
        }
        if (n == 0) {
            m_error = QAbstractSocket::RemoteHostClosedError;
            m_errorString = remoteClosedText();
            closeNow();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (errno == ECONNRESET) {
            // A reset is the peer going away, as a close is.
            m_error = QAbstractSocket::RemoteHostClosedError;
            m_errorString = remoteClosedText();
            closeNow();
            return;
        }
        fail(QAbstractSocket::NetworkError, QStringLiteral("Unable to receive a message"));
        return;
    }
}

void TStreamSocket::write(const QByteArray& bytes)
{
    if (m_fd < 0 || m_closing || bytes.isEmpty())
        return;
    qsizetype sent = 0;
    if (m_out.empty()) {
        sent = sendNow(bytes.constData(), bytes.size());
        if (sent < 0 || sent == bytes.size())
            return;
        m_outPos = sent;
        m_writeNotifier->setEnabled(true);
    }
    m_out.push_back(bytes);
    m_outBytes += bytes.size() - sent;
}

void TStreamSocket::onWritable()
{
    qsizetype written = 0;
    while (!m_out.empty()) {
        const QByteArray& first = m_out.front();
        const qsizetype sent = sendNow(first.constData() + m_outPos, first.size() - m_outPos);
        if (sent < 0)
            return; // closed
        m_outPos += sent;
        m_outBytes -= sent;
        written += sent;
        if (m_outPos < first.size())
            break; // the kernel takes no more now
        m_out.pop_front();
        m_outPos = 0;
    }
    if (m_out.empty()) {
        m_writeNotifier->setEnabled(false);
        if (m_closing) {
            closeNow();
            return;
        }
    }
    if (written > 0)
        emit bytesWritten(written);
}

qsizetype TStreamSocket::sendNow(const char* data, qsizetype size)
{
    qsizetype sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(m_fd, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (errno == EPIPE || errno == ECONNRESET)
            fail(QAbstractSocket::RemoteHostClosedError, remoteClosedText());
        else
            fail(QAbstractSocket::NetworkError, QStringLiteral("Unable to write"));
        return -1;
    }
    return sent;
}

void TStreamSocket::disconnectFromHost()
{
    if (m_fd < 0)
        return;
    m_closing = true;
    updateReadNotifier();
    if (bytesToWrite() == 0)
        closeNow();
}

void TStreamSocket::abort()
{
    if (m_fd < 0)
        return;
    clearOutput();
    closeNow();
}

void TStreamSocket::fail(QAbstractSocket::SocketError error, const QString& text)
{
    m_error = error;
    m_errorString = text;
    clearOutput();
    QPointer<TStreamSocket> self(this);
    // A peer that went away is told by disconnected() alone.
    if (error != QAbstractSocket::RemoteHostClosedError)
        emit errorOccurred(error);
    if (self)
        closeNow();
}

void TStreamSocket::closeNow()
{
    if (m_fd < 0)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    m_closing = false;
    clearOutput();
    emit disconnected();
}

void TStreamSocket::clearOutput()
{
    m_out.clear();
    m_outPos = 0;
    m_outBytes = 0;
}
