// End to end: the real KestrovaHub and two real clients, each its own process, on
// loopback. The clients run as kestrova_client_driver (the client's own program block
// with a control channel), so the test fills their dialogs and answers their boxes.
#include "E2eHarness.h"

#include <QTcpSocket>
#include <memory>

namespace {

// The what-is-my-address page: /a and /b report different addresses.
class AddressPage : public QTcpServer {
public:
    AddressPage()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray request = s->readAll();
                    const QByteArray address = request.startsWith("GET /a") ? "192.0.2.1" : "192.0.2.2";
                    const QByteArray body = "<html><body>Current IP Address: " + address + "</body></html>";
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url(const char* path) const
    {
        return QString("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path);
    }
};

class ClientEndToEnd : public e2e::OfficeTest {
protected:
    std::unique_ptr<e2e::Program> startClient(const QString& name, const char* page, bool tips)
    {
        QProcessEnvironment env = clientEnvironment(name, tips ? "" : "[Options]\r\nShowTips=0\r\n");
        env.insert("KESTROVA_ADDRESS_PAGE_URL", addressPage.url(page));
        return startDriver(name, env);
    }

    AddressPage addressPage;
};

} // namespace

TEST_F(ClientEndToEnd, TwoMembersLogInAskEachOtherAndSurviveAServerRestart)
{
    // Member A: the tip of the day, then a wrong password before the right one.
    auto a = startClient("client-a", "a", true);
    a->expect("DIALOG TipOfTheDayForm");
    a->send("CLICK OKBtn");
    a->expect("DIALOG frmLogin");
    a->send("SET LoginID Administrator");
    a->send("SET edtPassword wrong");
    a->send("CLICK OKBtn");
    EXPECT_EQ(a->expectBox(), "Password incorrect.");
    a->send("ANSWER 1");
    a->send("SET edtPassword tulip");
    a->send("CLICK OKBtn");
    ASSERT_TRUE(a->waitForRows("SELECT Note FROM Audit WHERE EmployeeID='Administrator'", { "Punched in" }));
    a->send("PANEL 0");
    EXPECT_EQ(a->expect("TEXT "), "TEXT Logged in as - Administrator");

    // Colleagues: bea (Type 5: her camera needs consent) and ted (Type 7, present).
    a->send("EXEC INSERT INTO Employees (EmployeeID,Name,Type,Password,Level) VALUES ('bea','Bea "
            "Jones',5,'pw2','0')");
    a->expect("ROWS ");
    a->send("EXEC INSERT INTO Employees (EmployeeID,Name,Type,Password,Level,LastIn) VALUES "
            "('ted','Ted',7,'x','0','2026-12-12 08:00:00')");
    a->expect("ROWS ");

    auto b = startClient("client-b", "b", false);
    b->logIn("bea", "pw2");
    ASSERT_TRUE(a->waitForRows("SELECT Note FROM Audit WHERE EmployeeID='bea'", { "Punched in" }));

    // Both present with their published addresses; every Audit row carries them.
    const QJsonArray present = a->query("SELECT EmployeeID,IPAddress,LastOut FROM Employees WHERE EmployeeID "
                                        "IN ('Administrator','bea') ORDER BY "
                                        "EmployeeID");
    ASSERT_EQ(present.size(), 2);
    EXPECT_EQ(present.at(0).toArray(), QJsonArray({ "Administrator", "192.0.2.1", QJsonValue() }));
    EXPECT_EQ(present.at(1).toArray(), QJsonArray({ "bea", "192.0.2.2", QJsonValue() }));
    EXPECT_EQ(a->column("SELECT IPAddress FROM Audit ORDER BY IPAddress"),
        QStringList({ "192.0.2.1", "192.0.2.2" }));
    const QString adminName
        = a->column("SELECT Name FROM Employees WHERE EmployeeID='Administrator'").value(0);

    // Each selection list holds the other member and nobody of Type 7.
    b->send("TRIGGER ConnecttoPerson1");
    b->expect("DIALOG frmSelectEmployee");
    b->send("ITEMS cboEmployee");
    EXPECT_EQ(b->expect("ITEMS "),
        "ITEMS " + QJsonDocument(QJsonArray({ adminName })).toJson(QJsonDocument::Compact));
    b->send("CLICK CancelBtn");

    auto ask = [&](const QString& view) {
        a->send("TRIGGER ConnecttoPerson1");
        a->expect("DIALOG frmSelectEmployee");
        a->send("ITEMS cboEmployee");
        EXPECT_EQ(a->expect("ITEMS "), "ITEMS [\"Bea Jones\"]");
        a->send("SET cboEmployee Bea Jones");
        a->send("CLICK rgViewItem" + view);
        a->send("CLICK OKBtn");
    };

    // Consent asked on B and given: A opens the view (audited by A).
    ask("0");
    EXPECT_EQ(b->expectBox(), "Administrator would like to see you, OK?");
    b->send("ANSWER 6");
    ASSERT_TRUE(a->waitForRows(
        "SELECT Note FROM Audit WHERE EmployeeID='Administrator' AND Note LIKE 'bea%'", { "bea accepts 0" }));

    // Asked again and refused: A is told, nothing is audited.
    ask("0");
    EXPECT_EQ(b->expectBox(), "Administrator would like to see you, OK?");
    b->send("ANSWER 7");
    EXPECT_EQ(a->expectBox(), "Sorry, bea does not want to be seen right now.");
    a->send("ANSWER 1");
    EXPECT_EQ(a->column("SELECT Note FROM Audit WHERE Note LIKE 'bea%'"), QStringList({ "bea accepts 0" }));

    // A refusal by rule: bea becomes Type 6, which a member of Type 0 may not contact.
    a->send("EXEC UPDATE Employees SET Type=6 WHERE EmployeeID='bea'");
    a->expect("ROWS ");
    ask("1");
    EXPECT_EQ(a->expectBox(), "Only office holders can contact this employee.");
    a->send("ANSWER 1");
    ASSERT_TRUE(a->waitForRows(
        "SELECT Note FROM Audit WHERE Note LIKE 'bea%' ORDER BY Note", { "bea accepts 0", "bea rejects 1" }));

    // Closing B punches bea out.
    b->send("CLOSE");
    b->expect("EXIT 0");
    EXPECT_TRUE(b->endedCleanly());
    ASSERT_TRUE(a->waitForRows(
        "SELECT Note FROM Audit WHERE EmployeeID='bea' ORDER BY Note", { "Punched in", "Punched out" }));
    EXPECT_FALSE(
        a->query("SELECT LastOut FROM Employees WHERE EmployeeID='bea'").at(0).toArray().at(0).isNull());

    // The server stops: A's reconnect fails and asks; the server returns, A retries and logs in again.
    server->stop();
    EXPECT_TRUE(a->expectBox().startsWith("Design time socket Error 10061"));
    ASSERT_NO_FATAL_FAILURE(startServer());
    a->send("ANSWER 6");
    EXPECT_EQ(a->expectBox(), "Would you like to try a different IP Address?");
    a->send("ANSWER 7");
    a->logIn("Administrator", "tulip");
    ASSERT_TRUE(a->waitForRows(
        "SELECT COUNT(*) FROM Audit WHERE EmployeeID='Administrator' AND Note='Punched in'", { "2" }));

    a->send("CLOSE");
    a->expect("EXIT 0");
    EXPECT_TRUE(a->endedCleanly());
}
