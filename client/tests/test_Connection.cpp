// The connection module: shared settings, the connection-error dialog, reconnecting,
// broadcasts, the published address and the punch-out on destruction.
#include "ClientFixture.h"
#include "ScopedEnv.h"
#include "ShowOutcome.h"
#include "TestSupport.h"

#include "Config.h"
#include "DataFns.h"
#include "TDM.h"
#include "VelmoraNet.h"
#include "middleware/AstaClientSocket.h"
#include "middleware/AstaFrame.h"
#include "middleware/AstaMessage.h"
#include "middleware/SocketErrors.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace clienttest;

namespace {

// A what-is-my-address page on loopback: answers every GET with status and body.
class FakeAddressPage : public QTcpServer {
public:
    QByteArray status = "200 OK";
    QByteArray body;
    int requests = 0;
    QByteArray lastRequest;

    FakeAddressPage()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    lastRequest += s->readAll();
                    if (!lastRequest.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    s->write("HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QString("http://127.0.0.1:%1/").arg(serverPort()); }
};

} // namespace

class ClientConnection : public ClientTest { };

TEST_F(ClientConnection, EveryConnectFetchesAndStoresTheSharedSettings)
{
    office.settingsText = "[Options]\r\nUseLocalIPs=1\r\nCameraPort=8815\r\nDesktopPort=8816\r\n";
    connectDM();
    const QString copy = config->ServerSettingsFolder + "Kestrova.ini";
    EXPECT_TRUE(testsupport::readText(copy).contains("CameraPort=8815"));
    EXPECT_TRUE(config->UseLocalIPs);
    EXPECT_EQ(config->CameraPort, "8815");
    EXPECT_EQ(config->DesktopPort, "8816");

    // "SaveIniFile" fetches again; a reply without items reads the previous copy again.
    office.settingsText = "[Options]\r\nCameraPort=9915\r\n";
    office.broadcast("SaveIniFile");
    ASSERT_TRUE(waitFor([&] { return config->CameraPort == "9915"; }));
    EXPECT_FALSE(config->UseLocalIPs);
    office.replyWithoutItems = true;
    config->CameraPort = "changed in memory";
    office.broadcast("SaveIniFile");
    ASSERT_TRUE(waitFor([&] { return office.settingsRequests == 3; }));
    ASSERT_TRUE(waitFor([&] { return config->CameraPort == "9915"; }));

    // Other letter case is no settings broadcast.
    office.broadcast("saveinifile");
    // The broadcast reaches the client, and is handled, ahead of this answer.
    dm->socket().SendCodedParamList(0, TAstaParamList());
    EXPECT_EQ(office.settingsRequests, 3);
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

TEST_F(ClientConnection, ASettingsRequestWithoutAnswerEndsAfterTheTimeOut)
{
    // A server that accepts the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    QByteArray received;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = silent.nextPendingConnection();
        held.append(s);
        QObject::connect(s, &QTcpSocket::readyRead, [&received, s] { received += s->readAll(); });
    });
    loadConfig();
    config->CameraPort = "1234";
    dm = new TDM(*config, nullptr, silent.serverPort());
    attachDM();
    dm->socket().ReplyTimeout = 300;
    ASSERT_TRUE(waitFor([this] { return dm->socket().Active(); }));
    // The settings request reached the server.
    const auto settingsRequested = [&] {
        TAstaFrameDecoder decoder;
        decoder.feed(received);
        TAstaRawFrame frame;
        while (decoder.next(frame) == TAstaFrameDecoder::FrameReady) {
            const TAstaMessage m = frame.decode();
            if (m.Kind == TAstaMessageKind::CodedParamList && m.Code == office::ServerSettingsParamList)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(settingsRequested)) << received.toHex().toStdString();
    // Past the reply time-out: nothing may be shown meanwhile, so the whole time is waited.
    QTest::qWait(800);
    // The handler went on with the settings in Config; nothing was shown.
    EXPECT_EQ(config->CameraPort, "1234");
    EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join("|").toStdString();
}

TEST_F(ClientConnection, ServerNotRunningAsksWhatToDo)
{
    const quint16 port = office.port();
    office.stop();
    loadConfig();
    config->IPAddr = "127.0.0.1";
    // No: the client stays unconnected.
    boxes->queueAnswers({ ui::mrNo });
    dm = new TDM(*config, nullptr, port);
    attachDM();
    ASSERT_TRUE(waitFor([&] { return boxes->boxes().size() == 1; }));
    EXPECT_EQ(boxes->texts().first(),
        QString("Design time socket Error 10061\r\nUnable to Connect to 127.0.0.1 Port %1\nIs the Kestrova "
                "Server "
                "running?")
            .arg(port));
    EXPECT_EQ(boxes->boxes().first().icon, ui::Icon::Error);
    EXPECT_EQ(boxes->boxes().first().buttons, ui::btYes | ui::btNo);
    QTest::qWait(300); // proves that no further attempt or question follows
    EXPECT_EQ(boxes->boxes().size(), 1);
    EXPECT_FALSE(dm->socket().Connecting());

    // Yes, then No: the same address again, and the question returns.
    boxes->clear();
    boxes->queueAnswers({ ui::mrYes, ui::mrNo, ui::mrNo });
    dm->socket().setActive(true);
    ASSERT_TRUE(waitFor([&] { return boxes->boxes().size() == 3; }));
    EXPECT_EQ(boxes->texts().at(1), "Would you like to try a different IP Address?");
    EXPECT_TRUE(boxes->texts().at(2).startsWith("Design time socket Error 10061"));

    // Yes, Yes: the typed address is saved at once, even though the next attempt fails too.
    boxes->clear();
    boxes->queueAnswers({ ui::mrYes, ui::mrYes, ui::mrNo });
    boxes->setInputText("127.0.0.2");
    dm->socket().setActive(true);
    ASSERT_TRUE(waitFor([&] { return boxes->boxes().size() == 4; }));
    EXPECT_EQ(boxes->boxes().at(2).kind, ui::MessageKind::Input);
    EXPECT_EQ(boxes->boxes().at(2).title, "Enter New IP Address");
    EXPECT_EQ(boxes->boxes().at(2).text, "Enter the IP address for the server");
    EXPECT_EQ(boxes->boxes().at(2).inputText, "127.0.0.1"); // pre-filled with IPAddr
    EXPECT_EQ(dm->socket().Address, "127.0.0.2");
    EXPECT_EQ(config->IPAddr, "127.0.0.2");
    EXPECT_TRUE(testsupport::readText(localSettingsFile()).contains("IPAddr=127.0.0.2"));
    EXPECT_TRUE(boxes->texts().at(3).contains("Unable to Connect to 127.0.0.2"));

    // The server comes back: Yes, No connects.
    office.start(port);
    boxes->clear();
    boxes->queueAnswers({ ui::mrYes, ui::mrYes });
    boxes->setInputText("127.0.0.1");
    dm->socket().setActive(true);
    ASSERT_TRUE(waitFor([this] { return dm->socket().Active(); }));
    ASSERT_TRUE(waitFor([&] { return office.settingsRequests == 1; }));
}

// The real boxes on the way to a new server address are wide enough for their titles, so
// a window manager does not cut them ("Enter Ne... Address").
TEST_F(ClientConnection, BoxesForANewAddressShowTheirWholeTitles)
{
    const quint16 port = office.port();
    office.stop();
    loadConfig();
    config->IPAddr = "127.0.0.1";
    boxes.reset(); // the real boxes
    int errors = 0;
    BoxDriver driver([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            const bool error = box->text().startsWith("Design time");
            errors += error ? 1 : 0;
            box->button(error && errors > 1 ? QMessageBox::No : QMessageBox::Yes)->click();
        } else if (auto* input = qobject_cast<QInputDialog*>(w)) {
            input->setTextValue("127.0.0.1");
            input->accept();
        }
    });
    dm = new TDM(*config, nullptr, port);
    attachDM();
    ASSERT_TRUE(waitFor([&] { return errors == 2; }));
    EXPECT_EQ(driver.titles, QStringList({ "Error", "Error", "Enter New IP Address", "Error" }));
    for (int i = 0; i < driver.titles.size(); ++i)
        EXPECT_GE(driver.widths.at(i), widthForTitle(driver.titles.at(i)))
            << driver.titles.at(i).toStdString();
}

TEST_F(ClientConnection, ConnectionAbortedIsIgnored)
{
    connectDM();
    int code = asta::WSAECONNABORTED;
    dm->AstaClientSocket1Error(&dm->socket(), asta::eeReceive, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxes->boxes().isEmpty());
    EXPECT_FALSE(dm->socket().ReconnectTimerActive());
}

TEST_F(ClientConnection, ALostConnectionReconnectsAfterTwoSeconds)
{
    connectDM();
    office.settingsRequests = 0;
    const quint16 port = office.port();
    office.stop();
    ASSERT_TRUE(waitFor([this] { return dm->socket().ReconnectTimerActive(); }));
    office.start(port);
    QTest::qWait(1000); // proves that it does not reconnect before the two seconds are up
    EXPECT_EQ(office.settingsRequests, 0); // not yet
    ASSERT_TRUE(waitFor([&] { return office.settingsRequests == 1; }, 5000));
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

TEST_F(ClientConnection, DestructionPunchesOutWhileConnected)
{
    office.addEmployee("ann", "Ann", 4);
    connectDM();
    logInAs("ann", 4, "10.1.2.3");
    delete dm;
    dm = nullptr;
    EXPECT_EQ(office.column("SELECT Note FROM Audit"), QStringList({ "Punched out" }));
    EXPECT_FALSE(office.value("SELECT LastOut FROM Employees").isEmpty());

    // A failing punch-out is shown; the module still goes.
    office.failWhenContains = "LastOut";
    connectDM();
    logInAs("ann", 4);
    delete dm;
    dm = nullptr;
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_TRUE(boxes->texts().first().contains("Simulated failure"));

    // Not connected: nothing is recorded.
    office.failWhenContains.clear();
    office.statements.clear();
    connectDM();
    logInAs("ann", 4);
    dm->socket().setActive(false);
    delete dm;
    dm = nullptr;
    EXPECT_TRUE(office.statements.filter("Punched").isEmpty());
}

TEST_F(ClientConnection, PublishedAddressComesFromTheAddressPage)
{
    FakeAddressPage page;
    testsupport::ScopedEnv pageUrl("KESTROVA_ADDRESS_PAGE_URL", page.url().toUtf8());
    connectDM();
    struct Case {
        QByteArray status, body;
        QString address;
    };
    const Case cases[] = {
        { "200 OK", "<html><body>Current IP Address: 203.0.113.7</body></html>", "203.0.113.7" },
        { "200 OK", "Address: 198.51.100.1<", "198.51.100.1" },
        { "200 OK", "<body>Current IP Address: 203.0.113.7", "" }, // no '<' after the marker
        { "200 OK", "<body>203.0.113.7</body>", "" }, // no marker
        { "200 OK", "Address: <script>alert(1)</script>", "" }, // not an address
        { "200 OK", "Address: 1.2.3.4 and more<", "" },
        { "404 Not Found", "Address: 1.2.3.4<", "" },
    };
    for (const Case& c : cases) {
        page.status = c.status;
        page.body = c.body;
        EXPECT_EQ(dm->GetExternalIPAddress(), c.address) << c.body.toStdString();
    }
    EXPECT_TRUE(page.lastRequest.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library)"));

    // Unreachable page: empty, no box.
    const QString closed = page.url();
    page.close();
    pageUrl.set(closed.toUtf8());
    EXPECT_EQ(dm->GetExternalIPAddress(), "");
    pageUrl.set(std::nullopt);
    EXPECT_TRUE(boxes->boxes().isEmpty());
}

TEST(ClientNet, HostTextAndAddressPageScan)
{
    const std::pair<QString, bool> hosts[] = {
        { "127.0.0.1", true },
        { "Server.Office.Example", true },
        { "localhost", false },
        { "my-server.office", false },
        { "", false },
        { "10.0.0.1 ", false },
        { "10.0.0.1:9000", false },
        { "a_b.c", false },
    };
    for (const auto& [text, valid] : hosts)
        EXPECT_EQ(IsValidHostText(text), valid) << text.toStdString();

    EXPECT_EQ(AddressFromPage("Address: 10.1.1.1</body>"), "10.1.1.1");
    EXPECT_EQ(AddressFromPage("x Address:\t10.1.1.1<"), "10.1.1.1");
    EXPECT_EQ(AddressFromPage("Address:"), "");

    EXPECT_EQ(TDM::ServerPortFromParameters({}), 9000);
    EXPECT_EQ(TDM::ServerPortFromParameters({ "-x", "port=9123" }), 9123);
    EXPECT_EQ(TDM::ServerPortFromParameters({ "Port=none" }), 9000);
    EXPECT_EQ(TDM::ServerPortFromParameters({ "Port=70000" }), 9000);

    QString host, address;
    if (GetHostNameAndIP(host, address)) {
        EXPECT_FALSE(host.isEmpty());
        EXPECT_EQ(GetLocalIPAddress(), address);
    }
}

TEST_F(ClientConnection, UnwritableSettingsAreReportedAndNothingHangs)
{
    // The per-user file cannot be written (a folder stands in its place): the "Write error"
    // box, and the client goes on.
    loadConfig();
    QDir().mkpath(localSettingsFile() + "/blocked");
    config->IPAddr = "127.0.0.1";
    ShowOutcome(config->WriteLocalFile());
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_EQ(boxes->titles().first(), "Write error");

    // The copy of the shared settings cannot be written: the error is shown and the
    // connect handling ends there; the settings in memory stay.
    boxes->clear();
    QDir().mkpath(config->ServerSettingsFolder + "Kestrova.ini/blocked");
    config->CameraPort = "1111";
    connectDM();
    ASSERT_TRUE(waitFor([&] { return !boxes->boxes().isEmpty(); }));
    EXPECT_EQ(boxes->titles().first(), "Error...");
    EXPECT_EQ(config->CameraPort, "1111");
    EXPECT_TRUE(dm->socket().Active());
}
