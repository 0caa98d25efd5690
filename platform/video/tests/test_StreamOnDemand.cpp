// A served stream is encoded only while somebody watches it: the encoder starts with the
// first viewer and stops when the last one leaves, while the preview goes on throughout,
// and a viewer who joins after a pause gets a playable picture at once.
#include "VideoTestSupport.h"
#include "video/PipelineDescription.h"
#include "video/VideoPipeline.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace videotest;

namespace {

// A test-pattern camera served on port, its preview frames counted.
struct ServedCamera {
    explicit ServedCamera(quint16 port)
    {
        QObject::connect(&pipeline, &video::VideoPipeline::frameReady, [this] {
            if (!pipeline.takeFrame().isNull())
                ++previewFrames;
        });
        video::CaptureDescription d;
        d.source = QStringLiteral("videotestsrc is-live=true pattern=ball");
        d.sourceCaps = QStringLiteral("video/x-raw,width=320,height=240,framerate=15/1");
        d.output = video::CaptureDescription::ServeOnPort;
        d.port = port;
        started = pipeline.start(video::captureDescription(d, nullptr), &error, -1, 3000);
    }
    video::VideoPipeline pipeline;
    QString error;
    bool started = false;
    int previewFrames = 0;
};

std::unique_ptr<QTcpSocket> connectViewer(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// Reads what the socket got until it holds at least bytes.
bool receives(QTcpSocket& socket, QByteArray& data, qsizetype bytes)
{
    return waitFor(
        [&] {
            data += socket.readAll();
            return data.size() >= bytes;
        },
        10000);
}

// The count of encoded frames stays put (within the few already queued for the encoder)
// while the event loop runs for ms.
bool encoderStandsStill(const video::VideoPipeline& pipeline, int ms)
{
    const quint64 before = pipeline.encodedFrames();
    spin(ms);
    return pipeline.encodedFrames() - before <= 4;
}

} // namespace

TEST(VideoStreamOnDemand, EncoderRunsFromTheFirstViewerToTheLastOnly)
{
    const quint16 port = freePort();
    ServedCamera camera(port);
    ASSERT_TRUE(camera.started) << camera.error.toStdString();
    ASSERT_EQ(camera.pipeline.serverPort(), port);

    // Nobody watches: the preview runs, the encoder does not.
    ASSERT_TRUE(waitFor([&] { return camera.previewFrames >= 10; }, 10000));
    EXPECT_EQ(camera.pipeline.encodedFrames(), 0u);
    EXPECT_FALSE(camera.pipeline.encoding());

    // The first viewer starts it and gets the stream from its header on.
    auto first = connectViewer(port);
    QByteArray data;
    ASSERT_TRUE(receives(*first, data, 4));
    EXPECT_EQ(data.left(4), QByteArray::fromHex("1a45dfa3")); // EBML header
    EXPECT_TRUE(waitFor([&] { return camera.pipeline.encodedFrames() >= 10; }, 10000));
    EXPECT_TRUE(camera.pipeline.encoding());

    // A second viewer joins; the first leaving keeps it going for the second.
    auto second = connectViewer(port);
    QByteArray secondData;
    ASSERT_TRUE(receives(*second, secondData, 4));
    first.reset();
    ASSERT_TRUE(waitFor([&] { return camera.pipeline.viewerCount() == 1; }, 5000));
    const quint64 withOne = camera.pipeline.encodedFrames();
    EXPECT_TRUE(waitFor([&] { return camera.pipeline.encodedFrames() >= withOne + 10; }, 10000));
    EXPECT_TRUE(camera.pipeline.encoding());

    // The last one leaves: the encoder stops, the preview goes on.
    second.reset();
    ASSERT_TRUE(waitFor([&] { return camera.pipeline.viewerCount() == 0; }, 5000));
    EXPECT_TRUE(waitFor([&] { return !camera.pipeline.encoding(); }, 5000));
    const int preview = camera.previewFrames;
    EXPECT_TRUE(encoderStandsStill(camera.pipeline, 1500));
    EXPECT_GE(camera.previewFrames, preview + 10);
}

// After a pause with nobody watching, a player that joins gets a picture it can decode
// (the stream starts again at a key frame), and one that joins beside it too.
TEST(VideoStreamOnDemand, ViewerJoiningAfterAPausePlays)
{
    const quint16 port = freePort();
    auto sender = std::make_unique<TVideoGrabber>();
    sender->setVideoSource(vs_VideoCaptureDevice);
    sender->setFrameRate(15);
    sender->setNetworkStreaming(ns_ASFDirectNetworkStreaming);
    sender->setASFNetworkPort(port);
    EventRecorder sent(sender.get());
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing()) << sent.log.join('\n').toStdString();
    // Its own window shows the picture while nobody watches.
    ASSERT_TRUE(waitFor([&] { return sent.frames >= 5; }, 10000));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        spin(700); // a pause with nobody watching
        std::vector<std::unique_ptr<TVideoGrabber>> players;
        std::vector<std::unique_ptr<EventRecorder>> played;
        for (int i = 0; i < 2; ++i) {
            players.push_back(std::make_unique<TVideoGrabber>());
            players.back()->setVideoSource(vs_VideoFileOrURL);
            players.back()->setVideoSource_FileOrURL(QStringLiteral("mms://127.0.0.1:%1").arg(port));
            played.push_back(std::make_unique<EventRecorder>(players.back().get()));
            players.back()->StartPreview();
            ASSERT_TRUE(waitFor([&] { return played.back()->frames >= 5; }, 15000))
                << played.back()->log.join('\n').toStdString();
            EXPECT_EQ(players.back()->VideoWidth(), 320);
            EXPECT_EQ(played.back()->inactive, 0);
        }
        players.clear();
        ASSERT_TRUE(waitFor([&] { return sender->ViewerCount() == 0; }, 5000));
    }
    EXPECT_EQ(sent.inactive, 0);
}
