// libFuzzer target for the middleware's decoder. The first input byte picks the path:
// even: the rest is a byte stream from a peer, fed to the frame decoder in pieces (sizes
// taken from the byte itself) and every whole frame is inflated and decoded;
// odd: the rest is an uncompressed payload of the message kind in the second byte, given
// straight to the message decoder (zlib hides most payload bytes from the fuzzer otherwise).
// Decoded messages are encoded again and must decode to the same message; no decoded list
// holds more items than the decoder's limits allow, and a decoded result written again
// row by row with a size limit is either refused (when it is larger) or the same bytes.
#include "middleware/AstaFrame.h"
#include "middleware/AstaMessage.h"
#include "middleware/AstaResultWriter.h"
#include "middleware/AstaWireReader.h"

#include "errors/Exceptions.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype maxFrame = 1 << 20;
constexpr qsizetype maxPayload = 4 << 20;

void checkLimits(const TAstaMessage& message, qsizetype resultLimit)
{
    if (message.Params.Count() > int(TAstaWireReader::MaxParamCount)
        || message.Result.Fields.size() > qsizetype(TAstaWireReader::MaxFieldCount))
        abort();
    if (message.Kind != TAstaMessageKind::ResultSet)
        return;
    const QByteArray whole = message.encodePayload();
    TAstaResultWriter writer(resultLimit);
    try {
        writer.setFields(message.Result.Fields);
        for (const auto& row : message.Result.Rows)
            writer.addRow(row);
    } catch (const EDatabaseError&) {
        if (whole.size() <= resultLimit)
            abort(); // refused although it fits
        return;
    }
    if (whole.size() > resultLimit || writer.take().Encoded != whole)
        abort();
}

void roundTrip(const TAstaMessage& message)
{
    checkLimits(message, 64 + message.RequestId % 4096);
    const QByteArray frameBytes = asta::encodeFrame(message);
    TAstaFrameDecoder decoder(frameBytes.size());
    decoder.feed(frameBytes);
    TAstaRawFrame frame;
    if (decoder.next(frame) != TAstaFrameDecoder::FrameReady)
        abort();
    const TAstaMessage again = frame.decode(maxPayload + 1024);
    if (again.encodePayload() != message.encodePayload())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 mode = data[0];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype restSize = qsizetype(size - 1);
    if (mode % 2 == 1) {
        if (restSize < 1)
            return 0;
        try {
            const TAstaMessage m
                = TAstaMessage::decodePayload(quint8(rest[0]), 7, QByteArray(rest + 1, restSize - 1));
            roundTrip(m);
        } catch (const EReadError&) {
        }
        return 0;
    }
    TAstaFrameDecoder decoder(maxFrame);
    const qsizetype piece = 1 + (mode >> 1);
    for (qsizetype at = 0; at < restSize; at += piece) {
        decoder.feed(rest + at, qMin(piece, restSize - at));
        for (;;) {
            TAstaRawFrame frame;
            const auto status = decoder.next(frame);
            if (status != TAstaFrameDecoder::FrameReady)
                break;
            try {
                roundTrip(frame.decode(maxPayload));
            } catch (const EReadError&) {
            }
        }
    }
    return 0;
}
