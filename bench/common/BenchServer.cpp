#include "BenchServer.h"

#include "OfficeSchema.h"
#include "db/Session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

bool waitEvents(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

QString BenchServer::employeeId(int n)
{
    return QStringLiteral("E%1").arg(n, 5, 10, QLatin1Char('0'));
}

BenchServer::BenchServer(const QString& serverBin, const QString& initdbBin, int employees)
{
    m_programFolder = m_temp.path() + QStringLiteral("/program/");
    QDir().mkpath(m_programFolder);
    QFile::copy(serverBin, m_programFolder + QStringLiteral("KestrovaHub"));
    QFile(m_programFolder + QStringLiteral("KestrovaHub"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The tool reports what it created: not a figure, so not on our standard output.
    QProcess initdb;
    initdb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    initdb.setStandardOutputFile(QProcess::nullDevice());
    initdb.start(initdbBin, { m_programFolder });
    initdb.waitForFinished(60000);

    db::Session session;
    session.setDatabaseFolder(m_programFolder);
    session.addPassword(OfficeSchema::TablePassword);
    session.open();
    session.startTransaction();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < employees; ++i) {
        session.execute(
            QStringLiteral("INSERT INTO Employees (EmployeeID, Name, Type, Password, Level, IPAddress, "
                           "LastIn) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { employeeId(i), QStringLiteral("Employee %1").arg(i), i % 5, QStringLiteral("pw"),
                QStringLiteral("U"), QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), now });
    }
    session.commit();
}

BenchServer::~BenchServer()
{
    stop();
}

bool BenchServer::start(const QStringList& switches)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "home", "data", "config", "runtime" })
        QDir().mkpath(m_temp.path() + u'/' + QLatin1String(name));
    env.insert(QStringLiteral("HOME"), m_temp.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_temp.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_temp.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_temp.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        m_quiet ? QStringLiteral("*.debug=false;*.info=false;*.warning=false")
                : QStringLiteral("*.debug=false;*.info=false"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(
        m_quiet ? QProcess::nullDevice() : m_temp.path() + QStringLiteral("/server.log"));
    // The server leads a session of its own, as PostgreSQL's postmaster does, so that the
    // scheduler groups it apart from the benchmark's clients on both sides alike. It ends
    // with the benchmark, also when the benchmark is killed.
    m_process.setChildProcessModifier([openFiles = m_openFiles] {
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (openFiles > 0) {
            const rlimit limit { openFiles, openFiles };
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    QStringList command { m_programFolder + QStringLiteral("KestrovaHub"),
        QStringLiteral("Port=%1").arg(m_port) };
    command += switches;
    // For profiling: BENCH_SERVER_WRAPPER="valgrind --tool=callgrind" runs the server under it.
    const QString wrapper = qEnvironmentVariable("BENCH_SERVER_WRAPPER");
    if (!wrapper.isEmpty())
        command = QProcess::splitCommand(wrapper) + command;
    m_process.start(command.first(), command.mid(1));
    if (!m_process.waitForStarted(10000))
        return false;
    return waitEvents(
               [&] {
                   QTcpSocket probe;
                   probe.connectToHost(QHostAddress::LocalHost, m_port);
                   return probe.waitForConnected(200) || m_process.state() != QProcess::Running;
               },
               60000)
        && m_process.state() == QProcess::Running;
}

void BenchServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
