#pragma once
// HttpReplyReader: reads one HTTP/1.x reply as it arrives over a connection: the status
// line and headers, then the body, whether its end is given by Content-Length, by chunks or
// by the connection closing. Also makes the GET request that asks for it.
#include <QByteArray>
#include <QString>

class QUrl;

class HttpReplyReader {
public:
    // "GET path HTTP/1.1" with Host, Accept, User-Agent and Connection: close.
    static QByteArray GetRequest(const QUrl& url, const QByteArray& accept, const QByteArray& userAgent);

    // Takes the next bytes of the connection; false when they cannot be an HTTP reply
    // (error() says why), and nothing more is read then.
    bool feed(const QByteArray& data);
    // The connection closed: a body without a stated length ends here.
    void endOfStream();

    bool headersComplete() const { return m_headers; }
    // The status line as the site sent it ("HTTP/1.0 404 Not Found"), and its code.
    QString statusLine() const { return m_statusLine; }
    int statusCode() const { return m_status; }
    // The stated body length; -1 when the reply states none.
    qint64 contentLength() const { return m_length; }
    // The body bytes read since the last call.
    QByteArray takeBody();
    // The whole reply has arrived.
    bool complete() const { return m_complete; }
    QString error() const { return m_error; }

private:
    bool readHeaders();
    bool readChunks();
    bool fail(const QString& why);

    QByteArray m_buffer;
    QByteArray m_body;
    QString m_statusLine;
    QString m_error;
    int m_status = 0;
    qint64 m_length = -1;
    qint64 m_received = 0;
    qint64 m_chunkLeft = -1; // -1: a chunk's size line comes next
    bool m_chunkEnd = false; // the CRLF after a chunk's data comes next
    bool m_headers = false;
    bool m_chunked = false;
    bool m_complete = false;
};
