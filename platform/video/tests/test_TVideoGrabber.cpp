// The component on its own, with the test-pattern camera (KESTROVA_TEST_CAMERA=1): device
// lists, preview, read-outs, the synchrony switches and sources that are not there.
#include "VideoTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace videotest;

namespace {

// Waits until the calls queued on the grabber so far have run: a call queued now runs after them.
bool waitForQueuedCommands(TVideoGrabber& grabber)
{
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        &grabber, [reached] { *reached = true; }, Qt::QueuedConnection);
    return waitFor([&] { return *reached; }, 3000);
}

} // namespace

TEST(VideoGrabber, TestCameraListsAndPreview)
{
    TVideoGrabber grabber;
    EXPECT_EQ(grabber.VideoDevices(), QStringList { "Kestrova Test Camera" });
    ASSERT_EQ(grabber.VideoSizes().value(1), "640x480");
    EXPECT_TRUE(grabber.VideoSubtypes().contains("YUY2"));

    grabber.resize(356, 292);
    grabber.setVideoSize(1);
    grabber.setVideoSubtype(grabber.VideoSubtypes().indexOf("YUY2"));
    grabber.setFrameRate(15);
    EventRecorder events(&grabber);
    QList<qint32> ids;
    QObject::connect(
        &grabber, &TVideoGrabber::OnFrameProgress, [&](quint32, qint64, qint32 id) { ids.append(id); });
    int previewFrames = -1;
    QObject::connect(&grabber, &TVideoGrabber::OnPreviewStarted, [&] { previewFrames = events.frames; });
    grabber.StartPreview();
    ASSERT_TRUE(waitFor([&] { return events.frames >= 25; }, 10000)) << events.log.join('\n').toStdString();
    EXPECT_EQ(events.previewStarted, 1);
    EXPECT_EQ(previewFrames, 0); // before the first frame progress
    EXPECT_EQ(events.offGuiThread, 0);
    EXPECT_EQ(grabber.VideoWidth(), 640);
    EXPECT_EQ(grabber.VideoHeight(), 480);
    EXPECT_NEAR(grabber.CurrentFrameRate(), 15.0, 3.0);

    const qint32 last = ids.last();
    EXPECT_EQ(grabber.FrameInfo(last, 0), events.frames);
    EXPECT_GE(grabber.FrameInfo(last, 1), 0);
    EXPECT_EQ(grabber.FrameInfo(last, 2), 0); // hours
    EXPECT_EQ(grabber.FrameInfo(last, 3), 0); // minutes
    const qint64 ms = grabber.FrameInfo(last, 4) * 1000 + grabber.FrameInfo(last, 5) * 10;
    EXPECT_GT(ms, 1000);
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(grabber.FrameInfo(-7, 1), -1);

    // Display size: fitted into the component, or the preferred size.
    EXPECT_EQ(QSize(grabber.DisplayWidth(), grabber.DisplayHeight()), QSize(356, 267));
    grabber.UseNearestVideoSize(320, 200, true);
    EXPECT_EQ(QSize(grabber.DisplayWidth(), grabber.DisplayHeight()), QSize(320, 200));
    grabber.UseNearestVideoSize(400, 400, false);
    EXPECT_EQ(QSize(grabber.DisplayWidth(), grabber.DisplayHeight()), QSize(400, 300));
    grabber.UseNearestVideoSize(0, 0, true);
    EXPECT_EQ(QSize(grabber.DisplayWidth(), grabber.DisplayHeight()), QSize(356, 267));

    grabber.StopPreview();
    EXPECT_FALSE(grabber.IsPreviewing());
    const int frames = events.frames;
    spin(300); // proves that no frame follows the stop: there is no event to wait for
    EXPECT_EQ(events.frames, frames);
    EXPECT_EQ(events.inactive, 0);
}

// Synchronous: the command has done its work and its events have run when it returns.
// Asynchronous: both happen later, from the event loop.
TEST(VideoGrabber, SynchronySwitches)
{
    for (bool sync : { true, false }) {
        SCOPED_TRACE(sync);
        TVideoGrabber grabber;
        grabber.setEventNotificationSynchrone(sync);
        grabber.setSyncCommands(sync);
        grabber.setNetworkStreaming(ns_ASFDirectNetworkStreaming);
        grabber.setASFNetworkPort(0); // a port text that did not convert
        EventRecorder events(&grabber);
        grabber.StartPreview();
        EXPECT_EQ(events.log.size(), sync ? 1 : 0);
        EXPECT_EQ(events.inactive, 0); // never inside the command
        ASSERT_TRUE(waitFor([&] { return events.inactive == 1; }, 3000));
        EXPECT_TRUE(events.log.value(0).startsWith("[error] ")) << events.log.value(0).toStdString();
        EXPECT_TRUE(events.logContains("not a valid port"));

        grabber.setASFNetworkPort(freePort());
        grabber.StartPreview();
        EXPECT_EQ(grabber.IsPreviewing(), sync);
        EXPECT_TRUE(waitFor([&] { return grabber.IsPreviewing() && events.frames > 0; }, 5000));
        grabber.StopPreview();
        EXPECT_EQ(grabber.IsPreviewing(), !sync);
        EXPECT_TRUE(waitFor([&] { return !grabber.IsPreviewing(); }, 2000));
        EXPECT_EQ(events.offGuiThread, 0);
    }
}

// The latest command wins, whichever way each was given: a queued stop that a start
// carried out at once has overtaken must not stop the component afterwards.
TEST(VideoGrabber, AQueuedCommandOvertakenByALaterOneIsDropped)
{
    TVideoGrabber grabber;
    grabber.setSyncCommands(true);
    EventRecorder events(&grabber);
    grabber.StartPreview();
    ASSERT_TRUE(grabber.IsPreviewing());

    grabber.setSyncCommands(false);
    grabber.StopPreview(); // queued
    grabber.setSyncCommands(true);
    grabber.StartPreview(); // at once
    ASSERT_TRUE(waitForQueuedCommands(grabber));
    EXPECT_TRUE(grabber.IsPreviewing());
    const int frames = events.frames;
    EXPECT_TRUE(waitFor([&] { return events.frames > frames + 5; }, 3000));

    // Queued start then queued stop: stopped; queued stop then queued start: running.
    grabber.setSyncCommands(false);
    grabber.StartPreview();
    grabber.StopPreview();
    ASSERT_TRUE(waitForQueuedCommands(grabber));
    EXPECT_FALSE(grabber.IsPreviewing());
    grabber.StopPreview();
    grabber.StartPreview();
    EXPECT_TRUE(waitFor([&] { return grabber.IsPreviewing(); }, 3000));
}

TEST(VideoGrabber, StopCancelsAPendingInactiveReport)
{
    TVideoGrabber grabber;
    grabber.setVideoSource(vs_VideoFileOrURL);
    grabber.setVideoSource_FileOrURL(QStringLiteral("mms://127.0.0.1:%1").arg(freePort()));
    EventRecorder events(&grabber);
    grabber.StartPreview();
    grabber.StopPreview();
    spin(1500); // proves that no inactive report comes: there is no event to wait for
    EXPECT_EQ(events.inactive, 0);
}

TEST(VideoGrabber, ScreenWithoutDisplayReportsAndGoesInactive)
{
    const QByteArray display = qgetenv("DISPLAY");
    for (const char* value : { "", ":199" }) {
        SCOPED_TRACE(value);
        qputenv("DISPLAY", value);
        TVideoGrabber grabber;
        grabber.setVideoSource(vs_ScreenRecording);
        grabber.setNetworkStreaming(ns_ASFDirectNetworkStreaming);
        grabber.setASFNetworkPort(freePort());
        EventRecorder events(&grabber, true);
        grabber.StartPreview();
        spin(1500); // reports counted over a set time: restarts keep their pause
        EXPECT_GE(events.inactive, 1);
        EXPECT_LE(events.inactive, 2);
        EXPECT_TRUE(events.log.value(0).startsWith("[error] ")) << events.log.join('\n').toStdString();
        EXPECT_TRUE(events.logContains(*value ? ":199" : "no X display"))
            << events.log.join('\n').toStdString();
        EXPECT_EQ(events.nestedStarts, 0);
    }
    qputenv("DISPLAY", display);
}

TEST(VideoGrabber, NoCameraReportsAndGoesInactive)
{
    qunsetenv("KESTROVA_TEST_CAMERA");
    {
        TVideoGrabber grabber;
        if (!grabber.VideoDevices().isEmpty()) {
            qputenv("KESTROVA_TEST_CAMERA", "1");
            GTEST_SKIP() << "this machine has a camera";
        }
        EventRecorder events(&grabber, true);
        grabber.StartPreview();
        EXPECT_TRUE(waitFor([&] { return events.inactive >= 1; }, 5000));
        EXPECT_TRUE(events.logContains("no video capture device")) << events.log.join('\n').toStdString();
        EXPECT_TRUE(grabber.VideoSizes().isEmpty());
    }
    qputenv("KESTROVA_TEST_CAMERA", "1");
}

// A component destroyed while it runs, serves and has events on their way.
TEST(VideoGrabber, DestroyedWhileRunning)
{
    const quint16 port = freePort();
    auto sender = std::make_unique<TVideoGrabber>();
    sender->setNetworkStreaming(ns_ASFDirectNetworkStreaming);
    sender->setASFNetworkPort(port);
    sender->setEventNotificationSynchrone(false);
    sender->StartPreview();
    auto player = std::make_unique<TVideoGrabber>();
    player->setVideoSource(vs_VideoFileOrURL);
    player->setVideoSource_FileOrURL(QStringLiteral("mms://127.0.0.1:%1").arg(port));
    EventRecorder events(player.get());
    player->StartPreview();
    ASSERT_TRUE(waitFor([&] { return events.frames > 3; }, 10000));
    player.reset();
    sender.reset();
    spin(200); // events still on their way find nothing destroyed: there is none to wait for
}

// A capture's own picture is made at the size it is shown at, following the component's
// size and the preferred size, while the captured size, the served stream and the camera
// mode stay as they are.
TEST(VideoGrabber, CapturedPictureIsMadeAtTheSizeItIsShownAt)
{
    const quint16 port = freePort();
    TVideoGrabber grabber;
    grabber.resize(356, 292);
    grabber.setVideoSize(1); // 640x480
    grabber.setNetworkStreaming(ns_ASFDirectNetworkStreaming);
    grabber.setASFNetworkPort(port);
    grabber.setASFVideoWidth(320);
    EventRecorder events(&grabber);
    grabber.StartPreview();
    const auto shownAt = [&](QSize size) {
        return waitFor([&] { return grabber.CurrentFrame().size() == size; }, 10000);
    };
    ASSERT_TRUE(shownAt(QSize(356, 267))) << events.log.join('\n').toStdString();
    EXPECT_EQ(QSize(grabber.VideoWidth(), grabber.VideoHeight()), QSize(640, 480));
    grabber.resize(200, 400);
    EXPECT_TRUE(shownAt(QSize(200, 150)));
    grabber.UseNearestVideoSize(320, 200, true);
    EXPECT_TRUE(shownAt(QSize(320, 200)));
    EXPECT_EQ(QSize(grabber.VideoWidth(), grabber.VideoHeight()), QSize(640, 480));
    EXPECT_EQ(events.reinitializing, 0); // the captured size never changed

    // A viewer still gets the sent size, whatever size the picture is shown at.
    TVideoGrabber player;
    player.setVideoSource(vs_VideoFileOrURL);
    player.setVideoSource_FileOrURL(QStringLiteral("mms://127.0.0.1:%1").arg(port));
    EventRecorder played(&player);
    player.StartPreview();
    ASSERT_TRUE(waitFor([&] { return played.frames > 3; }, 15000)) << played.log.join('\n').toStdString();
    EXPECT_EQ(QSize(player.VideoWidth(), player.VideoHeight()), QSize(320, 240));
    grabber.UseNearestVideoSize(0, 0, false);
    EXPECT_TRUE(shownAt(QSize(200, 150)));
    const quint32 before = player.FrameCount();
    EXPECT_TRUE(waitFor([&] { return player.FrameCount() > before + 3; }, 10000)); // still playing
    EXPECT_EQ(QSize(player.VideoWidth(), player.VideoHeight()), QSize(320, 240));
    EXPECT_EQ(played.inactive, 0);
}
