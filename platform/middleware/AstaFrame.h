#pragma once
// Frames on the wire: a 32-bit big-endian length, then that many bytes: the message kind
// (1 byte), the request id (32-bit big-endian) and the zlib stream of the payload. A small
// payload goes as it is, with the stored bit set in the kind byte: starting a zlib stream
// costs more than the few bytes it saves.
//
// TAstaFrameDecoder collects the bytes of a connection as they arrive, in pieces of any
// size, and hands out whole frames. A length above the connection's limit, or too short to
// hold kind and id, cannot be recovered from: the decoder reports it at once (without
// waiting for the body) and the connection is closed.
#include "middleware/AstaMessage.h"

#include <QByteArray>

namespace asta {
constexpr qsizetype frameLengthSize = 4;
constexpr qsizetype frameHeadSize = 5; // kind + request id, counted in the length
constexpr qsizetype defaultMaxFrameSize = 16 * 1024 * 1024;
constexpr qsizetype defaultMaxPayloadSize = 64 * 1024 * 1024;
// The kind byte's bit for a payload sent uncompressed, and the payload size from which
// payloads are compressed.
constexpr quint8 storedPayloadFlag = 0x80;
constexpr qsizetype compressionThreshold = 512;

// The whole frame of a message, ready to write: the payload compressed from
// compressionThreshold bytes on, stored below it.
QByteArray encodeFrame(const TAstaMessage& message);

// zlib compression of payloads. inflatePayload raises EReadError for a damaged stream,
// trailing bytes after it, or an output above maxSize.
QByteArray deflatePayload(const QByteArray& payload);
QByteArray inflatePayload(const QByteArray& compressed, qsizetype maxSize);
} // namespace asta

struct TAstaRawFrame {
    quint8 Kind = 0; // without the stored bit
    quint32 RequestId = 0;
    bool Stored = false; // Body is the payload itself, not its zlib stream
    QByteArray Body; // the compressed (or stored) payload

    // Inflates and decodes the payload (EReadError when it is damaged or malformed).
    TAstaMessage decode(qsizetype maxPayloadSize = asta::defaultMaxPayloadSize) const;
};

class TAstaFrameDecoder {
public:
    enum Status { NeedMore, FrameReady, Oversized, Undersized };

    explicit TAstaFrameDecoder(qsizetype maxFrameSize = asta::defaultMaxFrameSize)
        : m_maxFrameSize(maxFrameSize)
    {
    }

    void feed(const QByteArray& bytes);
    void feed(const char* data, qsizetype size);
    // Takes the next whole frame into frame when there is one. After Oversized or
    // Undersized the decoder stays in that state.
    Status next(TAstaRawFrame& frame);
    // As next(), but frame.Body refers to the decoder's own bytes instead of a copy: it is
    // valid only until the decoder is fed or asked for a frame again. For a reader that
    // decodes each frame at once.
    Status nextInPlace(TAstaRawFrame& frame);
    // The bytes fed and not taken as frames yet: after next() said NeedMore, those of the
    // frame that is not complete.
    qsizetype buffered() const { return m_buffer.size() - m_pos; }
    qsizetype maxFrameSize() const { return m_maxFrameSize; }
    // The size of the frame that is not complete (its length and what the length counts)
    // once its length has come; 0 before.
    qsizetype unfinishedFrameSize() const;
    // How many frames next() has handed out.
    quint64 framesTaken() const { return m_framesTaken; }

private:
    Status take(TAstaRawFrame& frame, bool copyBody);

    qsizetype m_maxFrameSize;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    quint64 m_framesTaken = 0;
    Status m_failed = NeedMore;
};
