#pragma once
// Helpers of the end-to-end tests that run the real programs as processes: free ports,
// a private home for each program, and a process whose output lines the test reads in
// order (the client driver's control channel, the server's start).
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

#include "ServerFolder.h"

namespace e2e {

inline constexpr int waitMs = 30000;

// A free port below the kernel's ephemeral range (free on the address on: on every
// address with QHostAddress::Any): the server is stopped and started again on it, and no
// outgoing connection of another process may take it in between.
inline quint16 freePort(const QHostAddress& on = QHostAddress::LocalHost)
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
        if (probe.listen(on, port))
            return port;
    }
    QTcpServer probe;
    probe.listen(on, 0);
    return probe.serverPort();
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
    void stop() { stopProcess(process); }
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
            QTest::qWait(100); // queries again a little later, not in a tight loop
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

// The office: the real KestrovaHub run from a program folder of its own (copied there,
// its database made by kestrova-initdb), and the clients as kestrova_client_driver
// processes, each with a home of its own. The programs' paths are compiled in.
class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        port = freePort();
        serverFolder = tmp.filePath("server");
        serverBin = serverProgram(serverFolder);
        ASSERT_NO_FATAL_FAILURE(installServer(serverFolder));
        ASSERT_NO_FATAL_FAILURE(writeServerSettings());
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    // Before the server starts: a fixture may write the shared settings file here.
    virtual void writeServerSettings() { }

    void startServer()
    {
        server = std::make_unique<Program>("KestrovaHub");
        server->logTo(tmp.filePath("server.log"));
        server->start(
            serverBin, { QString("Port=%1").arg(port) }, homeEnvironment(tmp.filePath("server-home")));
        ASSERT_TRUE(waitUntilListening(port, waitMs)) << "the server does not listen; its log:\n"
                                                      << server->logTail().toStdString();
    }

    // A client's home, with its per-user settings file when settings is not empty.
    QProcessEnvironment clientEnvironment(const QString& name, const QByteArray& settings)
    {
        const QString home = tmp.filePath(name);
        QDir().mkpath(home + "/data/Velmora");
        if (!settings.isEmpty()) {
            QFile ini(home + "/data/Velmora/Kestrova.ini");
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(settings);
        }
        return homeEnvironment(home);
    }

    // A client driver on the server's port; it has said READY.
    std::unique_ptr<Program> startDriver(const QString& name, const QProcessEnvironment& env)
    {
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
    std::unique_ptr<Program> server;
};

} // namespace e2e
