#include "VelmoraNet.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

bool GetHostNameAndIP(QString& HostName, QString& Address)
{
    HostName.clear();
    Address.clear();
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return false;
    // The name's own addresses first, as the resolver gives them. Debian maps the host
    // name to 127.0.1.1, which colleagues cannot reach: loopback addresses count only when
    // the machine has no other IPv4 address.
    const QHostInfo info = QHostInfo::fromName(name);
    QList<QHostAddress> candidates;
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            candidates.append(a);
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            candidates.append(a);
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            candidates.append(a);
    if (!candidates.isEmpty()) {
        HostName = name;
        Address = candidates.first().toString();
        return true;
    }
    return false;
}

QString GivenLocalAddress()
{
    return qEnvironmentVariable("KESTROVA_LOCAL_ADDRESS").trimmed();
}

QString GetLocalIPAddress()
{
    const QString given = GivenLocalAddress();
    if (!given.isEmpty())
        return given;
    QString host;
    QString address;
    GetHostNameAndIP(host, address);
    return address;
}

bool IsValidHostText(const QString& S)
{
    if (!S.contains(u'.'))
        return false;
    const QString lower = S.toLower();
    for (const QChar c : lower) {
        const bool ok = c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
        if (!ok)
            return false;
    }
    return true;
}

QString AddressFromPage(const QString& Page)
{
    static const QString marker = QStringLiteral("Address:");
    const qsizetype at = Page.indexOf(marker);
    if (at < 0)
        return QString(); // a page without the marker reports nothing
    const qsizetype start = at + marker.size() + 1;
    if (start > Page.size())
        return QString();
    const qsizetype end = Page.indexOf(u'<', start);
    if (end < 0)
        return QString();
    return Page.mid(start, end - start);
}
