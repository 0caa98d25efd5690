// The real server program against what one client may cost the others: a contact text
// (coded message 1900) longer than 64 KiB is refused with an error reply to its sender and
// reaches nobody, and the server's end of a connection probes a silent peer with TCP
// keepalive.
#include "ServerFolder.h"
#include "TestSupport.h"
#include "middleware/AstaClientSocket.h"
#include "middleware/AstaFrame.h"

#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testsupport::waitFor;

// A logged-in connection that sends and reads frames as they are.
class RawConnection {
public:
    explicit RawConnection(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return;
        TAstaMessage login;
        login.Kind = TAstaMessageKind::Login;
        login.RequestId = 1;
        login.UserName = "e2e";
        send(login);
        const auto reply = read();
        loggedIn = reply && reply->Kind == TAstaMessageKind::LoginReply && reply->Flag;
    }
    void send(const TAstaMessage& message)
    {
        socket.write(asta::encodeFrame(message));
        socket.flush();
    }
    std::optional<TAstaMessage> read(int timeoutMs = 15000)
    {
        std::optional<TAstaMessage> message;
        waitFor(
            [&] {
                decoder.feed(socket.readAll());
                TAstaRawFrame frame;
                if (decoder.next(frame) == TAstaFrameDecoder::FrameReady) {
                    message = frame.decode();
                    return true;
                }
                return socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
        return message;
    }

    QTcpSocket socket;
    TAstaFrameDecoder decoder;
    bool loggedIn = false;
};

class ServerResources : public e2e::ServerProgramTest {
protected:
    std::unique_ptr<RawConnection> connect()
    {
        std::unique_ptr<RawConnection> c;
        // The server may still be starting.
        waitFor([&] {
            c = std::make_unique<RawConnection>(port);
            return c->loggedIn;
        });
        EXPECT_TRUE(c->loggedIn);
        return c;
    }
};

INSTANTIATE_TEST_SUITE_P(Models, ServerResources, ::testing::Values(QString()),
    [](const auto&) { return std::string("SingleSession"); });

TEST_P(ServerResources, ContactTextsOver64KiBAreRefusedToTheirSender)
{
    auto sender = connect();
    auto listener = connect();
    struct Case {
        const char* name;
        QString text;
        bool passed;
    };
    const QString at = "e2e|ann|" + QString(64 * 1024 - 8, u'x');
    const std::vector<Case> cases = {
        { "64 KiB", at, true },
        { "one byte more", at + u'x', false },
        { "one character of two bytes more", at.left(at.size() - 1) + QChar(0xe9), false },
        { "15 MB", QString(15 * 1000 * 1000, u'y'), false },
    };
    quint32 id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAstaMessage contact;
        contact.Kind = TAstaMessageKind::CodedMessage;
        contact.RequestId = ++id;
        contact.Code = 1900;
        contact.Text = c.text;
        sender->send(contact);
        const auto answer = sender->read(60000);
        ASSERT_TRUE(answer.has_value());
        if (c.passed) {
            EXPECT_EQ(answer->Kind, TAstaMessageKind::Broadcast);
            EXPECT_EQ(answer->Text, c.text);
            const auto heard = listener->read();
            ASSERT_TRUE(heard.has_value());
            EXPECT_EQ(heard->Text, c.text);
        } else {
            EXPECT_EQ(answer->Kind, TAstaMessageKind::ErrorReply);
            EXPECT_EQ(answer->RequestId, id);
            EXPECT_TRUE(answer->Text.contains("longer than 65536 bytes")) << answer->Text.toStdString();
        }
    }
    // Nothing refused reached the listener: the next thing it hears is this short text.
    TAstaMessage contact;
    contact.Kind = TAstaMessageKind::CodedMessage;
    contact.RequestId = ++id;
    contact.Code = 1900;
    contact.Text = "e2e|ann|Call";
    sender->send(contact);
    const auto heard = listener->read();
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->Text, "e2e|ann|Call");
    EXPECT_EQ(server.state(), QProcess::Running);
}

// The kernel's table of TCP sockets shows the server's end of an idle connection with its
// keepalive timer running, due within a minute.
TEST_P(ServerResources, IdleConnectionsAreProbedWithKeepAlive)
{
    auto client = connect();
    // The server listens on every address: its end may be in the IPv6 table, v4-mapped.
    const QString local = QString(":%1").arg(port, 4, 16, QChar(u'0')).toUpper();
    const QString remote = QString(":%1").arg(client->socket.localPort(), 4, 16, QChar(u'0')).toUpper();
    QString timer;
    ASSERT_TRUE(waitFor([&] {
        for (const char* name : { "/proc/net/tcp", "/proc/net/tcp6" }) {
            QFile table(name);
            if (!table.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
                if (fields.size() > 5 && fields.at(1).endsWith(local) && fields.at(2).endsWith(remote))
                    timer = fields.at(5); // "tr:when": 2 is the keepalive timer, when in 1/100 s
            }
        }
        return !timer.isEmpty();
    }));
    EXPECT_EQ(timer.section(u':', 0, 0), "02") << timer.toStdString();
    bool ok = false;
    EXPECT_LE(timer.section(u':', 1).toLongLong(&ok, 16), 60 * 100) << timer.toStdString();
}

} // namespace
