#pragma once
// TStreamSocket: a connected TCP socket without a read buffer of its own. Each time the
// socket is readable it makes one recv() into a reused 64 KiB buffer of its thread (and
// another only when that came back full) and hands the bytes to received(); writes go to the
// kernel at once, and only what did not fit waits here until the socket is writable again.
// Per message that is one poll, one recv and one send, where QTcpSocket asks for the bytes
// available before every read. Output that waits keeps the byte arrays it was given (shared,
// not copied): a frame written to many sockets is held once.
//
// The socket takes over a connected descriptor (made non-blocking and close-on-exec, with
// TCP_NODELAY) and reads nothing before startReading(): a consumer on another thread
// connects its signals first. It may be moved to another thread while reading is off; its
// notifiers move with it. Signals are meant for direct connections on the socket's thread:
// the bytes of received() are only valid during the call.
//
// A peer that closes (or resets) the connection ends it with disconnected() alone; any other
// failure emits errorOccurred() first, with a text like Qt's. disconnected() comes once, as
// the descriptor closes, also for abort() and for disconnectFromHost().
#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <atomic>
#include <deque>
#include <functional>

class QSocketNotifier;

class TStreamSocket : public QObject {
    Q_OBJECT
public:
    // Takes ownership of descriptor: it is closed with the socket.
    explicit TStreamSocket(int descriptor, QObject* parent = nullptr);
    ~TStreamSocket() override;

    // Open from construction until the descriptor closes; closing while queued output
    // still goes out after disconnectFromHost.
    bool isOpen() const { return m_fd >= 0; }
    bool isClosing() const { return m_closing; }
    int descriptor() const { return m_fd; }

    // Reading on or off (off: the kernel holds what comes, and TCP holds the peer back).
    void startReading() { setReading(true); }
    void setReading(bool on);
    bool reading() const { return m_reading; }
    // How many bytes one read may take at most (0 or none set: 64 KiB), asked before each
    // read.
    void setReadSize(std::function<qsizetype()> size) { m_readSize = std::move(size); }
    // Takes the bytes read in place of received(), called as the signal would be (set
    // before reading starts; an empty one restores the signal).
    void setReceiver(std::function<void(QByteArrayView)> receiver) { m_receiver = std::move(receiver); }

    // Sends now; what does not go out waits and follows as soon as the socket takes it.
    // Nothing once the socket closes or closing began. A byte array that waits is kept as it
    // is, shared with the caller, not copied.
    void write(const QByteArray& bytes);
    qsizetype bytesToWrite() const { return m_outBytes; }

    // Closes once the queued output is out (at once when none waits); reads nothing more.
    void disconnectFromHost();
    // Closes now; queued output is dropped.
    void abort();

    QAbstractSocket::SocketError error() const { return m_error; }
    QString errorString() const { return m_errorString; }

signals:
    void received(QByteArrayView bytes);
    // Output that waited went out (bytesToWrite() is smaller now).
    void bytesWritten(qsizetype bytes);
    void disconnected();
    void errorOccurred(QAbstractSocket::SocketError error);

private:
    void onReadable();
    void onWritable();
    // Sends from data until the kernel takes no more: how much went out, or -1 after a
    // failure (the socket has closed then).
    qsizetype sendNow(const char* data, qsizetype size);
    void updateReadNotifier();
    void clearOutput();
    void fail(QAbstractSocket::SocketError error, const QString& text);
    void closeNow();

    int m_fd = -1;
    bool m_reading = false;
    bool m_closing = false;
    // The thread on which received() runs now: a nested event loop in its handler must not
    // read again. Another thread that the handler moved the socket to reads at once.
    std::atomic<QThread*> m_receivingOn { nullptr };
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    std::function<qsizetype()> m_readSize;
    std::function<void(QByteArrayView)> m_receiver;
    std::deque<QByteArray> m_out; // output the kernel did not take yet, from m_outPos of the first on
    qsizetype m_outPos = 0;
    qsizetype m_outBytes = 0;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    QString m_errorString;
};
