// End to end, the live views: the real KestrovaHub and two real clients on one machine,
// each client with an X display of its own (Xvfb, its root window painted a colour of its
// own) and the test-pattern camera. Both serve their camera and desktop on the office's
// shared ports, each on a loopback address of its own (KESTROVA_LOCAL_ADDRESS, published
// with UseLocalIPs). One member opens the other's desktop at once and sees the other's
// screen; the other asks for the first one's camera, gets consent and sees the test
// pattern; closing the viewers hangs up on the senders.
#include "E2eHarness.h"
#include "XvfbServer.h"

#include <QColor>
#include <QSize>
#include <QStandardPaths>
#include <QTcpSocket>
#include <functional>
#include <memory>

using e2e::Program;

namespace {

struct Member {
    QString name; // the client's files are named after it
    QString address; // its own loopback address
    QString colour; // its screen
    QSize screen; // its screen's size
    std::unique_ptr<XvfbServer> x; // its private X server, on a display number of its own
    std::unique_ptr<Program> client;
};

// The mean colour of a picture is the screen's colour: within what H.264 and the
// conversions to 4:2:0 and back leave of it.
bool sameColour(const QJsonValue& meanColour, const QString& colour)
{
    const QColor expected(colour);
    const QJsonArray got = meanColour.toArray();
    return got.size() == 3 && qAbs(got[0].toInt() - expected.red()) <= 24
        && qAbs(got[1].toInt() - expected.green()) <= 24 && qAbs(got[2].toInt() - expected.blue()) <= 24;
}

class LiveViewEndToEnd : public e2e::OfficeTest {
protected:
    void SetUp() override
    {
        if (!XvfbServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        if (QStandardPaths::findExecutable("xsetroot").isEmpty())
            GTEST_SKIP() << "xsetroot (x11-xserver-utils) is not installed";
        // Ports free on every address: the clients serve on 127.0.0.2 and 127.0.0.3.
        cameraPort = e2e::freePort(QHostAddress::Any);
        do
            desktopPort = e2e::freePort(QHostAddress::Any);
        while (desktopPort == cameraPort);
        e2e::OfficeTest::SetUp();
    }

    // The office's shared settings: the members publish their local addresses, and
    // every client serves on the same two ports.
    void writeServerSettings() override
    {
        QFile ini(serverFolder + "/Kestrova.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Options]\r\nUseLocalIPs=1\r\nCameraPort=%1\r\nDesktopPort=%2\r\n"
                          "NetworkStreaming=1\r\n")
                      .arg(cameraPort)
                      .arg(desktopPort)
                      .toUtf8());
    }

    void startMember(Member& m)
    {
        m.x = std::make_unique<XvfbServer>();
        QString error;
        ASSERT_TRUE(m.x->start(m.screen.width(), m.screen.height(), &error)) << error.toStdString();
        const QString display = m.x->display();
        ASSERT_EQ(QProcess::execute("xsetroot", { "-display", display, "-solid", m.colour }), 0);
        QProcessEnvironment env = clientEnvironment(m.name, "[Options]\r\nShowTips=0\r\n");
        env.insert("DISPLAY", display); // the screen it captures; Qt itself stays offscreen
        env.insert("KESTROVA_TEST_CAMERA", "1");
        env.insert("KESTROVA_LOCAL_ADDRESS", m.address);
        // Never the real what-is-my-address page, whatever the shared settings say.
        env.insert("KESTROVA_ADDRESS_PAGE_URL", "http://127.0.0.1:9/");
        m.client = startDriver(m.name, env);
    }

    // Asks the client with command until check accepts its answer (the JSON after
    // "<reply> "); fails with the last answer when that does not happen in time.
    QJsonValue waitForState(Program& client, const QString& command,
        const std::function<bool(const QJsonValue&)>& check, const char* what)
    {
        QJsonValue state;
        const bool ok = QTest::qWaitFor(
            [&] {
                client.send(command);
                const QString line = client.expect(command + " ");
                if (line.isEmpty())
                    return true; // the client is gone: the failure is reported already
                const QByteArray json = line.mid(command.size() + 1).toUtf8();
                const QJsonDocument doc = QJsonDocument::fromJson(json);
                state = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
                if (check(state))
                    return true;
                QTest::qWait(200); // asks again a little later, not in a tight loop
                return false;
            },
            e2e::waitMs);
        const bool accepted = ok && check(state);
        const QJsonDocument last
            = state.isArray() ? QJsonDocument(state.toArray()) : QJsonDocument(state.toObject());
        EXPECT_TRUE(accepted) << what
                              << "; last state: " << last.toJson(QJsonDocument::Compact).toStdString();
        return state;
    }

    // The viewer with this title, or an empty object.
    static QJsonObject viewer(const QJsonValue& viewers, const QString& title)
    {
        for (const QJsonValue& v : viewers.toArray())
            if (v.toObject().value("title").toString() == title)
                return v.toObject();
        return QJsonObject();
    }

    void connectToPerson(Program& client, const QString& name, int view)
    {
        client.send("TRIGGER ConnecttoPerson1");
        client.expect("DIALOG frmSelectEmployee");
        client.send("SET cboEmployee " + name);
        client.send(QString("CLICK rgViewItem%1").arg(view));
        client.send("CLICK OKBtn");
    }

    quint16 cameraPort = 0;
    quint16 desktopPort = 0;
};

} // namespace

TEST_F(LiveViewEndToEnd, MembersSeeEachOthersDesktopAndCameraOnOneMachine)
{
    // Screens whose sent picture (320 wide) or captured size is odd: the encoder takes even
    // sizes only, so both must be evened out.
    Member a { "client-a", "127.0.0.2", "#d03020", { 1023, 767 }, {}, {} };
    Member b { "client-b", "127.0.0.3", "#20a050", { 1280, 900 }, {}, {} };

    ASSERT_NO_FATAL_FAILURE(startMember(a));
    a.client->logIn("Administrator", "tulip");
    ASSERT_TRUE(
        a.client->waitForRows("SELECT Note FROM Audit WHERE EmployeeID='Administrator'", { "Punched in" }));
    // Bea (Type 0): her desktop opens at once.
    a.client->send("EXEC INSERT INTO Employees (EmployeeID,Name,Type,Password,Level) VALUES "
                   "('bea','Bea Jones',0,'pw2','0')");
    a.client->expect("ROWS ");
    ASSERT_NO_FATAL_FAILURE(startMember(b));
    b.client->logIn("bea", "pw2");
    ASSERT_TRUE(a.client->waitForRows("SELECT Note FROM Audit WHERE EmployeeID='bea'", { "Punched in" }));

    // Each member publishes its own address and serves both streams there on the shared ports.
    EXPECT_EQ(a.client->column("SELECT IPAddress FROM Employees WHERE EmployeeID IN ('Administrator','bea') "
                               "ORDER BY EmployeeID"),
        QStringList({ a.address, b.address }));
    for (Member* m : { &a, &b }) {
        SCOPED_TRACE(m->name.toStdString());
        const QJsonValue captures = waitForState(
            *m->client, "CAPTURES",
            [&](const QJsonValue& s) {
                const QJsonObject camera = s["camera"].toObject();
                const QJsonObject desktop = s["desktop"].toObject();
                return camera["port"].toInt() == cameraPort && desktop["port"].toInt() == desktopPort
                    && desktop["frames"].toInt() > 0 && sameColour(desktop["colour"], m->colour);
            },
            "the camera and the desktop are served, the desktop shows the member's own screen");
        EXPECT_EQ(captures["camera"]["address"].toString(), m->address);
        EXPECT_EQ(captures["desktop"]["address"].toString(), m->address);
    }

    // A opens bea's desktop: at once, audited, and it shows B's screen.
    connectToPerson(*a.client, "Bea Jones", 1);
    ASSERT_TRUE(
        a.client->waitForRows("SELECT Note FROM Audit WHERE EmployeeID='Administrator' AND Note LIKE 'bea %'",
            { "bea accepts 1" }));
    const QJsonObject desktopView
        = viewer(waitForState(
                     *a.client, "VIEWERS",
                     [&](const QJsonValue& s) {
                         const QJsonObject v = viewer(s, "bea - Desktop");
                         return v["frames"].toInt() >= 5 && sameColour(v["colour"], b.colour);
                     },
                     "A's viewer shows B's screen"),
            "bea - Desktop");
    EXPECT_EQ(desktopView["source"].toString(), QString("mms://%1:%2").arg(b.address).arg(desktopPort));
    EXPECT_TRUE(desktopView["playing"].toBool());
    // The screen's shape, 320 pixels wide as the capture windows send it: 320x225, evened.
    EXPECT_EQ(desktopView["width"].toInt(), 320);
    EXPECT_EQ(desktopView["height"].toInt(), 226);
    waitForState(
        *b.client, "CAPTURES", [](const QJsonValue& s) { return s["desktop"]["viewers"].toInt() == 1; },
        "B serves its desktop to one viewer");

    // Bea asks for the Administrator's camera (Type 5: consent). A agrees; B sees A's camera.
    const QString adminName
        = a.client->column("SELECT Name FROM Employees WHERE EmployeeID='Administrator'").value(0);
    a.client->send("EXEC UPDATE Employees SET Type=5 WHERE EmployeeID='Administrator'");
    a.client->expect("ROWS ");
    connectToPerson(*b.client, adminName, 0);
    EXPECT_EQ(a.client->expectBox(), "bea would like to see you, OK?");
    a.client->send("ANSWER 6");
    ASSERT_TRUE(
        a.client->waitForRows("SELECT Note FROM Audit WHERE EmployeeID='bea' AND Note LIKE 'Administrator %'",
            { "Administrator accepts 0" }));
    const QJsonObject cameraView = viewer(
        waitForState(
            *b.client, "VIEWERS",
            [&](const QJsonValue& s) { return viewer(s, "Administrator - Camera")["frames"].toInt() >= 5; },
            "B's viewer plays A's camera"),
        "Administrator - Camera");
    EXPECT_EQ(cameraView["source"].toString(), QString("mms://%1:%2").arg(a.address).arg(cameraPort));
    // The test pattern (a ball on black), 320x240: neither member's screen.
    EXPECT_EQ(cameraView["width"].toInt(), 320);
    EXPECT_EQ(cameraView["height"].toInt(), 240);
    EXPECT_FALSE(sameColour(cameraView["colour"], a.colour));
    EXPECT_FALSE(sameColour(cameraView["colour"], b.colour));
    waitForState(
        *a.client, "CAPTURES", [](const QJsonValue& s) { return s["camera"]["viewers"].toInt() == 1; },
        "A serves its camera to one viewer");

    // Closing a viewer frees it and hangs up on the sender, whose capture goes on.
    b.client->send("CLOSEVIEWER Administrator - Camera");
    b.client->expect("OK CLOSEVIEWER");
    waitForState(
        *b.client, "VIEWERS", [](const QJsonValue& s) { return s.toArray().isEmpty(); },
        "B's viewer is gone");
    waitForState(
        *a.client, "CAPTURES",
        [](const QJsonValue& s) {
            return s["camera"]["viewers"].toInt() == 0 && s["camera"]["playing"].toBool();
        },
        "A's camera has no viewer left");
    a.client->send("CLOSEVIEWER bea - Desktop");
    a.client->expect("OK CLOSEVIEWER");
    waitForState(
        *a.client, "VIEWERS", [](const QJsonValue& s) { return s.toArray().isEmpty(); },
        "A's viewer is gone");
    waitForState(
        *b.client, "CAPTURES",
        [](const QJsonValue& s) {
            return s["desktop"]["viewers"].toInt() == 0 && s["desktop"]["playing"].toBool();
        },
        "B's desktop has no viewer left");

    for (Member* m : { &b, &a }) {
        m->client->send("CLOSE");
        m->client->expect("EXIT 0");
        EXPECT_TRUE(m->client->endedCleanly()) << m->name.toStdString();
    }
}
