// The wire format on its own: every message kind survives encoding, frames come out whole
// whatever pieces the bytes arrive in, limits hold before a body is read, and parameter
// values convert as the handlers expect.
#include "MiddlewareFixture.h"
#include "middleware/AstaWireReader.h"
#include "middleware/AstaWireWriter.h"

using namespace mwtest;

namespace {

// Gives one parameter of each field type, with values at their edges: an integer outside the
// 32-bit range, a time with milliseconds, a blob holding NUL bytes and a null memo.
TAstaParamList allTypes()
{
    TAstaParamList p;
    p.Add("S", asta::ftString, QString("grüße 'q'"));
    p.Add("I", asta::ftInteger, qint64(-5000000000));
    p.Add("F", asta::ftFloat, 2.25);
    p.Add("B", asta::ftBoolean, false);
    p.Add("D", asta::ftDate, QDate(1899, 12, 30));
    p.Add("T", asta::ftTime, QTime(23, 59, 59, 999));
    p.Add("DT", asta::ftDateTime, QDateTime(QDate(2026, 12, 12), QTime(14, 0)));
    p.Add("BL", asta::ftBlob, QByteArray("\0\1\2", 3));
    p.Add("N", asta::ftMemo, QVariant());
    // The ninth parameter, "N", is made an output so the parameter's direction is checked as well
    // as its value.
    p[8].ParamType = asta::ptOutput;
    return p;
}

} // namespace

TEST(MiddlewareCodec, EveryMessageKindSurvivesAFrame)
{
    // Every field is filled for every kind, so whichever fields a kind encodes are covered.
    for (quint8 kind = 1; kind <= astaLastMessageKind; ++kind) {
        SCOPED_TRACE(int(kind));
        TAstaMessage m;
        m.Kind = TAstaMessageKind(kind);
        // Request ids near the top of the 32-bit range, e.g. 0xFFFFFFF1 for kind 1, so the high
        // bits must survive.
        m.RequestId = 0xFFFFFFF0u + kind;
        m.UserName = "u";
        m.Password = "p";
        m.AppName = "a";
        m.DataBase = "db";
        m.SQL = "SELECT 1";
        m.Options = asta::soPackets;
        m.Params = allTypes();
        m.Result = employees();
        m.Flag = true;
        m.Text = "text";
        m.Code = -1900;
        m.TableName = "T";
        m.FieldName = "F";
        m.Where = "W";
        // 70000 bytes is more than 65535, so a blob length that only held 16 bits would fail here.
        m.Blob = QByteArray(70000, 'b');
        const QByteArray bytes = asta::encodeFrame(m);
        TAstaFrameDecoder decoder;
        decoder.feed(bytes);
        TAstaRawFrame frame;
        ASSERT_EQ(decoder.next(frame), TAstaFrameDecoder::FrameReady);
        const TAstaMessage back = frame.decode();
        EXPECT_EQ(back.Kind, m.Kind);
        EXPECT_EQ(back.RequestId, m.RequestId);
        // The payloads are compared as bytes because each kind decides in encodePayload which
        // fields it carries.
        EXPECT_EQ(back.encodePayload(), m.encodePayload());
        // A second next after the only frame must report NeedMore, so the decoder consumed exactly
        // one frame.
        EXPECT_EQ(decoder.next(frame), TAstaFrameDecoder::NeedMore);
    }
    // Equal payload bytes alone would not show that the decoded values equal the originals, so
    // Params and Result are also compared as values, decoded without framing.
    TAstaMessage m;
    m.Kind = TAstaMessageKind::ExecSQL;
    m.Params = allTypes();
    const TAstaMessage back = TAstaMessage::decodePayload(quint8(m.Kind), 1, m.encodePayload());
    EXPECT_EQ(back.Params, m.Params);
    m.Kind = TAstaMessageKind::ResultSet;
    m.Result = employees();
    EXPECT_EQ(TAstaMessage::decodePayload(quint8(m.Kind), 1, m.encodePayload()).Result, employees());
}

TEST(MiddlewareCodec, FramesComeOutWholeWhateverThePieces)
{
    // Small frames around a large one that the decoder's room grows for and gives back.
    QString large;
    // This is a fixed-seed linear congruential sequence that takes a letter from bits 16 and up,
    // so the 200000-character text is varied but the same on every run.
    quint32 seed = 1;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        large += QChar(u'a' + (seed >> 16) % 26);
    }
    QByteArray stream;
    QList<QString> sqls;
    for (quint32 id = 1; id <= 5; ++id) {
        // Frame 3 is the large one, placed between small ones.
        sqls << (id == 3 ? large : QString("SELECT %1").arg(id));
        stream += selectFrame(id, sqls.last());
    }
    // The stream must be larger than the biggest piece of 70000, so that even the largest piece
    // cuts the large frame.
    ASSERT_GT(stream.size(), 100000);
    for (const bool inPlace : { false, true }) {
        // Pieces run from single bytes up to sizes that hold several small frames whole.
        for (int piece : { 1, 2, 3, 7, 64, 1000, 70000 }) {
            SCOPED_TRACE(testing::Message() << "in place " << inPlace << ", pieces of " << piece);
            TAstaFrameDecoder decoder;
            QList<quint32> ids;
            QList<QString> read;
            for (qsizetype at = 0; at < stream.size(); at += piece) {
                decoder.feed(stream.mid(at, piece));
                TAstaRawFrame frame;
                // All ready frames are drained after each feed, because one piece may complete
                // several frames.
                while ((inPlace ? decoder.nextInPlace(frame) : decoder.next(frame))
                    == TAstaFrameDecoder::FrameReady) {
                    const TAstaMessage m = frame.decode();
                    ids << m.RequestId;
                    read << m.SQL;
                }
            }
            EXPECT_EQ(ids, QList<quint32>({ 1, 2, 3, 4, 5 }));
            EXPECT_EQ(read, sqls);
            // Once the last frame has been taken, no bytes may remain buffered.
            EXPECT_EQ(decoder.buffered(), 0);
        }
    }
}

TEST(MiddlewareCodec, LengthLimitsHoldBeforeTheBodyArrives)
{
    // This decoder admits frame lengths up to 1000.
    TAstaFrameDecoder decoder(1000);
    decoder.feed(QByteArray("\0\0\x03", 3));
    TAstaRawFrame frame;
    // Three of the four length bytes are not enough to judge, so the decoder waits for more.
    EXPECT_EQ(decoder.next(frame), TAstaFrameDecoder::NeedMore);
    decoder.feed(QByteArray("\xE9", 1)); // 1001
    // The length bytes read 0x000003E9, one over the limit, so the frame is refused before any of
    // its body arrives.
    EXPECT_EQ(decoder.next(frame), TAstaFrameDecoder::Oversized);
    decoder.feed(selectFrame(1, "x"));
    // Even a well-formed frame fed after the refusal does not reset the decoder.
    EXPECT_EQ(decoder.next(frame), TAstaFrameDecoder::Oversized); // stays failed

    TAstaFrameDecoder small;
    small.feed(QByteArray("\0\0\0\4abcd", 8));
    // The decoder refuses a frame whose length is 4 as too short.
    EXPECT_EQ(small.next(frame), TAstaFrameDecoder::Undersized);

    TAstaFrameDecoder exact(5 + 8);
    exact.feed(rawFrame(18, 1, "12345678"));
    // A limit of 13 still admits this frame with its 8-byte body.
    EXPECT_EQ(exact.next(frame), TAstaFrameDecoder::FrameReady);
    // Inflating enforces its own output limit: 2000 bytes fail against 1999 and pass against 2000,
    // so the limit is inclusive.
    EXPECT_THROW(asta::inflatePayload(asta::deflatePayload(QByteArray(2000, 'x')), 1999), EReadError);
    EXPECT_EQ(asta::inflatePayload(asta::deflatePayload(QByteArray(2000, 'x')), 2000).size(), 2000);
}

TEST(MiddlewareCodec, ParameterValuesConvertOrRaiseEConvertError)
{
    TAstaParamList p;
    // The text holds spaces around the number, and it still converts to 42.
    p.Add("n", asta::ftInteger, QString(" 42 "));
    p.Add("f", asta::ftFloat, QString("2.5"));
    p.Add("b", asta::ftBoolean, QString("true"));
    p.Add("d", asta::ftDateTime, QString("2026-12-12 09:30:05"));
    p.Add("x", asta::ftInteger, QString("4x"));
    p.Add("null", asta::ftInteger, QVariant());
    p.Add("big", asta::ftFloat, 1e300);
    // The lookup finds "n" by "N", so names match without regard to case.
    EXPECT_EQ(p.ParamByName("N").AsInteger(), 42);
    EXPECT_EQ(p[1].AsFloat(), 2.5);
    EXPECT_TRUE(p[2].AsBoolean());
    EXPECT_EQ(p[3].AsDateTime(), QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5)));
    EXPECT_EQ(p[3].AsString(), "2026-12-12 09:30:05");
    EXPECT_THROW(p[4].AsInteger(), EConvertError);
    EXPECT_THROW(p[4].AsDateTime(), EConvertError);
    EXPECT_THROW(p[4].AsBoolean(), EConvertError);
    // A null value converts to 0, an empty string and an invalid date-time instead of raising.
    EXPECT_EQ(p[5].AsInteger(), 0);
    EXPECT_EQ(p[5].AsString(), "");
    EXPECT_FALSE(p[5].AsDateTime().isValid());
    // 1e300 is outside the integer range, so the conversion raises.
    EXPECT_THROW(p[6].AsInteger(), EConvertError);
    // The list holds seven parameters, so index 7 is out of range and raises.
    EXPECT_THROW(p[7], EDatabaseError);
    EXPECT_THROW(p.ParamByName("missing"), EDatabaseError);
    // FindParam reports a missing name with nullptr, while ParamByName raises.
    EXPECT_EQ(p.FindParam("missing"), nullptr);

    TAstaParam q;
    // Each setter also sets DataType to match the value it stores.
    q.setAsInteger(7);
    EXPECT_EQ(q.DataType, asta::ftInteger);
    q.setAsBlob("abc");
    EXPECT_EQ(q.DataType, asta::ftBlob);
    EXPECT_EQ(q.AsString(), "abc");
    EXPECT_EQ(asta::fieldTypeName(asta::ftTypedBinary), "ftTypedBinary");
    EXPECT_EQ(asta::fieldTypeFromName("ftDateTime"), asta::ftDateTime);
    // A name that matches no type yields ftUnknown rather than raising.
    EXPECT_EQ(asta::fieldTypeFromName("ftNothing"), asta::ftUnknown);
}

// Texts are written as their length and QString::toUtf8's bytes, whatever they hold: lone
// surrogates become the same replacement, and nothing of one text reaches the next.
TEST(MiddlewareCodec, TextsAreWrittenAsTheirUtf8)
{
    // The texts cover a null and an empty string, lone high and low surrogates at the start and
    // end, and 1000 euro signs that take 3000 UTF-8 bytes.
    const QString texts[] = { QString(), "", "plain", "grüße", QString::fromUtf8("😀 x"),
        QString(QChar(0xd83d)), QString(QChar(0xde00)) + "after", "before" + QString(QChar(0xd83d)),
        QString(1000, QChar(0x20ac)) };
    TAstaWireWriter writer;
    QByteArray expected;
    for (const QString& text : texts) {
        // One writer takes all the texts, so anything one text left behind would show up in the
        // next.
        writer.text(text);
        const QByteArray utf8 = text.toUtf8();
        // Each expected text is a 4-byte big-endian length followed by its bytes; "plain" gives
        // 00000005 and then five bytes.
        expected += QByteArray::fromHex(QByteArray::number(quint32(utf8.size()), 16).rightJustified(8, '0'))
            + utf8;
    }
    // The data are compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(writer.data().toHex().toStdString(), expected.toHex().toStdString());
}

// Texts read back are what QString::fromUtf8 makes of their bytes: ASCII, UTF-8 and bytes
// that are not UTF-8, at any place, short and long, empty ones included.
TEST(MiddlewareCodec, TextsAreReadAsTheirUtf8)
{
    // The samples include a truncated sequence, a byte that is never valid UTF-8, and lengths of
    // 63, 64 and 65 with multibyte characters just past 64.
    const QByteArray samples[] = { "", "E00042", "\x7f\x01 tab\t",
        "gr\xc3\xbc\xc3\x9f"
        "e",
        "x\xc3", "\xff", QByteArray(63, 'a') + "\xc3\xa4", QByteArray(64, 'b'), QByteArray(65, 'c'),
        QByteArray(64, 'd') + "\xe2\x82\xac", "\xf0\x9f\x98\x80 x" };
    QByteArray payload;
    for (const QByteArray& bytes : samples) {
        payload += QByteArray::fromHex(QByteArray::number(quint32(bytes.size()), 16).rightJustified(8, '0'));
        payload += bytes;
    }
    TAstaWireReader reader(payload);
    for (const QByteArray& bytes : samples) {
        const QString text = reader.text();
        EXPECT_EQ(text, QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
        // Nullness is compared too, so an empty text must come back null or not exactly as
        // QString::fromUtf8 decides.
        EXPECT_EQ(text.isNull(), QString::fromUtf8(bytes).isNull()) << bytes.toHex().toStdString();
    }
    // All the bytes must have been consumed.
    EXPECT_TRUE(reader.atEnd());
}

// The rows of a result handed back for reuse are filled again by the next results read,
// of more or fewer rows and fields; rows someone still holds keep their values.
TEST(MiddlewareCodec, ResultsReadIntoRecycledRowsHoldOnlyTheirOwnValues)
{
    // Field 1 is null in every row, and every other value is tagged with its result, row and
    // field, so a stale value shows up as a mismatch.
    const auto result = [](int rows, int fields, const QString& tag) {
        TAstaResultSet r;
        for (int f = 0; f < fields; ++f)
            r.Fields.append({ QStringLiteral("F%1").arg(f), "ftString", 20 });
        for (int row = 0; row < rows; ++row) {
            QList<QVariant> values;
            for (int f = 0; f < fields; ++f)
                values.append(
                    f == 1 ? QVariant() : QVariant(QStringLiteral("%1 %2.%3").arg(tag).arg(row).arg(f)));
            r.Rows.append(values);
        }
        return r;
    };
    const auto readBack = [](const TAstaResultSet& r) {
        TAstaMessage m;
        m.Kind = TAstaMessageKind::ResultSet;
        m.Result = r;
        return TAstaMessage::decodePayload(quint8(TAstaMessageKind::ResultSet), 1, m.encodePayload()).Result;
    };
    const TAstaResultSet sent[] = { result(2, 3, "a"), result(1, 5, "b"), result(3, 2, "c"),
        result(0, 2, "d"), result(40, 3, "e"), result(1, 1, "f"), result(16, 4, "g") };
    TAstaResultSet kept = readBack(sent[0]);
    // keptRow shares its data with row 1 of kept.
    const QList<QVariant> keptRow = kept.Rows.at(1);
    TAstaResultSet whole = readBack(sent[0]);
    // Handing back a whole result seeds the pool of rows before the loop.
    TAstaWireReader::recycleRows(std::move(whole.Rows));
    // A second pass reads into rows that the first pass handed back.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TAstaResultSet& r : sent) {
            TAstaResultSet back = readBack(r);
            EXPECT_EQ(back.Rows, r.Rows) << back.Rows.size() << " rows, pass " << pass;
            TAstaWireReader::recycleRows(std::move(back.Rows));
        }
    }
    // Rows shared with someone else are not touched, whether handed back or not.
    TAstaWireReader::recycleRows(std::move(kept.Rows));
    // Reading again after kept's rows were handed back must leave keptRow, which still shares row
    // 1, unchanged.
    readBack(sent[1]);
    EXPECT_EQ(keptRow, sent[0].Rows.at(1));
}

// Results read one after another, with field definitions alike in their layout but not in
// their bytes, each come out with their own; field definitions cut short still raise.
TEST(MiddlewareCodec, ResultsInTurnKeepTheirOwnFieldDefinitions)
{
    const auto result = [](const QString& name, const QString& type, int size) {
        TAstaResultSet r;
        r.Fields = { { "ID", "ftInteger", 0 }, { name, type, size } };
        r.Rows = { { 1, QVariant() } };
        return r;
    };
    // The variants differ by one in size, by one letter in name, or in a type name of the same
    // length, and the last repeats the first, so a definition reused from an earlier read would
    // show.
    const TAstaResultSet results[] = { result("Name", "ftString", 25), result("Name", "ftString", 26),
        result("Nama", "ftString", 25), result("Name", "ftMemo__", 25), result("Name", "ftString", 25) };
    const auto payload = [](const TAstaResultSet& r) {
        TAstaMessage m;
        m.Kind = TAstaMessageKind::ResultSet;
        m.Result = r;
        return m.encodePayload();
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const TAstaResultSet& r : results) {
            const TAstaMessage back
                = TAstaMessage::decodePayload(quint8(TAstaMessageKind::ResultSet), 1, payload(r));
            EXPECT_EQ(back.Result.Fields, r.Fields);
        }
    }
    // The field count and the definitions' start, then less than a whole definition.
    const QByteArray whole = payload(results[0]);
    // The cuts are at 4, 10, 19 and 22 bytes.
    for (qsizetype cut : { 4, 4 + 6, 4 + 15, 4 + 18 }) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(
            TAstaMessage::decodePayload(quint8(TAstaMessageKind::ResultSet), 1, whole.left(cut)), EReadError);
    }
}
