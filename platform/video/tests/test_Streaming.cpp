// A test-pattern camera served on loopback and played by other components, and the
// faults a player and a server meet: closed ports, bad addresses, a server that stops,
// a port already in use.
#include "VideoTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace videotest;

namespace {

std::unique_ptr<TVideoGrabber> makeSender(quint16 port)
{
    auto sender = std::make_unique<TVideoGrabber>();
    sender->setObjectName("vgCamera");
    sender->setVideoSource(vs_VideoCaptureDevice);
    sender->setFrameRate(15);
    sender->setNetworkStreaming(ns_ASFDirectNetworkStreaming);
    sender->setASFNetworkPort(port);
    return sender;
}

std::unique_ptr<TVideoGrabber> makePlayer(const QString& address)
{
    auto player = std::make_unique<TVideoGrabber>();
    player->setObjectName("VideoGrabber");
    player->setVideoSource(vs_VideoFileOrURL);
    player->setVideoSource_FileOrURL(address);
    player->resize(361, 289);
    return player;
}

QString streamAddress(quint16 port)
{
    return QStringLiteral("mms://127.0.0.1:%1").arg(port);
}

} // namespace

TEST(VideoStreaming, TestCameraServedOnLoopbackPlaysInAnotherComponent)
{
    const quint16 port = freePort();
    auto sender = makeSender(port);
    EventRecorder sent(sender.get());
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing()) << sent.log.join('\n').toStdString();
    EXPECT_EQ(sender->ServingPort(), port);
    ASSERT_EQ(sent.hostUrls.size(), 1);
    EXPECT_TRUE(sent.hostUrls[0].startsWith("mms://"));
    EXPECT_TRUE(sent.hostUrls[0].endsWith(QStringLiteral(":%1").arg(port)));

    auto player = makePlayer(streamAddress(port));
    EventRecorder played(player.get());
    player->StartPreview();
    ASSERT_TRUE(waitFor([&] { return played.frames >= 10; }, 15000)) << played.log.join('\n').toStdString();
    EXPECT_EQ(played.previewStarted, 1);
    EXPECT_EQ(player->VideoWidth(), 320);
    EXPECT_EQ(player->VideoHeight(), 240);
    EXPECT_EQ(played.inactive, 0);
    EXPECT_EQ(sender->ViewerCount(), 1);
    EXPECT_GT(sent.frames, 0); // the sender shows its own preview too
    // The picture is the test pattern (a white bar on black), not a blank frame.
    const QImage frame = player->CurrentFrame();
    int bright = 0;
    for (int y = 0; y < frame.height(); y += 4) {
        for (int x = 0; x < frame.width(); x += 4)
            bright += qGray(frame.pixel(x, y)) > 200;
    }
    EXPECT_GT(bright, 10);
}

// Every camera mode streams, whatever the width of the sent picture: the encoder takes
// even sizes only, so odd captured or scaled sizes must be evened out, keeping the shape.
TEST(VideoStreaming, EveryCameraSizeStreamsAtAnySentWidth)
{
    struct Case {
        int sizeIndex;
        int width;
        int height;
    };
    // Indexes into the test camera's sizes: 320x240, 321x241 and 176x145.
    const Case cases[] = { { 0, 320, 240 }, { 3, 321, 241 }, { 4, 176, 145 } };
    for (const Case& c : cases) {
        for (int sentWidth : { 0, 320, 175, 100 }) {
            SCOPED_TRACE(
                QStringLiteral("%1x%2 sent at %3").arg(c.width).arg(c.height).arg(sentWidth).toStdString());
            const quint16 port = freePort();
            auto sender = makeSender(port);
            ASSERT_EQ(
                sender->VideoSizes().value(c.sizeIndex), QStringLiteral("%1x%2").arg(c.width).arg(c.height));
            sender->setVideoSize(c.sizeIndex);
            sender->setASFVideoWidth(sentWidth);
            EventRecorder sent(sender.get());
            sender->StartPreview();
            ASSERT_TRUE(sender->IsPreviewing()) << sent.log.join('\n').toStdString();
            auto player = makePlayer(streamAddress(port));
            EventRecorder played(player.get());
            player->StartPreview();
            ASSERT_TRUE(waitFor([&] { return played.frames >= 3; }, 15000))
                << sent.log.join('\n').toStdString() << '\n'
                << played.log.join('\n').toStdString();
            const int width = sentWidth ? sentWidth : c.width;
            EXPECT_EQ(player->VideoWidth() % 2, 0);
            EXPECT_EQ(player->VideoHeight() % 2, 0);
            EXPECT_LE(std::abs(player->VideoWidth() - width), 1);
            EXPECT_LE(std::abs(player->VideoHeight() - width * c.height / c.width), 2);
            EXPECT_EQ(sent.inactive + played.inactive, 0);
        }
    }
}

// A new port given to a running sender: it serves there at once, and no longer on the old one.
TEST(VideoStreaming, PortChangeWhileServingMovesTheStream)
{
    const quint16 oldPort = freePort();
    auto sender = makeSender(oldPort);
    EventRecorder sent(sender.get());
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing());
    ASSERT_EQ(sender->ServingPort(), oldPort);
    const quint16 newPort = freePort();
    sender->setASFNetworkPort(oldPort); // the same port again: no restart
    sender->setASFNetworkPort(newPort);
    ASSERT_TRUE(waitFor([&] { return sender->ServingPort() == newPort; }, 5000))
        << sent.log.join('\n').toStdString();
    auto player = makePlayer(streamAddress(newPort));
    EventRecorder played(player.get());
    player->StartPreview();
    EXPECT_TRUE(waitFor([&] { return played.frames >= 3; }, 15000)) << played.log.join('\n').toStdString();
    QTcpSocket old;
    old.connectToHost(QHostAddress::LocalHost, oldPort);
    EXPECT_FALSE(old.waitForConnected(1000));
    EXPECT_TRUE(sent.logContains(QStringLiteral("on port %1").arg(newPort)));
}

TEST(VideoStreaming, SeveralViewersOnOneSender)
{
    const quint16 port = freePort();
    auto sender = makeSender(port);
    EventRecorder sent(sender.get());
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing()) << sent.log.join('\n').toStdString();

    std::vector<std::unique_ptr<TVideoGrabber>> players;
    std::vector<std::unique_ptr<EventRecorder>> recorders;
    for (int i = 0; i < 4; ++i) {
        players.push_back(makePlayer(streamAddress(port)));
        recorders.push_back(std::make_unique<EventRecorder>(players.back().get()));
        players.back()->StartPreview();
        spin(300); // viewers join at different times and start at a key frame
    }
    const bool all = waitFor(
        [&] {
            for (auto& r : recorders) {
                if (r->frames < 10)
                    return false;
            }
            return true;
        },
        20000);
    for (auto& r : recorders)
        EXPECT_GE(r->frames, 10) << r->log.join('\n').toStdString();
    EXPECT_TRUE(all);
    EXPECT_EQ(sender->ViewerCount(), 4);
    // One viewer leaving does not disturb the others.
    players[0].reset();
    const int before = recorders[1]->frames;
    EXPECT_TRUE(waitFor([&] { return recorders[1]->frames >= before + 10; }, 10000));
}

// Players given addresses that cannot play: each reports an error through OnLog and goes
// inactive, and a window restarting it from OnInactive does not spin or nest.
TEST(VideoStreaming, PlayerFaultsReportInactiveWithoutBusyLoop)
{
    const quint16 closed = freePort();
    const struct {
        QString address;
        QString logged;
    } cases[] = {
        { streamAddress(closed), "cannot connect" },
        { QStringLiteral("mms://:%1").arg(closed), "no host" },
        { QStringLiteral("mms://127.0.0.1:80a5"), "not a port number" },
        { QStringLiteral("mms://127.0.0.1:"), "no port" },
        { QStringLiteral("mms://127.0.0.1:70000"), "not a port number" },
        { QString(), "no address" },
    };
    const int pauseMs = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        for (bool sync : { true, false }) {
            auto player = makePlayer(c.address);
            player->setEventNotificationSynchrone(sync);
            player->setSyncCommands(sync);
            player->setInactivePause(pauseMs);
            EventRecorder events(player.get(), true);
            player->StartPreview();
            // The first report comes at once, the next ones a pause apart.
            EXPECT_TRUE(waitFor([&] { return events.inactive >= 2; }, 10 * pauseMs))
                << events.log.join('\n').toStdString();
            spin(pauseMs / 2);
            EXPECT_LE(events.inactive, 4);
            EXPECT_EQ(events.nestedStarts, 0);
            ASSERT_FALSE(events.log.isEmpty());
            EXPECT_TRUE(events.log[0].startsWith("[error] ")) << events.log[0].toStdString();
            EXPECT_TRUE(events.logContains(c.logged)) << events.log.join('\n').toStdString();
            for (int i = 1; i < events.inactiveTimes.size(); ++i)
                EXPECT_GE(events.inactiveTimes[i] - events.inactiveTimes[i - 1], pauseMs - pauseMs / 10);
            player->StopPreview();
        }
    }
}

// A viewer that keeps restarting from OnInactive plays as soon as the sender comes up.
TEST(VideoStreaming, ViewerRestartingFromInactivePlaysOnceTheSenderStarts)
{
    const quint16 port = freePort();
    auto player = makePlayer(streamAddress(port));
    EventRecorder played(player.get(), true);
    player->StartPreview();
    ASSERT_TRUE(waitFor([&] { return played.inactive >= 1; }, 5000));

    auto sender = makeSender(port);
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing());
    EXPECT_TRUE(waitFor([&] { return played.frames >= 5; }, 15000)) << played.log.join('\n').toStdString();
}

TEST(VideoStreaming, ServerStoppingMidStreamMakesThePlayerInactive)
{
    const quint16 port = freePort();
    auto sender = makeSender(port);
    sender->StartPreview();
    auto player = makePlayer(streamAddress(port));
    EventRecorder played(player.get());
    player->StartPreview();
    ASSERT_TRUE(waitFor([&] { return played.frames >= 5; }, 15000)) << played.log.join('\n').toStdString();

    sender->StopPreview();
    EXPECT_FALSE(sender->IsPreviewing());
    ASSERT_TRUE(waitFor([&] { return played.inactive >= 1; }, 15000)) << played.log.join('\n').toStdString();
    EXPECT_FALSE(player->IsPreviewing());
    EXPECT_FALSE(played.log.isEmpty());

    // Restarted while the server is still away: another inactive report, after the pause.
    player->StartPreview();
    ASSERT_TRUE(waitFor([&] { return played.inactive >= 2; }, 5000));
    EXPECT_GE(played.inactiveTimes[1] - played.inactiveTimes[0], 900);
    EXPECT_TRUE(played.logContains("cannot connect"));

    // The server comes back: playing starts again.
    sender->StartPreview();
    player->StartPreview();
    EXPECT_TRUE(waitFor([&] { return played.frames >= 10; }, 15000)) << played.log.join('\n').toStdString();
}

// A viewer that renders sound (the members' default) plays a stream without sound, with
// whichever audio output the machine has: PulseAudio or the automatic one.
TEST(VideoStreaming, ViewerRenderingSoundPlaysAStreamWithoutSound)
{
    const quint16 port = freePort();
    auto sender = makeSender(port);
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing());
    auto player = makePlayer(streamAddress(port));
    player->setAudioDeviceRendering(true);
    EventRecorder played(player.get());
    player->StartPreview();
    EXPECT_TRUE(waitFor([&] { return played.frames >= 5; }, 15000)) << played.log.join('\n').toStdString();
    spin(500); // proves that the player stays active: there is no event to wait for
    EXPECT_EQ(played.inactive, 0);
    // A stream without sound is no fault, nor is a machine without a sound output: no
    // warning, no error, and a missing output said once, as information.
    for (const QString& line : played.log)
        EXPECT_TRUE(line.startsWith("[info] ")) << line.toStdString();
    EXPECT_LE(played.log.filter("audio output").size(), 1) << played.log.join('\n').toStdString();
}

// Two members on one machine serve on the same port, each on a loopback address of its
// own; a player given either address gets that sender's picture and no other's.
TEST(VideoStreaming, SendersOnOnePortAtTwoAddressesServeTheirOwnStreams)
{
    const quint16 port = freePort();
    auto first = makeSender(port);
    first->setASFNetworkAddress("127.0.0.2");
    auto second = makeSender(port);
    second->setASFNetworkAddress("127.0.0.3");
    second->setVideoSize(1); // 640x480: the two streams differ in size
    EventRecorder sentSecond(second.get());
    first->StartPreview();
    second->StartPreview();
    ASSERT_EQ(first->ServingPort(), port);
    ASSERT_EQ(second->ServingPort(), port) << sentSecond.log.join('\n').toStdString();

    auto player = makePlayer(QStringLiteral("mms://127.0.0.3:%1").arg(port));
    EventRecorder played(player.get());
    player->StartPreview();
    ASSERT_TRUE(waitFor([&] { return played.frames >= 5; }, 15000)) << played.log.join('\n').toStdString();
    EXPECT_EQ(player->VideoWidth(), 640);
    EXPECT_EQ(second->ViewerCount(), 1);
    EXPECT_EQ(first->ViewerCount(), 0);
    // Not served on the other loopback addresses.
    QTcpSocket other;
    other.connectToHost(QHostAddress("127.0.0.1"), port);
    EXPECT_FALSE(other.waitForConnected(2000));
}

TEST(VideoStreaming, PortInUseOrNotANumberIsReported)
{
    QTcpServer occupier;
    ASSERT_TRUE(occupier.listen(QHostAddress::Any, 0));
    for (int port : { int(occupier.serverPort()), 0 }) {
        SCOPED_TRACE(port);
        auto sender = makeSender(quint16(port));
        EventRecorder sent(sender.get(), true);
        sender->StartPreview();
        spin(2500); // reports counted over a set time: 2 to 4 in 2.5 s
        EXPECT_FALSE(sender->IsPreviewing() && sender->ServingPort() == port);
        EXPECT_GE(sent.inactive, 2);
        EXPECT_LE(sent.inactive, 4);
        EXPECT_EQ(sent.nestedStarts, 0);
        ASSERT_FALSE(sent.log.isEmpty());
        EXPECT_TRUE(sent.log[0].startsWith("[error] ")) << sent.log[0].toStdString();
        EXPECT_TRUE(sent.hostUrls.isEmpty());
        sender->StopPreview();
    }
}

// The same stream as a standard player opens it: a plain TCP connection gets Matroska.
TEST(VideoStreaming, ServedStreamIsPlainMatroskaOverTcp)
{
    const quint16 port = freePort();
    auto sender = makeSender(port);
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    QByteArray data;
    ASSERT_TRUE(waitFor(
        [&] {
            data += socket.readAll();
            return data.size() >= 4;
        },
        10000));
    EXPECT_EQ(data.left(4), QByteArray::fromHex("1a45dfa3")); // EBML header
}

// A standard player opens the served stream as tcp://host:port (ffprobe, from FFmpeg, as
// ffplay, mpv and VLC would). Skipped where FFmpeg is not installed.
TEST(VideoStreaming, StandardPlayerOpensTheStream)
{
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    const quint16 port = freePort();
    auto sender = makeSender(port);
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing());
    QProcess probe;
    probe.start(ffprobe,
        { "-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0",
            QStringLiteral("tcp://127.0.0.1:%1").arg(port) });
    ASSERT_TRUE(waitFor([&] { return probe.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "h264,320,240");
}

// Mode 2 with a publishing point that is not a push address, or a media server that is
// not there: reported, inactive, no crash.
TEST(VideoStreaming, PublishingPointFaultsAreReported)
{
    const quint16 closed = freePort();
    for (const QString& url : { QStringLiteral("mms://media.example/placeholder"),
             QStringLiteral("rtmp://127.0.0.1:%1/live/cam").arg(closed) }) {
        SCOPED_TRACE(url.toStdString());
        auto sender = makeSender(0);
        sender->setNetworkStreaming(ns_ASFStreamingToPublishingPoint);
        sender->setASFMediaServerPublishingPoint(url);
        EventRecorder sent(sender.get(), true);
        sender->StartPreview();
        ASSERT_TRUE(waitFor([&] { return sent.inactive >= 1; }, 10000)) << sent.log.join('\n').toStdString();
        EXPECT_TRUE(sent.logContains("[error] ")) << sent.log.join('\n').toStdString();
        EXPECT_EQ(sent.nestedStarts, 0);
        sender->StopPreview();
    }
}

// Closing a viewer, by stopping it (at once or queued) or by deleting it, hangs up on the
// sender and frees the player's whole pipeline: the sender counts no viewer within a few
// seconds, and the process is back at the open files it had after the first viewer closed
// (that one warms up what GStreamer sets up once per process).
TEST(VideoStreaming, ClosedViewerHangsUpAndReleasesItsPipeline)
{
    const quint16 port = freePort();
    auto sender = makeSender(port);
    sender->StartPreview();
    ASSERT_TRUE(sender->IsPreviewing());
    enum Close { Stop, QueuedStop, Delete };
    int before = -1;
    for (Close close : { Stop, Stop, QueuedStop, Delete }) {
        SCOPED_TRACE(int(close));
        auto player = makePlayer(streamAddress(port));
        player->setSyncCommands(close != QueuedStop);
        EventRecorder played(player.get());
        player->StartPreview();
        ASSERT_TRUE(waitFor([&] { return played.frames >= 5 && sender->ViewerCount() == 1; }, 15000))
            << played.log.join('\n').toStdString();
        if (close == Delete)
            player.reset();
        else
            player->StopPreview();
        EXPECT_TRUE(waitFor([&] { return sender->ViewerCount() == 0; }, 5000)) << sender->ViewerCount();
        if (before < 0) {
            before = openFileCount();
        } else {
            EXPECT_TRUE(waitFor([&] { return openFileCount() <= before; }, 5000))
                << openFileCount() - before << " more open files";
        }
        if (player) {
            EXPECT_EQ(played.inactive, 0); // a viewer that was closed reports nothing
        }
    }
}

// A stopped sender frees its pipeline: the port, its viewers' connections and the rest.
// The viewer, told the stream ended, frees its own. Both are started again and stopped
// again, and the process is back at the open files it had after the first round.
TEST(VideoStreaming, StoppedSenderAndEndedViewerReleaseTheirPipelines)
{
    const quint16 port = freePort();
    auto sender = makeSender(port);
    auto player = makePlayer(streamAddress(port));
    EventRecorder played(player.get());
    int before = -1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        sender->StartPreview();
        ASSERT_TRUE(sender->IsPreviewing());
        const int frames = played.frames;
        player->StartPreview();
        ASSERT_TRUE(waitFor([&] { return played.frames >= frames + 5; }, 15000))
            << played.log.join('\n').toStdString();
        const int inactive = played.inactive;
        sender->StopPreview();
        ASSERT_TRUE(waitFor([&] { return played.inactive > inactive; }, 15000))
            << played.log.join('\n').toStdString();
        EXPECT_FALSE(player->IsPreviewing());
        if (before < 0) {
            before = openFileCount();
        } else {
            EXPECT_TRUE(waitFor([&] { return openFileCount() <= before; }, 5000))
                << openFileCount() - before << " more open files";
        }
    }
}

// A stream recorded to a file plays to its end through GStreamer's playbin, and every play
// releases its pipeline (the open file among it).
TEST(VideoStreaming, RecordedStreamPlaysAsAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mkv");
    {
        const quint16 port = freePort();
        auto sender = makeSender(port);
        sender->StartPreview();
        ASSERT_TRUE(sender->IsPreviewing());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(5000));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QElapsedTimer recording;
        recording.start();
        waitFor(
            [&] {
                file.write(socket.readAll());
                return recording.elapsed() > 2000;
            },
            5000);
    }
    auto player = makePlayer(path);
    EventRecorder played(player.get());
    int before = -1;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const int frames = played.frames;
        player->StartPreview();
        ASSERT_TRUE(waitFor([&] { return played.inactive == round; }, 15000))
            << played.log.join('\n').toStdString();
        EXPECT_GE(played.frames - frames, 10) << played.log.join('\n').toStdString();
        EXPECT_EQ(player->VideoWidth(), 320);
        EXPECT_EQ(played.log.value(round - 1), "[info] the stream from file://" + path + " ended");
        if (before < 0) {
            before = openFileCount();
        } else {
            EXPECT_TRUE(waitFor([&] { return openFileCount() <= before; }, 5000))
                << openFileCount() - before << " more open files";
        }
    }
}
