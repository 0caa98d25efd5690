#pragma once
// A logged-in client of the server under attack that speaks the wire protocol directly, so
// that an attack can have requests under way while it reads the answers as they come.
#include "BenchServer.h"
#include "middleware/AstaFrame.h"
#include "middleware/AstaMessage.h"

#include <QTcpSocket>
#include <optional>

namespace attack {

using K = TAstaMessageKind;

class WireClient {
public:
    explicit WireClient(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        TAstaMessage login;
        login.Kind = K::Login;
        login.UserName = "bench";
        send(login);
        const auto reply = next(20000);
        loggedIn = reply && reply->Kind == K::LoginReply;
    }
    void send(TAstaMessage m)
    {
        m.RequestId = ++id;
        socket.write(asta::encodeFrame(m));
        socket.flush();
    }
    void sql(K kind, const QString& text)
    {
        TAstaMessage m;
        m.Kind = kind;
        m.SQL = text;
        send(m);
    }
    std::optional<TAstaMessage> poll()
    {
        decoder.feed(socket.readAll());
        TAstaRawFrame frame;
        if (decoder.next(frame) != TAstaFrameDecoder::FrameReady)
            return std::nullopt;
        try {
            return frame.decode();
        } catch (...) {
            return std::nullopt;
        }
    }
    std::optional<TAstaMessage> next(int timeoutMs)
    {
        std::optional<TAstaMessage> got;
        waitEvents(
            [&] { return (got = poll()).has_value() || socket.state() != QAbstractSocket::ConnectedState; },
            timeoutMs);
        return got;
    }
    // True when the request's answer is no error.
    bool ok(K kind, const QString& text, int timeoutMs = 20000)
    {
        sql(kind, text);
        const auto reply = next(timeoutMs);
        return reply && reply->Kind != K::ErrorReply;
    }
    QTcpSocket socket;
    TAstaFrameDecoder decoder { 1 << 26 };
    quint32 id = 0;
    bool loggedIn = false;
};

} // namespace attack
