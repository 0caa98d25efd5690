/*
 * feed appends incoming bytes to m_buffer and moves through phases: readHeaders until the blank
 * line, then readChunks or a plain copy, bounded by Content-Length, into m_body. takeBody drains
 * m_body. m_error and m_complete stay set once set: after fail, feed always returns false, and
 * after completion further bytes are ignored. endOfStream decides whether a closed connection ends
 * the reply or is an error. GetRequest builds the request bytes and uses none of this state.
 */
#include "HttpReplyReader.h"

#include "Config.h"

#include <QCoreApplication>
#include <QList>
#include <QUrl>

namespace {
// Far more than any site's reply header or chunk size line needs.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
// Limits how long a chunk size line may grow while its CRLF has not arrived.
constexpr qsizetype maxSizeLineBytes = 1024;
} // namespace

QByteArray HttpReplyReader::GetRequest(const QUrl& url, const QByteArray& accept, const QByteArray& userAgent)
{
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // port() is -1 when the URL gives none, so the Host header then carries no port, as it does
    // for 80.
    if (url.port() > 0 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());
    // Connection: close makes the site end the stream, which endOfStream relies on for bodies
    // without a stated length.
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: " + accept
        + "\r\nUser-Agent: " + userAgent + "\r\nConnection: close\r\n\r\n";
}

bool HttpReplyReader::fail(const QString& why)
{
    m_error = why;
    // The buffer is dropped, but body bytes already taken stay in m_body.
    m_buffer.clear();
    return false;
}

bool HttpReplyReader::feed(const QByteArray& data)
{
    if (!m_error.isEmpty())
        return false;
    // Once complete, extra bytes are discarded and the call still reports success.
    if (m_complete)
        return true;
    m_buffer += data;
    if (!m_headers && !readHeaders())
        return false;
    // Headers not all here yet: keep the bytes and wait for more.
    if (!m_headers)
        return true;
    if (m_chunked)
        return readChunks();
    // Copy is capped at the stated length. For example, length 10, 6 received and 8 buffered gives
    // take 4, and the other 4 bytes are dropped by the clear below.
    qsizetype take = m_buffer.size();
    if (m_length >= 0)
        take = qsizetype(qMin<qint64>(take, m_length - m_received));
    m_body += m_buffer.left(take);
    m_received += take;
    m_buffer.clear();
    if (m_length >= 0 && m_received >= m_length)
        m_complete = true;
    return true;
}

bool HttpReplyReader::readHeaders()
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > maxHeaderBytes)
                return fail(Translate(
                    QCoreApplication::translate("HttpReplyReader", "the reply's header is too long.")));
            // Before the header end arrives, the first bytes must be a prefix of "HTTP/". For
            // example, "HT" passes and "<html" fails at once.
            if (!m_buffer.isEmpty() && !QByteArray("HTTP/").startsWith(m_buffer.left(5)))
                return fail(Translate(QCoreApplication::translate(
                    "HttpReplyReader", "the site's answer is not an HTTP reply.")));
            return true;
        }
        // Lines split on '\n' keep their '\r', which the trimmed() calls below remove.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        // Removing the header and its 4 terminator bytes leaves the body, or the next reply after
        // an interim one, at the front.
        m_buffer.remove(0, end + 4);
        const QByteArray statusLine = lines.first().trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        // The code is the second space-separated token. For example, "HTTP/1.1 200 OK" gives 200.
        const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
        if (!statusLine.startsWith("HTTP/") || !ok || status < 100 || status > 999)
            return fail(Translate(
                QCoreApplication::translate("HttpReplyReader", "the site's answer is not an HTTP reply.")));
        // An interim reply ("100 Continue") is followed by the real one.
        if (status < 200)
            continue;
        m_statusLine = QString::fromLatin1(statusLine);
        m_status = status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or one at position 0, have no name and are skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return fail(Translate(
                        QCoreApplication::translate("HttpReplyReader", "the reply states no valid length.")));
                // A repeated Content-Length keeps the last value.
                m_length = length;
            } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                m_chunked = true;
            }
        }
        // Chunked coding overrides any Content-Length, so the body ends only at the zero chunk.
        if (m_chunked)
            m_length = -1;
        m_headers = true;
        // 204, 304 and a zero length mean no body follows, so the reply is complete with the
        // headers.
        if (m_length == 0 || status == 204 || status == 304)
            m_complete = true;
        return true;
    }
}

bool HttpReplyReader::readChunks()
{
    while (!m_complete) {
        // After a chunk's data, its CRLF is awaited; fewer than 2 bytes means wait.
        if (m_chunkEnd) {
            if (m_buffer.size() < 2)
                return true;
            if (!m_buffer.startsWith("\r\n"))
                return fail(Translate(
                    QCoreApplication::translate("HttpReplyReader", "the reply's chunks are malformed.")));
            m_buffer.remove(0, 2);
            m_chunkEnd = false;
            m_chunkLeft = -1;
        }
        if (m_chunkLeft < 0) {
            const qsizetype end = m_buffer.indexOf("\r\n");
            // Waits for the size line's CRLF, and fails if more than 1024 bytes arrive without
            // one.
            if (end < 0)
                return m_buffer.size() > maxSizeLineBytes ? fail(Translate(QCoreApplication::translate(
                           "HttpReplyReader", "the reply's chunks are malformed.")))
                                                          : true;
            bool ok = false;
            // The size is hex before any ';' extension. For example, "1a;x=y" gives 26.
            const qint64 size = m_buffer.left(end).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return fail(Translate(
                    QCoreApplication::translate("HttpReplyReader", "the reply's chunks are malformed.")));
            m_buffer.remove(0, end + 2);
            // The zero-size chunk ends the body, and the clear discards any trailers.
            if (size == 0) {
                // Trailers, if any, are of no interest.
                m_complete = true;
                m_buffer.clear();
                return true;
            }
            m_chunkLeft = size;
        }
        const qsizetype take = qsizetype(qMin<qint64>(m_buffer.size(), m_chunkLeft));
        // Zero means the buffer ran empty in the middle of a chunk, so wait for more.
        if (take == 0)
            return true;
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_received += take;
        m_chunkLeft -= take;
        if (m_chunkLeft == 0)
            m_chunkEnd = true;
    }
    return true;
}

void HttpReplyReader::endOfStream()
{
    if (m_complete || !m_error.isEmpty())
        return;
    // With headers in and neither chunks nor a length, the close itself ends the body.
    if (m_headers && !m_chunked && m_length < 0) {
        m_complete = true;
        return;
    }
    // The message depends on whether the headers had arrived.
    m_error = m_headers
        ? Translate(QCoreApplication::translate(
            "HttpReplyReader", "the connection closed before the whole reply arrived."))
        : Translate(QCoreApplication::translate("HttpReplyReader", "the connection closed without a reply."));
}

QByteArray HttpReplyReader::takeBody()
{
    QByteArray body;
    // The swap leaves m_body empty, so each call returns only the bytes that are new since the
    // last one.
    body.swap(m_body);
    return body;
}
