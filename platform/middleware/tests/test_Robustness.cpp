// The server socket against broken and hostile peers: truncated, oversized, fragmented and
// garbage frames, damaged compression, unknown kinds, malformed parameter lists, clients
// that vanish, and many connects. After each, the server still serves a proper client.
#include "MiddlewareFixture.h"

#include "middleware/AstaWireWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <zlib.h>

using namespace mwtest;

namespace {

// Fixture for abusing the server with hand-built bytes; each test then checks that the server
// still holds up.
class MiddlewareRobustness : public ServerFixture {
protected:
    // Opens the Employees table over a fresh, well-behaved client and expects its two rows. It
    // then closes that client, so later ClientCount checks do not count it.
    void expectServerStillServes()
    {
        TAstaClientDataSet qry;
        qry.AstaClientSocket = connectClient();
        qry.SQL = "SELECT * FROM Employees";
        qry.Open();
        EXPECT_EQ(qry.RecordCount(), 2);
        qry.AstaClientSocket->setActive(false);
    }
};

QByteArray zlib(const QByteArray& payload)
{
    return asta::deflatePayload(payload);
}

// Reads the process's resident set size from the Linux /proc status file. It returns 0 when the
// file cannot be read or has no VmRSS line.
long residentKilobytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:" is six characters, so a line such as "VmRSS:   12345 kB" trims down to "12345
        // kB", and its first space-separated token, 12345, is returned.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

// Frames that arrive whole but carry something wrong get an error reply to their request
// id, and the connection goes on.
TEST_F(MiddlewareRobustness, BadMessagesAreAnsweredWithErrorsAndTheConnectionGoesOn)
{
    QByteArray badType; // a parameter list whose item has data type 200
    {
        // Two texts, an item count of 1, then one item named "A" whose type byte is 200, followed
        // by two more bytes.
        TAstaWireWriter w;
        w.text("");
        w.text("UPDATE x");
        w.u32(1);
        w.text("A");
        w.u8(200);
        w.u8(1);
        w.u8(0);
        badType = w.take();
    }
    QByteArray hugeCount; // claims 4 billion items in a few bytes
    {
        TAstaWireWriter w;
        w.text("");
        w.text("UPDATE x");
        // The count alone, with no items after it: the server must reject it against its limit
        // rather than trust it.
        w.u32(0xFFFFFFFFu);
        hugeCount = w.take();
    }
    // 80 MiB of one repeated byte compresses to a small frame but inflates far past the server's
    // size limit.
    QByteArray zlibBomb = zlib(QByteArray(80 * 1024 * 1024, 'a')); // inflates beyond the limit
    // Only the first six bytes of a valid stream, so inflation runs out of input.
    QByteArray truncatedZlib = zlib(selectFrame(0, "SELECT 1")).left(6);

    struct Case {
        const char* name;
        QByteArray frame;
        const char* expected; // part of the error text
    };
    const std::vector<Case> cases = {
        { "not zlib", rawFrame(3, 10, "definitely not zlib"), "Damaged compressed data" },
        { "truncated zlib", rawFrame(3, 11, truncatedZlib), "compressed data" },
        { "zlib bomb", rawFrame(3, 12, zlibBomb), "larger than" },
        { "unknown kind", rawFrame(99, 13, zlib("")), "Unknown message kind 99" },
        { "kind zero", rawFrame(0, 14, zlib("")), "Unknown message kind 0" },
        { "short payload", rawFrame(3, 15, zlib(QByteArray("\0\0\0\5ab", 6))), "exceeds the message" },
        { "trailing bytes", rawFrame(16, 16, zlib(QByteArray("\0\0\0\0\0\0\0\0extra", 13))), "left over" },
        { "bad parameter type", rawFrame(5, 17, zlib(badType)), "Unknown data type 200" },
        { "huge item count", rawFrame(5, 18, zlib(hugeCount)), "exceeds the limit" },
        { "reply kind from a client", rawFrame(4, 19, zlib(QByteArray(8, '\0'))), "Unexpected result set" },
    };

    // The raw client logs in first, because requests before log-in get a different error (see the
    // next test).
    RawClient raw(port);
    ASSERT_TRUE(raw.connected);
    raw.write(loginFrame(1));
    ASSERT_TRUE(raw.read().has_value());
    // Each case writes one frame and reads one reply. A case that gets no reply stops the test, so
    // later cases also show the connection survived the earlier ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw.write(c.frame);
        const auto reply = raw.read();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->Kind, TAstaMessageKind::ErrorReply);
        EXPECT_TRUE(reply->Text.contains(c.expected)) << reply->Text.toStdString();
    }
    // Still the same connection: a proper select is answered.
    raw.write(selectFrame(30, "SELECT * FROM Employees"));
    const auto rows = raw.read();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->Kind, TAstaMessageKind::ResultSet);
    EXPECT_EQ(rows->RequestId, 30u);
    EXPECT_EQ(rows->Result, employees());
}

TEST_F(MiddlewareRobustness, RequestsBeforeLogInAreRefused)
{
    RawClient raw(port);
    raw.write(selectFrame(5, "SELECT * FROM Employees"));
    const auto reply = raw.read();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Kind, TAstaMessageKind::ErrorReply);
    EXPECT_EQ(reply->Text, "Not logged in.");
}

TEST_F(MiddlewareRobustness, FrameSentOneByteAtATimeIsServed)
{
    RawClient raw(port);
    // Log-in and select are sent as single bytes, with events processed after each. The server
    // sees many partial reads and must join them into the two frames.
    const QByteArray bytes = loginFrame(1) + selectFrame(2, "SELECT * FROM Employees");
    for (char b : bytes) {
        raw.write(QByteArray(1, b));
        QCoreApplication::processEvents();
    }
    const auto login = raw.read();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->Kind, TAstaMessageKind::LoginReply);
    const auto rows = raw.read();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->Result, employees());
}

// A frame whose length cannot be right ends that connection at once; the others go on.
TEST_F(MiddlewareRobustness, OversizedAndMalformedFramesCloseOnlyThatConnection)
{
    // A 1 MiB limit: the "just over the limit" case carries exactly 1 MiB of payload, so its
    // header makes the frame larger than the limit.
    server->MaxFrameSize = 1024 * 1024;
    TAstaClientSocket* bystander = connectClient("bystander");
    QStringList broadcasts;
    bystander->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { broadcasts << s; };

    // Each case's first four bytes read as a frame length that is either far beyond the limit or
    // shorter than a frame header. The HTTP request is such a case too.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        { "oversized length", QByteArray("\x7f\xff\xff\xff", 4) },
        { "just over the limit", rawFrame(3, 1, QByteArray(1024 * 1024, 'x')) },
        { "length below the header", QByteArray("\0\0\0\2ab", 6) },
        { "garbage", QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        RawClient raw(port);
        ASSERT_TRUE(raw.connected);
        raw.write(loginFrame(1));
        raw.write(bytes);
        EXPECT_TRUE(raw.waitClosed());
    }
    // One client left means every raw connection was removed and only the bystander remains.
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
    EXPECT_TRUE(bystander->Active());
    // The bystander receives its own coded message as a broadcast, which shows its connection
    // still works both ways after the others were closed.
    bystander->SendCodedMessage(1900, "still here");
    ASSERT_TRUE(waitFor([&] { return broadcasts == QStringList { "still here" }; }));
    EXPECT_TRUE(eventLog().join('\n').contains("frame larger than"));
}

TEST_F(MiddlewareRobustness, TruncatedFramesAndVanishingClientsLeaveNothingBehind)
{
    // The server answers slowly, and the clients leave in the middle of their requests.
    int served = 0;
    std::function<void()> leave;
    handler.onSubmitSQL = [&](QObject*, TCustomWinSocket*, const QString&, const QString&,
                              asta::TAstaSelectSQLOptions, const TAstaParamList&) {
        ++served;
        if (leave)
            leave();
        QTest::qWait(50); // a nested event loop, as a handler with a dialog would run
        return employees();
    };
    // Even rounds leave mid-frame before any request is complete. Odd rounds leave from inside the
    // handler while their select is being served.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        RawClient raw(port);
        ASSERT_TRUE(raw.connected);
        const QByteArray select = selectFrame(2, "SELECT");
        if (i % 2 == 0) {
            raw.write(loginFrame(1) + select.left(select.size() / 2)); // half a frame, then gone
            ASSERT_TRUE(
                waitFor([&] { return eventLog().filter(QRegularExpression("^connect ")).size() == i + 1; }));
            raw.socket.abort();
        } else {
            // `leave` captures `raw` by reference, so it is cleared before `raw` goes out of scope
            // at the end of the round.
            leave = [&] { raw.socket.abort(); }; // a whole request, gone while it is served
            raw.write(loginFrame(1) + select);
            // Only odd rounds reach the handler, so after round i=3 it has served (3+1)/2 = 2
            // requests.
            ASSERT_TRUE(waitFor([&] { return served == (i + 1) / 2; }));
            leave = nullptr;
        }
    }
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 0; }));
    expectServerStillServes();
}

TEST_F(MiddlewareRobustness, ThousandConnectsLeaveAnEmptyClientTable)
{
    const long before = residentKilobytes();
    int connects = 0;
    handler.onClientConnect = [&](TCustomWinSocket*) { ++connects; };
    for (int i = 0; i < 1000; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(5000));
        // Every third connection logs in, so both logged-in and anonymous clients vanish.
        if (i % 3 == 0)
            socket.write(loginFrame(1));
        socket.flush();
        QCoreApplication::processEvents();
        socket.abort();
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return connects == 1000 && server->ClientCount() == 0; }, 30000));
    // Runs pending deleteLater deletions, so memory is measured after the removed connections are
    // freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long after = residentKilobytes();
    // Reported, not asserted: memory use is measured, not timed.
    std::printf("resident memory before %ld kB, after 1000 connects %ld kB\n", before, after);
    expectServerStillServes();
}

TEST_F(MiddlewareRobustness, ClientThatDoesNotReadIsDroppedNotBuffered)
{
    server->MaxFrameSize = 64 * 1024;
    // A big answer per request; the peer never reads.
    handler.onFetchBlob
        = [](QObject*, TCustomWinSocket*, const QString&, const QString&, const QString&, const QString&) {
              // 60 KiB per reply; with ids 2 to 399 that is 398 replies, about 23 MiB, far more
              // than any socket buffer holds.
              QByteArray m(60 * 1024, '\0');
              for (int i = 0; i < m.size(); ++i)
                  m[i] = char((i * 7919) >> 3); // poorly compressible
              return m;
          };
    QTcpSocket socket;
    // With a one-byte read buffer, Qt stops reading from the system once that byte is held, so the
    // server's writes back up.
    socket.setReadBufferSize(1);
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    QByteArray requests = loginFrame(1);
    for (quint32 id = 2; id < 400; ++id) {
        TAstaMessage m;
        m.Kind = TAstaMessageKind::BlobFetch;
        m.RequestId = id;
        requests += asta::encodeFrame(m);
    }
    socket.write(requests);
    socket.flush();
    // Passing requires the server to drop the client whose output piles up, rather than keep
    // buffering replies for it.
    EXPECT_TRUE(waitFor([&] { return server->ClientCount() == 0; }, 30000));
    expectServerStillServes();
}
