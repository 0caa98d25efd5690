// What one request may cost the server: item counts are refused before anything is built
// from them, kinds no client sends are refused without being decoded, waiting requests stay
// in their frames (and are answered in order), results are written row by row up to their
// limit, connections that never log in are closed, and the address of a peer that resets
// at once is kept.
#include "MiddlewareFixture.h"

#include "middleware/AstaResultWriter.h"
#include "middleware/AstaWireReader.h"
#include "middleware/AstaWireWriter.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mwtest;

namespace {

class MiddlewareLimits : public ServerFixture {
protected:
    // A logged-in raw connection.
    std::unique_ptr<RawClient> rawLoggedIn()
    {
        auto raw = std::make_unique<RawClient>(port);
        EXPECT_TRUE(raw->connected);
        raw->write(loginFrame(1));
        const auto reply = raw->read();
        EXPECT_TRUE(reply && reply->Kind == TAstaMessageKind::LoginReply);
        return raw;
    }

    // The connection goes on after refused requests: a select gets the table's rows.
    void expectStillServing(RawClient& raw)
    {
        raw.write(selectFrame(99, "SELECT"));
        const auto rows = raw.read();
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(rows->Result, employees());
    }
};

// A parameter list payload with count empty items (name "", type 0, kind 0, null value).
QByteArray emptyParams(quint32 count)
{
    TAstaWireWriter w;
    w.u32(count);
    QByteArray body = w.take();
    body.append(QByteArray(7 * qsizetype(count), '\0'));
    return body;
}

} // namespace

TEST_F(MiddlewareLimits, ParameterCountsBeyondTheLimitAreRefusedBeforeDecoding)
{
    const quint32 limit = TAstaWireReader::MaxParamCount;
    QByteArray coded; // CodedParamList: i32 number, then the list
    struct Case {
        const char* name;
        quint8 kind;
        QByteArray head; // the payload before the list
        quint32 count;
        bool accepted;
    };
    TAstaWireWriter exec;
    exec.text("");
    exec.text("UPDATE x SET a = 1");
    const std::vector<Case> cases = {
        { "coded list at the limit", 16, QByteArray(4, '\0'), limit, true },
        { "coded list one beyond", 16, QByteArray(4, '\0'), limit + 1, false },
        { "statement far beyond", 5, exec.data(), 9000000, false },
    };
    auto raw = rawLoggedIn();
    quint32 id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw->write(rawFrame(c.kind, ++id, asta::deflatePayload(c.head + emptyParams(c.count))));
        const auto reply = raw->read(20000);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->RequestId, id);
        if (c.accepted) {
            EXPECT_EQ(reply->Kind, TAstaMessageKind::CodedParamListReply);
            EXPECT_EQ(reply->Params.Count(), int(c.count));
        } else {
            EXPECT_EQ(reply->Kind, TAstaMessageKind::ErrorReply);
            EXPECT_TRUE(reply->Text.contains("exceeds the limit")) << reply->Text.toStdString();
        }
    }
    expectStillServing(*raw);
}

// A reply kind from a client is refused whatever its payload holds: it is never inflated
// or decoded (a compressed result set of millions of rows would otherwise be built first).
TEST_F(MiddlewareLimits, ReplyKindsFromAClientAreRefusedUndecoded)
{
    auto raw = rawLoggedIn();
    raw->write(rawFrame(4, 7, "not a zlib stream at all"));
    const auto reply = raw->read();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Kind, TAstaMessageKind::ErrorReply);
    EXPECT_EQ(reply->RequestId, 7u);
    EXPECT_TRUE(reply->Text.contains("Unexpected result set")) << reply->Text.toStdString();
}

// Requests that arrive together are answered in the order sent, a malformed one included:
// it is decoded when its turn comes, not ahead of the requests before it.
TEST_F(MiddlewareLimits, MalformedRequestIsAnsweredInItsTurn)
{
    RawClient raw(port);
    ASSERT_TRUE(raw.connected);
    raw.write(
        loginFrame(1) + selectFrame(2, "SELECT") + rawFrame(3, 3, "damaged") + selectFrame(4, "SELECT"));
    QList<quint32> order;
    for (int i = 0; i < 4; ++i) {
        const auto reply = raw.read();
        ASSERT_TRUE(reply.has_value());
        order << reply->RequestId;
    }
    EXPECT_EQ(order, (QList<quint32> { 1, 2, 3, 4 }));
}

// Many requests sent at once wait in their frames and are all served.
TEST_F(MiddlewareLimits, PipelinedRequestsBeyondTheReadAheadAreAllServed)
{
    server->MaxFrameSize = 64 * 1024;
    RawClient raw(port);
    ASSERT_TRUE(raw.connected);
    QByteArray bytes = loginFrame(1);
    // Large, incompressible statements: together far more than one frame limit.
    QByteArray noise(40 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char('a' + (i * 7919 + i / 13) % 26);
    for (quint32 id = 2; id <= 41; ++id) {
        TAstaMessage m;
        m.Kind = TAstaMessageKind::ExecSQL;
        m.RequestId = id;
        m.SQL = "INSERT -- " + QString::fromLatin1(noise);
        bytes += asta::encodeFrame(m);
    }
    raw.write(bytes);
    quint32 last = 0;
    for (int i = 0; i < 41; ++i) {
        const auto reply = raw.read(20000);
        ASSERT_TRUE(reply.has_value()) << "after reply " << last;
        EXPECT_EQ(reply->RequestId, last + 1);
        last = reply->RequestId;
    }
}

TEST(ResultWriter, WritesTheWireFormAndRefusesOnceOverTheLimit)
{
    const TAstaResultSet expected = employees();
    TAstaResultWriter writer(1 << 20);
    writer.setFields(expected.Fields);
    for (const auto& row : expected.Rows)
        writer.addRow(row);
    const TAstaResultSet written = writer.take();
    EXPECT_EQ(TAstaWireReader(written.Encoded).resultSet(), expected);

    // A message carries the written form as its payload unchanged.
    TAstaMessage m;
    m.Kind = TAstaMessageKind::ResultSet;
    m.Result = written;
    EXPECT_EQ(TAstaMessage::decodePayload(4, 1, m.encodePayload()).Result, expected);

    // Refused at the row that passes the limit, not after the last one.
    TAstaResultWriter small(200);
    small.setFields({ { "Name", "ftString", 20 } });
    int rows = 0;
    EXPECT_THROW(
        {
            for (; rows < 1000; ++rows)
                small.addRow({ QString("row %1").arg(rows) });
        },
        EDatabaseError);
    EXPECT_LT(rows, 20);
}

// Fields revised after the rows give the bytes of a writer that had them from the start,
// whether the revision changes nothing, a size or the header's length.
TEST(ResultWriter, RevisedFieldsGiveTheBytesOfTheFinalFields)
{
    const QList<TAstaFieldDef> first { { "ID", "ftInteger", 0 }, { "Name", "ftString", 1 } };
    const QList<QList<TAstaFieldDef>> revisions {
        first,
        { { "ID", "ftInteger", 0 }, { "Name", "ftString", 7 } },
        { { "ID", "ftLargeint", 0 }, { "Name", "ftString", 7 } },
    };
    const QList<QVariantList> rows { { 1, QString("Ann") }, { 2, QString("Bernard") } };
    for (const QList<TAstaFieldDef>& revised : revisions) {
        TAstaResultWriter late(1 << 20);
        late.setFields(first);
        TAstaResultWriter early(1 << 20);
        early.setFields(revised);
        for (const QVariantList& row : rows) {
            late.addRow(row);
            early.addRow(row);
        }
        late.reviseFields(revised);
        EXPECT_EQ(late.take().Encoded, early.take().Encoded)
            << revised.at(0).TypeName.toStdString() << revised.at(1).Size;
    }
}

TEST_F(MiddlewareLimits, ConnectionsThatNeverLogInAreClosedAfterTheTimeOut)
{
    server->setActive(false);
    server->LoginTimeout = 300;
    server->setActive(true);
    port = server->ListeningPort();
    QStringList problems;
    handler.onException = [&](TCustomWinSocket*, const std::exception& e) {
        if (dynamic_cast<const ESocketError*>(&e))
            problems << QString::fromUtf8(e.what());
    };
    RawClient silent(port);
    ASSERT_TRUE(silent.connected);
    TAstaClientSocket* member = connectClient();
    EXPECT_TRUE(silent.waitClosed(10000));
    EXPECT_TRUE(problems.join('\n').contains("no log-in within 300 ms")) << problems.join('\n').toStdString();
    // The logged-in client stays: the wait proves that nothing closes it.
    QTest::qWait(600);
    EXPECT_TRUE(member->Active());
    EXPECT_EQ(server->ClientCount(), 1);
}

// A peer that connects and resets before the server takes the connection keeps its address
// in the connect and disconnect events.
TEST_F(MiddlewareLimits, PeerThatResetsAtOnceKeepsItsAddress)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const linger reset { 1, 0 }; // close sends RST
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return eventLog().filter("disconnect").size() == 1; }));
    EXPECT_TRUE(eventLog().contains("connect 127.0.0.1")) << eventLog().join('|').toStdString();
    EXPECT_TRUE(eventLog().contains("disconnect 127.0.0.1")) << eventLog().join('|').toStdString();
}

// SQL texts longer than the engine accepts from a client, and parameter values longer than
// it stores, are refused while the request is decoded: an error reply that says so, and the
// connection goes on. Texts and values at the limits pass.
TEST_F(MiddlewareLimits, OverlongStatementTextsAndValuesAreRefusedWhileDecoding)
{
    struct Case {
        const char* name;
        TAstaMessageKind kind;
        qsizetype sqlBytes;
        asta::TFieldType valueType; // ftUnknown: no parameter
        qsizetype valueBytes;
        bool accepted;
    };
    const qsizetype sqlMax = TAstaMessage::MaxSQLBytes;
    const qsizetype valueMax = TAstaMessage::MaxValueBytes;
    const std::vector<Case> cases = {
        { "select at the limit", TAstaMessageKind::Select, sqlMax, asta::ftUnknown, 0, true },
        { "select one beyond", TAstaMessageKind::Select, sqlMax + 1, asta::ftUnknown, 0, false },
        { "statement far beyond", TAstaMessageKind::ExecSQL, 30 * sqlMax, asta::ftUnknown, 0, false },
        { "text value at the limit", TAstaMessageKind::ExecSQL, 20, asta::ftString, valueMax, true },
        { "text value one beyond", TAstaMessageKind::Select, 20, asta::ftString, valueMax + 1, false },
        { "blob value one beyond", TAstaMessageKind::ExecSQL, 20, asta::ftBlob, valueMax + 1, false },
    };
    auto raw = rawLoggedIn();
    quint32 id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAstaMessage m;
        m.Kind = c.kind;
        m.RequestId = ++id;
        m.SQL = "SELECT 1 -- " + QString(c.sqlBytes - 12, u'x');
        if (c.valueType == asta::ftString)
            m.Params.Add("V", c.valueType, QString(c.valueBytes, u'v'));
        else if (c.valueType == asta::ftBlob)
            m.Params.Add("V", c.valueType, QByteArray(c.valueBytes, 'v'));
        raw->write(asta::encodeFrame(m));
        const auto reply = raw->read(20000);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->RequestId, id);
        if (c.accepted) {
            EXPECT_NE(reply->Kind, TAstaMessageKind::ErrorReply) << reply->Text.toStdString();
        } else {
            EXPECT_EQ(reply->Kind, TAstaMessageKind::ErrorReply);
            EXPECT_TRUE(reply->Text.contains("bytes is longer than the")) << reply->Text.toStdString();
        }
    }
    expectStillServing(*raw);
}
