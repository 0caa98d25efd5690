/*
 * Builds a throwaway PostgreSQL cluster in a temporary folder, starts it with pg_ctl on a free
 * loopback port, and creates and fills the employees table over libpq. run() executes every server
 * tool and adds runuser in front when the process is root. conninfo() and postmasterPid() are only
 * meaningful after start() succeeded. After the first call, stop() and the destructor do nothing
 * more.
 */
#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <cstdio>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace {
// Tools are looked up only under this fixed path, and start() fails early when initdb is missing
// there.
const QString PgBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
}

PgServer::PgServer() = default;

PgServer::~PgServer()
{
    stop();
}

bool PgServer::run(const QStringList& command)
{
    QStringList full = command;
    // PostgreSQL refuses to run as root: run it as the postgres user then.
    if (geteuid() == 0)
        full = QStringList {
            QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")
        } + full;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(full.first(), full.mid(1));
    // A timeout, a crash or a nonzero exit all count as failure, and the merged output is printed
    // to explain it.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(
            stderr, "request_bench: %s failed: %s\n", qPrintable(full.join(u' ')), p.readAll().constData());
        return false;
    }
    return true;
}

bool PgServer::start(int employees)
{
    if (!QFile::exists(PgBin + QStringLiteral("initdb"))) {
        std::fprintf(stderr, "request_bench: PostgreSQL 15 is not installed\n");
        return false;
    }
    m_dataDir = m_temp.path() + QStringLiteral("/data");
    // As root, the temporary folder is handed to the user postgres, who runs initdb and must
    // create the data folder inside it.
    if (geteuid() == 0) {
        if (const passwd* pw = getpwnam("postgres")) {
            if (chown(QFile::encodeName(m_temp.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
                return false;
        }
    }
    {
        // Binding port 0 lets the kernel pick a free loopback port; the listener closes at the end
        // of the block so that the server can bind that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    // Trust authentication lets every client connect without a password; --no-sync skips initdb's
    // final flush to disk.
    if (!run({ PgBin + QStringLiteral("initdb"), QStringLiteral("-D"), m_dataDir, QStringLiteral("-A"),
            QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("postgres"),
            QStringLiteral("--no-sync") }))
        return false;
    // -k puts the unix socket in the temporary folder; max_connections=200 leaves room above the
    // largest client count.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=200")
                                .arg(m_port)
                                .arg(m_temp.path());
    if (!run({ PgBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_dataDir, QStringLiteral("-o"),
            options, QStringLiteral("-l"), m_temp.path() + QStringLiteral("/pg.log"), QStringLiteral("-w"),
            QStringLiteral("start") }))
        return false;
    // Set before the table is filled, so that stop() still shuts the server down when filling
    // fails.
    m_running = true;

    PGconn* conn = PQconnectdb(conninfo().toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    // The null entry marks the place of the generated INSERT, between CREATE and ANALYZE.
    const char* statements[] = {
        "CREATE TABLE employees (employeeid varchar(15) PRIMARY KEY, name varchar(25) NOT NULL, type integer "
        "NOT "
        "NULL, password varchar(10), level varchar(1), ipaddress varchar(15), lastin timestamp, lastout "
        "timestamp)",
        nullptr,
        "ANALYZE employees",
    };
    // arg() replaces only %1, so the doubled signs survive and are then turned into %, the SQL
    // modulo. With 10000 employees the series runs from 0 to 9999, giving IDs E00000 to E09999; i
    // = 251 gets 10.0.1.1.
    const QByteArray fill = QStringLiteral(
        "INSERT INTO employees SELECT 'E' || lpad(i::text, 5, '0'), 'Employee ' || i, i %% 5, 'pw', "
        "'U', '10.0.' || (i / 250) || '.' || (i %% 250), now(), NULL FROM generate_series(0, %1) i")
                                .arg(employees - 1)
                                .replace(QStringLiteral("%%"), QStringLiteral("%"))
                                .toUtf8();
    // A statement runs only while the connection and all earlier statements succeeded; the first
    // failure prints libpq's error and ends the loop.
    for (const char* sql : statements) {
        if (!ok)
            break;
        PGresult* r = PQexec(conn, sql ? sql : fill.constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            std::fprintf(stderr, "request_bench: %s\n", PQerrorMessage(conn));
        PQclear(r);
    }
    PQfinish(conn);
    return ok;
}

void PgServer::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Fast mode ends open sessions instead of waiting for their clients to disconnect.
    run({ PgBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"),
        QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop") });
}

QString PgServer::conninfo() const
{
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=postgres").arg(m_port);
}

pid_t PgServer::postmasterPid() const
{
    if (!m_running)
        return 0;
    // The first line of postmaster.pid holds the postmaster's PID; an unreadable file gives 0.
    QFile file(m_dataDir + QStringLiteral("/postmaster.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(file.readLine().trimmed().toInt());
}
