#pragma once
// Opens the TCP connection to a served stream without blocking the GUI thread: the
// host name is looked up and the connection made by Qt's event loop, with a time-out.
// The connected socket is handed over as a file descriptor of its own.
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace video {

class StreamConnector : public QObject {
    Q_OBJECT
public:
    explicit StreamConnector(QObject* parent = nullptr);
    ~StreamConnector() override;

    void connectTo(const QString& host, quint16 port, int timeoutMs);
    // Drops an attempt in progress; no signal follows.
    void cancel();
    bool isConnecting() const { return m_socket != nullptr; }

signals:
    // fd: a connected socket that the receiver now owns (and must close).
    void connected(int fd);
    void failed(const QString& message);

private:
    void onConnected();
    void fail(const QString& message);

    QTcpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    QString m_target;
};

} // namespace video
