// TAstaServerSocket: the middleware's command-line switches.
#include "middleware/AstaServerSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "middleware/MiddlewareLogging.h"

using namespace asta;

void TAstaServerSocket::ParseCommandLine()
{
    // The first argument is the program name, so "server Port=9100" is read as just ["Port=9100"].
    ParseCommandLine(QCoreApplication::arguments().mid(1));
}

std::optional<int> TAstaServerSocket::SwitchNumber(const QStringList& parameters, const QString& Name)
{
    for (const QString& p : parameters) {
        // Matching is by substring, so "MyPort=5" also counts as Port; the first matching
        // parameter decides, and later ones are not consulted.
        if (!p.contains(Name + u'=', Qt::CaseInsensitive))
            continue;
        bool ok = false;
        // The number is taken after the parameter's first '=', so for "Port= 9100 " trimming
        // yields 9100.
        const int n = p.mid(p.indexOf(u'=') + 1).trimmed().toInt(&ok);
        if (ok)
            return n;
        qCWarning(lcAstaServer) << "ignoring switch without a number:" << p;
        return std::nullopt;
    }
    return std::nullopt;
}

void TAstaServerSocket::ParseCommandLine(const QStringList& parameters)
{
    const auto has = [&](const QString& name) {
        for (const QString& p : parameters) {
            if (p.contains(name, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    const auto number = [&](const QString& name) { return SwitchNumber(parameters, name); };

    // An out-of-range value such as Port=70000 leaves m_port as it was; Port=0 is accepted and
    // lets the listener pick a port.
    if (const auto port = number(QStringLiteral("Port")); port && *port >= 0 && *port <= 65535)
        m_port = quint16(*port);
    // These switches only ever turn a flag on, so a flag already set in code stays set when the
    // switch is absent.
    NoDesignTime = NoDesignTime || has(QStringLiteral("NoDesignTime"));
    NoLog = NoLog || has(QStringLiteral("NoLog"));
    Http = Http || has(QStringLiteral("http"));
    Isapi = Isapi || has(QStringLiteral("isapi"));
    if (has(QStringLiteral("Compression")))
        Compression = true;
    // Negative numbers are ignored, while SessionLimit=0 means any number of persistent sessions.
    if (const auto n = number(QStringLiteral("SessionLimit")); n && *n >= 0)
        SessionLimit = *n;
    if (const auto n = number(QStringLiteral("MaxLongStatements")); n && *n >= 0)
        MaxLongStatements = *n;
    if (const auto n = number(QStringLiteral("StatementSlice")); n && *n >= 0)
        StatementSlice = *n;
    // PersistentSessions wins over Sessions=, which wins over SingleSession; with none present the
    // model is left as it was.
    if (has(QStringLiteral("PersistentSessions"))) {
        setSessionModel(smPersistentSessions);
    } else if (const auto n = number(QStringLiteral("Sessions")); n && *n > 0) {
        // Sessions=1000 gives 256 pooled sessions, while Sessions=0 falls through to the
        // SingleSession check.
        setSessionModel(smPooledSessions, qMin(*n, 256));
    } else if (has(QStringLiteral("SingleSession"))) {
        setSessionModel(smSingleSession);
    }
    if (Http || Isapi)
        qCWarning(lcAstaServer) << "HTTP tunnelling is not offered; clients connect over TCP";
}
