#include "ServerCore.h"

#include "errors/Exceptions.h"

#include <QLoggingCategory>

#include "ServerLogging.h"

ServerCore::ServerCore(const QStringList& parameters, const QString& programFolder, QObject* parent)
    : QObject(parent)
    , m_parameters(parameters)
    , m_config(Program::Server)
    , m_session(programFolder)
{
    setObjectName(QStringLiteral("ServerCore"));
    m_socket = makeSocket();
    m_requests = std::make_unique<OfficeRequests>(m_socket.get());
    m_requests->setObjectName(QStringLiteral("Requests"));
    m_socket->setHandler(m_requests.get());
}

std::unique_ptr<TAstaServerSocket> ServerCore::makeSocket()
{
    auto socket = std::make_unique<TAstaServerSocket>();
    socket->setObjectName(QStringLiteral("AstaServerSocket1"));
    socket->setPort(9000);
    socket->AstaServerName = QStringLiteral("TSServer");
    return socket;
}

ServerCore::~ServerCore()
{
    // The socket first: its session threads end before the handlers and modules they use.
    m_socket.reset();
    m_requests.reset();
}

std::optional<QString> ServerCore::PathParameter(const QStringList& parameters)
{
    bool any = false;
    for (const QString& p : parameters)
        any = any || p.contains(QStringLiteral("Path"), Qt::CaseInsensitive);
    if (!any)
        return std::nullopt;
    for (const QString& p : parameters) {
        if (p.contains(QStringLiteral("Path="), Qt::CaseInsensitive))
            return p.mid(p.indexOf(u'=') + 1);
    }
    return QString();
}

bool ServerCore::start()
{
    bool served = true;
    try {
        serve();
    } catch (...) {
        served = false;
        if (m_failureHandler) {
            m_failureHandler();
        } else {
            try {
                throw;
            } catch (const std::exception& e) {
                qCWarning(lcServerForm).noquote() << "start-up stopped:" << exceptionMessage(e);
            } catch (...) {
                qCWarning(lcServerForm) << "start-up stopped";
            }
        }
    }
    // The settings are read even after a failure: the office database module and the
    // menus read them.
    loadSettings();
    if (!served)
        return false;
    checkSecurityFile();
    emit started();
    return true;
}

void ServerCore::serve()
{
    TDatabase& database = *m_session.AstaDB;
    database.Close();
    if (const auto folder = PathParameter(m_parameters))
        database.setDirectory(*folder);
    database.Open();
    m_requests->setSession(&m_session);
    // The session module serves the single-session model's requests: the request handlers
    // choose it themselves (SupplyDataset). The middleware lists no data modules.
    emit databaseOpened();
    m_socket->ParseCommandLine(m_parameters);
    m_requests->ParseCommandLine(m_parameters);
    m_socket->setActive(true);
    emit listening(m_socket->ListeningPort());
    m_socket->DataBaseName = QStringLiteral("DBISAM");
    m_requests->FillDBMSInfo(m_socket->AstaServerName, m_socket->DataBaseName);
    m_requests->FillTableList();
    m_socket->PrepareSessions();
    emit sessionsPrepared();
}

void ServerCore::loadSettings()
{
    if (m_settingsLoaded)
        return;
    m_settingsLoaded = true;
    const Outcome loaded = m_config.LoadFiles();
    // The shared settings (1700) are answered from the settings once they are read.
    m_requests->setConfig(&m_config);
    tell({ loaded });
}

void ServerCore::checkSecurityFile()
{
    tell(CheckSecurityFile(m_config.ServerSettingsFolder));
    tell(LoadSecurity(m_secure, m_config.ServerSettingsFolder));
    m_securityLoaded = true;
}

void ServerCore::stop()
{
    // Closes the port, the clients' connections and the session threads.
    m_socket->setActive(false);
}

void ServerCore::tell(const Outcomes& outcomes)
{
    for (const Outcome& outcome : outcomes) {
        if (!outcome.text.isEmpty())
            qCInfo(lcServerForm).noquote() << outcome.text;
        emit told(outcome);
    }
}
