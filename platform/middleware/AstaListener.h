#pragma once
// The server socket's listening socket. It accepts connections itself rather than through
// QTcpServer for two reasons:
// - the peer's address is taken from accept(), so a client that resets its connection at
//   once still has the address it connected from (asking the socket later gives nothing);
// - it never takes the process's last descriptors: while fewer than reserveFor(limit) would
//   stay free, or when none is free at all (EMFILE, ENFILE), it pauses instead of being
//   woken again and again by the connections that wait, and reports it; resume() (when a
//   connection closes, or after a short time) tries again. The reserve keeps descriptors
//   for the rest of the process: a new thread's wake-up pipe, a table file, its own sockets.
#include <QHostAddress>
#include <QObject>
#include <optional>

class QSocketNotifier;

class TAstaListener : public QObject {
    Q_OBJECT
public:
    explicit TAstaListener(QObject* parent = nullptr);
    ~TAstaListener() override;

    // Raises the soft limit of open files to the hard limit: a server with many clients
    // needs a descriptor for each.
    static void raiseOpenFileLimit();
    // How many descriptors below the soft limit the listener leaves to the rest of the
    // process: 32, or a third of the limit when the limit is small.
    static int reserveFor(int softLimit);

    bool listen(const QHostAddress& address, quint16 port, int backlog);
    void close();
    bool isListening() const { return m_fd >= 0; }
    quint16 serverPort() const { return m_port; }
    QString errorString() const { return m_error; }

    struct Accepted {
        int descriptor
            = -1; // non-blocking, close-on-exec, with TCP keepalive (60 s idle, 6 probes 10 s apart)
        QHostAddress address;
        quint16 port = 0;
    };
    // The next waiting connection, or none: none waits, or taking it would eat into the
    // reserve (the listener has paused then and emitted outOfDescriptors). A connection
    // accepted into the reserve by a race with another thread is kept, and the listener
    // pauses after it.
    std::optional<Accepted> next();
    bool paused() const { return m_paused; }
    void resume();

signals:
    void newConnection();
    void outOfDescriptors();

private:
    void pause();

    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
    bool m_paused = false;
    QSocketNotifier* m_notifier = nullptr;
};
