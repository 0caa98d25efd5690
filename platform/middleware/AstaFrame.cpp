#include "middleware/AstaFrame.h"

#include "errors/Exceptions.h"
#include "middleware/AstaWireWriter.h"

#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace asta {

namespace {
// Deflates payload and appends the zlib stream to out. The output grows with what zlib
// gives, so a payload never costs a second buffer of its own size on top of it.
void deflateInto(QByteArrayView payload, QByteArray& out, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream zs {};
    if (deflateInit(&zs, level) != Z_OK)
        throw EWriteError(QStringLiteral("Compression could not start"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData()));
    zs.avail_in = uInt(payload.size());
    char chunk[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = deflate(&zs, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            deflateEnd(&zs);
            throw EWriteError(QStringLiteral("Compression failed (zlib error %1)").arg(rc));
        }
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
    }
    deflateEnd(&zs);
}
} // namespace

QByteArray deflatePayload(const QByteArray& payload)
{
    QByteArray out;
    deflateInto(payload, out);
    return out;
}

QByteArray inflatePayload(const QByteArray& compressed, qsizetype maxSize)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        throw EReadError(QStringLiteral("Decompression could not start"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    zs.avail_in = uInt(compressed.size());
    QByteArray out;
    int rc = Z_OK;
    char chunk[65536];
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw EReadError(QStringLiteral("Damaged compressed data (zlib error %1)").arg(rc));
        }
        const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
        if (out.size() + produced > maxSize) {
            inflateEnd(&zs);
            throw EReadError(QStringLiteral("Message larger than %1 bytes").arg(maxSize));
        }
        out.append(chunk, produced);
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            // The stream ends before its end marker.
            inflateEnd(&zs);
            throw EReadError(QStringLiteral("Truncated compressed data"));
        }
    }
    const bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (trailing)
        throw EReadError(QStringLiteral("Bytes after the compressed data"));
    return out;
}

namespace {
// The head of a frame, with room for a body of bodySize bytes behind it.
QByteArray frameHead(quint8 kind, quint32 requestId, qsizetype bodySize)
{
    QByteArray frame;
    frame.reserve(frameLengthSize + frameHeadSize + bodySize);
    frame.resize(frameLengthSize + frameHeadSize);
    char* p = frame.data();
    qToBigEndian(quint32(0), p);
    p[4] = char(kind);
    qToBigEndian(requestId, p + 5);
    return frame;
}

void setFrameLength(QByteArray& frame)
{
    qToBigEndian(quint32(frame.size() - frameLengthSize), frame.data());
}
} // namespace

namespace {
// Whether a large payload is worth compressing: three windows of it (start, middle, end)
// are compressed quickly on their own, and must shrink by 3 % at least. Random data and
// data compressed already cost zlib about as much time as text does (some 30 MB a second)
// and save nothing. A large payload that is worth it is compressed at zlib's fastest
// level: three times as fast as the default on text, for a few per cent more bytes.
constexpr qsizetype sampledFrom = 1024 * 1024;
constexpr qsizetype sampleWindow = 64 * 1024;

bool compresses(QByteArrayView payload)
{
    if (payload.size() < sampledFrom)
        return true;
    const qsizetype starts[] = { 0, payload.size() / 2, payload.size() - sampleWindow };
    uLong in = 0;
    uLong out = 0;
    QByteArray chunk(qsizetype(compressBound(uLong(sampleWindow))), Qt::Uninitialized);
    for (qsizetype start : starts) {
        uLongf size = uLongf(chunk.size());
        if (compress2(reinterpret_cast<Bytef*>(chunk.data()), &size,
                reinterpret_cast<const Bytef*>(payload.constData() + start), uLong(sampleWindow),
                Z_BEST_SPEED)
            != Z_OK)
            return true;
        in += uLong(sampleWindow);
        out += size;
    }
    return out < in - in / 33;
}
} // namespace

QByteArray encodeFrame(const TAstaMessage& message)
{
    const qsizetype headSize = frameLengthSize + frameHeadSize;
    const bool encoded = message.Kind == TAstaMessageKind::ResultSet && !message.Result.Encoded.isEmpty();
    // The payload is written behind room for the head: a payload that goes as it is then
    // is the frame already, without a buffer and a copy of its own. A result encoded
    // before is taken as it is, so compressing it copies nothing.
    QByteArray written;
    if (!encoded) {
        TAstaWireWriter w;
        // Room for a statement's texts as UTF-8 at most; others grow as they need.
        w.reserve(headSize + 64 + 3 * (message.DataBase.size() + message.SQL.size()));
        w.raw(QByteArrayView("\0\0\0\0\0\0\0\0\0", headSize));
        message.encodePayload(w);
        written = w.take();
    }
    const QByteArrayView payload
        = encoded ? QByteArrayView(message.Result.Encoded) : QByteArrayView(written).sliced(headSize);
    const bool stored = payload.size() < compressionThreshold || !compresses(payload);
    if (stored && !encoded) {
        char* p = written.data();
        p[4] = char(quint8(message.Kind) | storedPayloadFlag);
        qToBigEndian(message.RequestId, p + 5);
        setFrameLength(written);
        return written;
    }
    // A stored payload fills the frame's room exactly; a compressed one grows it as zlib
    // gives its output.
    QByteArray frame = frameHead(quint8(message.Kind) | (stored ? storedPayloadFlag : 0), message.RequestId,
        stored ? payload.size() : 0);
    if (stored)
        frame.append(payload);
    else
        deflateInto(payload, frame, payload.size() < sampledFrom ? Z_DEFAULT_COMPRESSION : Z_BEST_SPEED);
    setFrameLength(frame);
    return frame;
}

} // namespace asta

TAstaMessage TAstaRawFrame::decode(qsizetype maxPayloadSize) const
{
    if (!TAstaMessage::isKnownKind(Kind))
        throw EReadError(QStringLiteral("Unknown message kind %1").arg(Kind));
    if (Stored) {
        if (Body.size() > maxPayloadSize)
            throw EReadError(QStringLiteral("Message larger than %1 bytes").arg(maxPayloadSize));
        return TAstaMessage::decodePayload(Kind, RequestId, Body);
    }
    return TAstaMessage::decodePayload(Kind, RequestId, asta::inflatePayload(Body, maxPayloadSize));
}

void TAstaFrameDecoder::feed(const QByteArray& bytes)
{
    feed(bytes.constData(), bytes.size());
}

namespace {
// The most room a decoder keeps for the bytes of a connection between its frames.
constexpr qsizetype keptBufferCapacity = 64 * 1024;
} // namespace

void TAstaFrameDecoder::feed(const char* data, qsizetype size)
{
    if (m_failed != NeedMore)
        return;
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        // All was taken: the room stays for the next bytes, unless a large frame made it large.
        if (m_buffer.capacity() > keptBufferCapacity)
            m_buffer.clear();
        else
            m_buffer.resize(0);
        m_pos = 0;
    } else if (m_pos > 65536 && m_pos > m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, size);
}

qsizetype TAstaFrameDecoder::unfinishedFrameSize() const
{
    if (m_failed != NeedMore || buffered() < asta::frameLengthSize)
        return 0;
    return asta::frameLengthSize + qsizetype(qFromBigEndian<quint32>(m_buffer.constData() + m_pos));
}

TAstaFrameDecoder::Status TAstaFrameDecoder::next(TAstaRawFrame& frame)
{
    return take(frame, true);
}

TAstaFrameDecoder::Status TAstaFrameDecoder::nextInPlace(TAstaRawFrame& frame)
{
    return take(frame, false);
}

TAstaFrameDecoder::Status TAstaFrameDecoder::take(TAstaRawFrame& frame, bool copyBody)
{
    if (m_failed != NeedMore)
        return m_failed;
    // The room of a large frame is not kept while the connection waits for its next bytes
    // (a frame handed out in place kept it until now).
    if (m_pos > 0 && m_pos == m_buffer.size() && m_buffer.capacity() > keptBufferCapacity) {
        m_buffer = QByteArray();
        m_pos = 0;
    }
    if (buffered() < asta::frameLengthSize)
        return NeedMore;
    const char* p = m_buffer.constData() + m_pos;
    const quint32 length = qFromBigEndian<quint32>(p);
    if (qint64(length) > qint64(m_maxFrameSize))
        return m_failed = Oversized;
    if (qsizetype(length) < asta::frameHeadSize)
        return m_failed = Undersized;
    if (buffered() < asta::frameLengthSize + qsizetype(length))
        return NeedMore;
    frame.Kind = quint8(p[4]) & quint8(~asta::storedPayloadFlag);
    frame.Stored = (quint8(p[4]) & asta::storedPayloadFlag) != 0;
    frame.RequestId = qFromBigEndian<quint32>(p + 5);
    const char* body = p + asta::frameLengthSize + asta::frameHeadSize;
    const qsizetype bodySize = qsizetype(length) - asta::frameHeadSize;
    frame.Body = copyBody ? QByteArray(body, bodySize) : QByteArray::fromRawData(body, bodySize);
    m_pos += asta::frameLengthSize + qsizetype(length);
    ++m_framesTaken;
    if (copyBody && m_pos == m_buffer.size() && m_buffer.capacity() > keptBufferCapacity) {
        m_buffer = QByteArray();
        m_pos = 0;
    }
    return FrameReady;
}
