/*
 * Speaks just enough RESP for the Redis side of the benchmark. Each RedisSubscriberGroup thread
 * sends SUBSCRIBE as each socket connects, appends incoming bytes to that socket's buffer and
 * takes whole replies off it with parseRespReply, counting confirmations and passing message
 * payloads to noteArrival. RedisPublisher writes PUBLISH commands on one socket.
 */
#include "RedisSubscribers.h"

#include "BenchServer.h"

#include <QHostAddress>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Encodes words as a RESP array of bulk strings: {"SUBSCRIBE", "fanout"} gives
// *2\r\n$9\r\nSUBSCRIBE\r\n$6\r\nfanout\r\n.
QByteArray command(const QList<QByteArray>& words)
{
    QByteArray out = '*' + QByteArray::number(words.size()) + "\r\n";
    for (const QByteArray& w : words)
        out += '$' + QByteArray::number(w.size()) + "\r\n" + w + "\r\n";
    return out;
}

} // namespace

qsizetype parseRespReply(const QByteArray& buf, qsizetype pos, QList<QByteArray>* items)
{
    if (pos >= buf.size())
        return -1;
    const qsizetype eol = buf.indexOf("\r\n", pos);
    if (eol < 0)
        return -1;
    const QByteArray head = buf.mid(pos + 1, eol - pos - 1);
    switch (buf.at(pos)) {
    case '+':
    case '-':
    case ':':
        items->append(head);
        return eol + 2;
    case '$': {
        const qsizetype length = head.toLongLong();
        // A negative length is a null bulk string, recorded as an empty item.
        if (length < 0) {
            items->append(QByteArray());
            return eol + 2;
        }
        // The body and its closing CRLF must both be in buf: for $5\r\nhello\r\n at 0, eol is 2
        // and the reply ends at 2+2+5+2 = 11.
        if (eol + 2 + length + 2 > buf.size())
            return -1;
        items->append(buf.mid(eol + 2, length));
        return eol + 2 + length + 2;
    }
    case '*': {
        const qsizetype n = head.toLongLong();
        qsizetype next = eol + 2;
        // Elements are flattened into items in order; a negative result from one element stops the
        // loop and is returned.
        for (qsizetype i = 0; i < n && next >= 0; ++i)
            next = parseRespReply(buf, next, items);
        return next;
    }
    default:
        return -2;
    }
}

RedisSubscriberGroup::RedisSubscriberGroup(
    quint16 port, int clients, Arrivals& arrivals, std::latch& ready, std::atomic<int>& failed)
    : m_port(port)
    , m_clients(clients)
    , m_arrivals(arrivals)
    , m_ready(ready)
    , m_failed(failed)
{
}

void RedisSubscriberGroup::run()
{
    struct Subscriber {
        QTcpSocket socket;
        QByteArray buffer;
        bool subscribed = false;
    };
    int subscribed = 0;
    const QByteArray subscribe = command({ "SUBSCRIBE", "fanout" });
    // Declared last, so the sockets go before what their handlers use.
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    for (int i = 0; i < m_clients; ++i) {
        subscribers.push_back(std::make_unique<Subscriber>());
        Subscriber* s = subscribers.back().get();
        QObject::connect(
            &s->socket, &QTcpSocket::connected, &s->socket, [s, &subscribe] { s->socket.write(subscribe); });
        QObject::connect(&s->socket, &QTcpSocket::readyRead, &s->socket, [this, s, &subscribed] {
            s->buffer += s->socket.readAll();
            qsizetype pos = 0;
            QList<QByteArray> items;
            for (;;) {
                items.clear();
                const qsizetype end = parseRespReply(s->buffer, pos, &items);
                // An incomplete reply stays in the buffer and is parsed again once more bytes
                // arrive.
                if (end < 0)
                    break;
                pos = end;
                // A push is three items (message, channel, payload); a subscribe confirmation also
                // has three, and the flag counts each client only once.
                if (items.size() == 3 && items.at(0) == "message")
                    noteArrival(m_arrivals, QString::fromLatin1(items.at(2)));
                else if (items.size() == 3 && items.at(0) == "subscribe" && !s->subscribed) {
                    s->subscribed = true;
                    ++subscribed;
                }
            }
            s->buffer.remove(0, pos);
        });
        s->socket.connectToHost(QHostAddress::LocalHost, m_port);
    }
    // Clients not subscribed within 60 s count as failed, so main expects that many fewer
    // receivers; the latch is counted down either way.
    if (!waitEvents([&] { return subscribed == m_clients; }, 60000)) {
        std::fprintf(stderr, "fanout_bench: %d Redis clients did not subscribe\n", m_clients - subscribed);
        m_failed += m_clients - subscribed;
    }
    m_ready.count_down();
    exec();
}

bool RedisPublisher::connect(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(20000))
        return false;
    // LowDelayOption turns off Nagle's algorithm, so each short PUBLISH leaves at once.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void RedisPublisher::publish(const QByteArray& text)
{
    m_socket.write(command({ "PUBLISH", "fanout", text }));
    m_socket.flush();
}
