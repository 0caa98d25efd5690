// End to end: the real KestrovaHub and two real clients, each its own process, on
// loopback. The clients run as kestrova_client_driver (the client's own program block
// with a control channel), so the test fills their dialogs and answers their boxes.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int waitMs = 30000;

// A free port below the kernel's ephemeral range: the server is stopped and started again
// on it, and no outgoing connection of another process may take it in between.
quint16 freePort()
{
    int low = 32768;
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll())
                  .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)
                  .value(0)
                  .toInt();
    if (low <= 20000)
        low = 32768;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 port = quint16(20000 + QRandomGenerator::global()->bounded(low - 20000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QProcessEnvironment homeEnvironment(const QString& home)
{
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(
        home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// A process whose stdout lines the test reads in order.
class Program {
public:
    explicit Program(QString name)
        : m_name(std::move(name))
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            m_pending += process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                lines.append(QString::fromUtf8(m_pending.left(end)));
                m_pending.remove(0, end + 1);
            }
        });
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    // The process's log (stderr) goes to file, shown when a step fails.
    void logTo(const QString& file)
    {
        m_log = file;
        process.setStandardErrorFile(file, QIODevice::Append);
    }
    QString logTail() const
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        return lines.mid(qMax(0, int(lines.size()) - 15)).join("\n");
    }
    ~Program() { stop(); }

    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.start(program, args);
        ASSERT_TRUE(process.waitForStarted(10000)) << m_name.toStdString();
    }
    // Ends the process (by its own PID, through QProcess): a polite SIGTERM, then SIGKILL.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The process ended by itself with exit code 0.
    bool endedCleanly()
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)
            && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    void send(const QString& command) { process.write(command.toUtf8() + '\n'); }

    // The next line that starts with prefix (earlier lines are passed over); empty on time-out.
    QString expect(const QString& prefix, int timeoutMs = waitMs)
    {
        QString found;
        if (m_stuck) // one step timed out already: the rest fails at once
            return found;
        const bool ok = QTest::qWaitFor(
            [&] {
                while (m_next < lines.size()) {
                    const QString line = lines.at(m_next++);
                    if (line.startsWith("CRASH"))
                        ADD_FAILURE() << m_name.toStdString() << ": " << line.toStdString();
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        m_stuck = !ok;
        EXPECT_TRUE(ok) << m_name.toStdString() << " never said " << prefix.toStdString() << "; last lines: "
                        << lines.mid(qMax(0, int(lines.size()) - 5)).join(" | ").toStdString()
                        << "\nits log:\n"
                        << logTail().toStdString();
        return found;
    }
    // The next box: its text.
    QString expectBox()
    {
        const QString line = expect("BOX ");
        return QJsonDocument::fromJson(line.mid(4).toUtf8()).object().value("text").toString();
    }
    QJsonArray query(const QString& sql)
    {
        send("QUERY " + sql);
        const QString line = expect("ROWS ");
        return QJsonDocument::fromJson(line.mid(5).toUtf8()).array();
    }
    // The first column of a query's rows.
    QStringList column(const QString& sql)
    {
        QStringList out;
        for (const QJsonValue& row : query(sql))
            out.append(row.toArray().at(0).toString());
        return out;
    }
    bool waitForRows(const QString& sql, const QStringList& expected)
    {
        QStringList got;
        for (int i = 0; i < 100; ++i) {
            got = column(sql);
            if (got == expected)
                return true;
            QTest::qWait(100);
        }
        ADD_FAILURE() << sql.toStdString() << " gave " << got.join("|").toStdString();
        return false;
    }
    void logIn(const QString& id, const QString& password)
    {
        expect("DIALOG frmLogin");
        send("SET LoginID " + id);
        send("SET edtPassword " + password);
        send("CLICK OKBtn");
    }

    QProcess process;
    QStringList lines;

private:
    QString m_name;
    QString m_log;
    QByteArray m_pending;
    qsizetype m_next = 0;
    bool m_stuck = false;
};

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

class ClientEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        port = freePort();
        // The server runs from a program folder of its own, where its database lives.
        serverFolder = tmp.filePath("server");
        QDir().mkpath(serverFolder);
        serverBin = serverFolder + "/KestrovaHub";
        ASSERT_TRUE(QFile::copy(KESTROVA_SERVER_BIN, serverBin));
        QFile::setPermissions(serverBin, QFile::permissions(KESTROVA_SERVER_BIN));
        ASSERT_EQ(QProcess::execute(KESTROVA_INITDB_BIN, { serverFolder }), 0);
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    void startServer()
    {
        server = std::make_unique<Program>("KestrovaHub");
        server->logTo(tmp.filePath("server.log"));
        server->start(
            serverBin, { QString("Port=%1").arg(port) }, homeEnvironment(tmp.filePath("server-home")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200);
            },
            waitMs))
            << "the server does not listen; its log:\n"
            << server->logTail().toStdString();
    }

    std::unique_ptr<Program> startClient(const QString& name, const char* page, bool tips)
    {
        const QString home = tmp.filePath(name);
        QDir().mkpath(home + "/data/Velmora");
        if (!tips) {
            QFile ini(home + "/data/Velmora/Kestrova.ini");
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Options]\r\nShowTips=0\r\n");
        }
        QProcessEnvironment env = homeEnvironment(home);
        env.insert("KESTROVA_ADDRESS_PAGE_URL", addressPage.url(page));
        auto client = std::make_unique<Program>(name);
        client->logTo(tmp.filePath(name + ".log"));
        client->start(KESTROVA_CLIENT_DRIVER_BIN, { QString("Port=%1").arg(port) }, env);
        client->expect("READY");
        return client;
    }

    QTemporaryDir tmp;
    quint16 port = 0;
    QString serverFolder;
    QString serverBin;
    AddressPage addressPage;
    std::unique_ptr<Program> server;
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
