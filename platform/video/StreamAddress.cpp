#include "video/StreamAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace video {

// Surrounding spaces are ignored; "0", "65536", "80x" and an empty text all give 0.
quint16 portFromText(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 && value <= 65535 ? quint16(value) : quint16(0);
}

StreamAddress StreamAddress::parse(const QString& address)
{
    StreamAddress result;
    const QString text = address.trimmed();
    if (text.isEmpty()) {
        result.error = QStringLiteral("no address to play");
        return result;
    }
    // schemeEnd must be above 0, so "://x" has no scheme and is looked up as a file name.
    const int schemeEnd = text.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd > 0 ? text.left(schemeEnd).toLower() : QString();
    if (scheme == QLatin1String("mms") || scheme == QLatin1String("tcp")) {
        QString rest = text.mid(schemeEnd + 3);
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            rest.truncate(slash);
        QString host;
        QString portText;
        // A bracketed IPv6 host: "[::1]:9000" gives host "::1" and port text "9000"; unbracketed
        // text splits at its last colon.
        if (rest.startsWith(QLatin1Char('['))) {
            const int close = rest.indexOf(QLatin1Char(']'));
            if (close < 0) {
                result.error = QStringLiteral("malformed address \"%1\"").arg(text);
                return result;
            }
            host = rest.mid(1, close - 1);
            const QString tail = rest.mid(close + 1);
            if (tail.startsWith(QLatin1Char(':')))
                portText = tail.mid(1);
        } else {
            const int colon = rest.lastIndexOf(QLatin1Char(':'));
            host = colon >= 0 ? rest.left(colon) : rest;
            portText = colon >= 0 ? rest.mid(colon + 1) : QString();
        }
        if (host.isEmpty()) {
            result.error = QStringLiteral("address \"%1\" names no host").arg(text);
            return result;
        }
        if (portText.isEmpty()) {
            result.error = QStringLiteral("address \"%1\" names no port").arg(text);
            return result;
        }
        const quint16 port = portFromText(portText);
        if (port == 0) {
            result.error
                = QStringLiteral("port \"%1\" of address \"%2\" is not a port number").arg(portText, text);
            return result;
        }
        result.kind = LiveStream;
        result.host = host;
        result.port = port;
        return result;
    }
    if (!scheme.isEmpty()) {
        const QUrl url(text);
        if (!url.isValid()) {
            result.error = QStringLiteral("malformed address \"%1\"").arg(text);
            return result;
        }
        result.kind = FileOrUri;
        result.uri = url.toString(QUrl::FullyEncoded);
        return result;
    }
    // A relative name is resolved against the current directory, both for the existence test and
    // for the absolute path in the URI.
    const QFileInfo file(text);
    if (!file.exists()) {
        result.error = QStringLiteral("file \"%1\" not found").arg(text);
        return result;
    }
    result.kind = FileOrUri;
    result.uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    return result;
}

} // namespace video
