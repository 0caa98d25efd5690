#pragma once
// The Redis side of fanout_bench: one thread's share of the subscribing clients (plain
// Qt sockets speaking RESP, each subscribed to the channel "fanout"), and the publisher.
#include "Arrivals.h"

#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <latch>

class RedisSubscriberGroup : public QThread {
public:
    RedisSubscriberGroup(
        quint16 port, int clients, Arrivals& arrivals, std::latch& ready, std::atomic<int>& failed);

protected:
    // Connects and subscribes all clients at once, then notes their messages until the
    // thread is told to quit.
    void run() override;

private:
    quint16 m_port;
    int m_clients;
    Arrivals& m_arrivals;
    std::latch& m_ready;
    std::atomic<int>& m_failed;
};

// Publishes on the channel "fanout" from the calling thread.
class RedisPublisher {
public:
    bool connect(quint16 port);
    // Sends PUBLISH; the reply (the number of receivers) is read and dropped later.
    void publish(const QByteArray& text);
    void dropReplies() { m_socket.readAll(); }

private:
    QTcpSocket m_socket;
};

// One RESP reply from buf at pos, its bulk strings, simple strings and integers appended
// to items; returns the position after it, -1 when it is not complete yet, -2 when buf
// holds no RESP.
qsizetype parseRespReply(const QByteArray& buf, qsizetype pos, QList<QByteArray>* items);
