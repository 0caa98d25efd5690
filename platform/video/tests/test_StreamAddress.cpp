// Splitting the addresses a player is given, and ports given as text.
#include "video/StreamAddress.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

using video::StreamAddress;

// Each row is parsed on its own, with SCOPED_TRACE labelling a failure with its address, so one
// table covers valid addresses, malformed ones, a missing file and a non-stream URI.
TEST(VideoStreamAddress, LiveStreamAddresses)
{
    // A row holds the input and the kind, host, port and error text that parse must give; Invalid
    // rows expect an empty host and port 0.
    const struct {
        const char* address;
        StreamAddress::Kind kind;
        const char* host;
        int port;
        const char* error;
    } cases[] = {
        { "mms://192.168.1.20:8805", StreamAddress::LiveStream, "192.168.1.20", 8805, "" },
        { "MMS://office-pc:8806", StreamAddress::LiveStream, "office-pc", 8806, "" },
        { "tcp://localhost:1/ignored/path", StreamAddress::LiveStream, "localhost", 1, "" },
        { "mms://[::1]:8805", StreamAddress::LiveStream, "::1", 8805, "" },
        { " mms://10.0.0.1:65535 ", StreamAddress::LiveStream, "10.0.0.1", 65535, "" },
        // A colleague without a published address: no host.
        { "mms://:8805", StreamAddress::Invalid, "", 0, "no host" },
        { "mms://10.0.0.1:", StreamAddress::Invalid, "", 0, "no port" },
        { "mms://10.0.0.1", StreamAddress::Invalid, "", 0, "no port" },
        { "mms://10.0.0.1:88o5", StreamAddress::Invalid, "", 0, "not a port number" },
        { "mms://10.0.0.1:0", StreamAddress::Invalid, "", 0, "not a port number" },
        { "mms://10.0.0.1:65536", StreamAddress::Invalid, "", 0, "not a port number" },
        { "mms://10.0.0.1:-5", StreamAddress::Invalid, "", 0, "not a port number" },
        { "", StreamAddress::Invalid, "", 0, "no address" },
        { "/no/such/file.mkv", StreamAddress::Invalid, "", 0, "not found" },
        { "http://example.org/clip.webm", StreamAddress::FileOrUri, "", 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const StreamAddress a = StreamAddress::parse(QString::fromUtf8(c.address));
        // On a kind mismatch the parser's own error text is printed to show why it chose that
        // kind.
        EXPECT_EQ(a.kind, c.kind) << a.error.toStdString();
        EXPECT_EQ(a.host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_TRUE(a.error.contains(QString::fromUtf8(c.error))) << a.error.toStdString();
    }
}

TEST(VideoStreamAddress, LocalFileBecomesFileUri)
{
    // Opening creates the file, so the path exists and is not reported as "not found".
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const StreamAddress a = StreamAddress::parse(file.fileName());
    EXPECT_EQ(a.kind, StreamAddress::FileOrUri);
    // Only the scheme prefix is checked, because the temporary path differs on each run.
    EXPECT_TRUE(a.uri.startsWith("file:///"));
}

TEST(VideoStreamAddress, PortFromText)
{
    // Text yields a port only when it is a whole number from 1 to 65535 after spaces are trimmed;
    // anything else gives 0.
    EXPECT_EQ(video::portFromText("8805"), 8805);
    EXPECT_EQ(video::portFromText(" 8805 "), 8805);
    EXPECT_EQ(video::portFromText("8805x"), 0);
    EXPECT_EQ(video::portFromText(""), 0);
    EXPECT_EQ(video::portFromText("70000"), 0);
    EXPECT_EQ(video::portFromText("0"), 0);
}
