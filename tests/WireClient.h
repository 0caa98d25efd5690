#pragma once
// A client of the real server that speaks the wire protocol directly, so that a test can
// have several requests under way at once and read their replies as they come.
#include "middleware/AstaFrame.h"
#include "middleware/AstaMessage.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <optional>
#include <vector>

namespace e2e {

// A logged-in connection that sends requests and reads their replies as they come.
inline constexpr int wireWaitMs = 30000;

class WireClient {
public:
    explicit WireClient(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000))
            return;
        TAstaMessage login;
        login.Kind = TAstaMessageKind::Login;
        login.UserName = "limits";
        send(login);
        const auto reply = next(wireWaitMs);
        loggedIn = reply && reply->Kind == TAstaMessageKind::LoginReply && reply->Flag;
    }
    quint32 send(TAstaMessage message)
    {
        message.RequestId = ++m_lastId;
        socket.write(asta::encodeFrame(message));
        socket.flush();
        return m_lastId;
    }
    quint32 sql(TAstaMessageKind kind, const QString& text)
    {
        TAstaMessage m;
        m.Kind = kind;
        m.SQL = text;
        return send(m);
    }
    // A reply that came already, without waiting.
    std::optional<TAstaMessage> poll()
    {
        if (!replies.empty()) {
            TAstaMessage m = replies.front();
            replies.erase(replies.begin());
            return m;
        }
        m_decoder.feed(socket.readAll());
        TAstaRawFrame frame;
        if (m_decoder.next(frame) != TAstaFrameDecoder::FrameReady)
            return std::nullopt;
        return frame.decode();
    }
    std::optional<TAstaMessage> next(int timeoutMs)
    {
        std::optional<TAstaMessage> got;
        (void)QTest::qWaitFor(
            [&] { return (got = poll()).has_value() || socket.state() != QAbstractSocket::ConnectedState; },
            timeoutMs);
        if (!got)
            got = poll();
        return got;
    }
    // The text of an error reply, empty for any other reply; "(none)" when none came.
    QString nextError(int timeoutMs = wireWaitMs)
    {
        const auto reply = next(timeoutMs);
        if (!reply)
            return "(none)";
        return reply->Kind == TAstaMessageKind::ErrorReply ? reply->Text : QString();
    }

    QTcpSocket socket;
    bool loggedIn = false;
    std::vector<TAstaMessage> replies;

private:
    TAstaFrameDecoder m_decoder { 1 << 26 };
    quint32 m_lastId = 0;
};

} // namespace e2e
