#include "instance/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>

#include "instance/InstanceLogging.h"

namespace {
// Lock names are file names: the Windows namespace separator becomes '-'.
QString fileName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));
    return n;
}
} // namespace

SingleInstance::SingleInstance(const QString& mutexName, const QString& messageName)
    : m_mutexName(mutexName)
    , m_messageName(messageName)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::sessionFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    return QDir::cleanPath(QDir::tempPath());
}

QString SingleInstance::sessionLockPath() const
{
    return sessionFolder() + QLatin1Char('/') + fileName(m_mutexName) + QStringLiteral(".lock");
}

QString SingleInstance::globalLockPath() const
{
    return QStringLiteral("/tmp/") + fileName(QStringLiteral("Global\\") + m_mutexName)
        + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return sessionFolder() + QLatin1Char('/') + fileName(m_messageName);
}

bool SingleInstance::acquire()
{
    m_sessionLock = std::make_unique<QLockFile>(sessionLockPath());
    // Only a lock whose process has died is stale; a live holder keeps it however old.
    m_sessionLock->setStaleLockTime(0);
    if (!m_sessionLock->tryLock(0)) {
        if (m_sessionLock->error() == QLockFile::LockFailedError) {
            qCInfo(lcInstance) << "already running:" << m_mutexName;
            m_sessionLock.reset();
            poke();
            return false;
        }
        // A lock that cannot be written at all says nothing about another instance:
        // start rather than refuse.
        qCWarning(lcInstance) << "cannot create" << sessionLockPath() << "error" << m_sessionLock->error();
    }
    // The machine-wide lock is held for other users' sake; nothing depends on getting it.
    m_globalLock = std::make_unique<QLockFile>(globalLockPath());
    m_globalLock->setStaleLockTime(0);
    if (!m_globalLock->tryLock(0))
        qCDebug(lcInstance) << "machine-wide lock not held:" << globalLockPath();
    return true;
}

void SingleInstance::poke() const
{
    // The counterpart of broadcasting the registered message: one short message to the
    // running instance, waited for briefly (a sending call), then the second start ends.
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(500))
        return;
    socket.write(m_messageName.toUtf8() + '\n');
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
}

void SingleInstance::listen()
{
    if (m_server)
        return;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the session lock, so a socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        qCWarning(lcInstance) << "cannot listen on" << socketPath() << m_server->errorString();
        return;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // The running instance ignores the poke: its windows stay as they are.
            ++m_pokes;
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
        }
    });
}
