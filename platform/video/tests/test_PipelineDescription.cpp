// The pipeline texts: what keeps the served stream low-latency and playable, and how a
// push address picks its protocol.
#include "video/DeviceCatalog.h"
#include "video/PipelineDescription.h"
#include "video/StreamSize.h"

#include <gtest/gtest.h>

using namespace video;

TEST(VideoPipelineText, ServedStreamIsLowLatencyH264InMatroska)
{
    CaptureDescription d;
    d.source = "ximagesrc";
    d.sourceCaps = "video/x-raw,framerate=15/1";
    d.output = CaptureDescription::ServeOnPort;
    d.port = 8805;
    QString error;
    const QString text = captureDescription(d, &error);
    for (const char* part : { "tune=zerolatency", "speed-preset=ultrafast", "key-int-max=30",
             "format=I420 ! x264enc", "matroskamux name=mux streamable=true", "port=8805",
             "sync-method=next-keyframe", "valve name=streamvalve drop=true ! queue",
             "videoscale name=streamscale ! capsfilter name=streamcaps" })
        EXPECT_TRUE(text.contains(part)) << part << " in " << text.toStdString();
    // videorate would hold every frame for one frame interval.
    EXPECT_FALSE(text.contains("videorate"));
    EXPECT_FALSE(text.contains("opusenc"));
    // Every interface unless the component is given an address of its own.
    EXPECT_TRUE(text.contains("host=0.0.0.0 port=8805")) << text.toStdString();
    d.address = "127.0.0.2";
    EXPECT_TRUE(captureDescription(d, &error).contains("host=\"127.0.0.2\" port=8805"));
    d.address.clear();

    d.audioSource = "pulsesrc";
    EXPECT_TRUE(captureDescription(d, &error).contains(" ! opusenc name=audioenc ! mux."));
    // The sound is encoded only while somebody watches, as the picture is.
    EXPECT_TRUE(captureDescription(d, &error).contains("audiosrc ! valve name=audiovalve drop=true ! queue"));
}

TEST(VideoPipelineText, PushProtocolFollowsTheAddress)
{
    QString error;
    EXPECT_TRUE(pushTail("rtmp://media/live/cam", &error).contains("flvmux"));
    EXPECT_TRUE(pushTail("rtmp://media/live/cam", &error).contains("rtmp2sink"));
    EXPECT_TRUE(pushTail("srt://media:9000", &error).contains("srtsink"));
    EXPECT_TRUE(pushTail("http://media/publish", &error).isEmpty());
    EXPECT_TRUE(error.contains("http://media/publish"));

    CaptureDescription d;
    d.source = "videotestsrc";
    d.output = CaptureDescription::PushToUrl;
    d.pushUrl = "mms://placeholder";
    error.clear();
    EXPECT_TRUE(captureDescription(d, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(VideoPipelineText, PlayerDecodesInSliceThreadsAndAddsAudioOnlyWhenRendered)
{
    PlayerDescription d;
    const QString silent = livePlayerDescription(d);
    EXPECT_TRUE(silent.contains("matroskademux"));
    EXPECT_TRUE(silent.contains("avdec_h264 thread-type=slice"));
    EXPECT_FALSE(silent.contains("opusdec"));
    d.renderAudio = true;
    d.muteAudio = true;
    d.audioSink = "pulsesink";
    const QString sound = livePlayerDescription(d);
    EXPECT_TRUE(sound.contains("mute=true"));
    EXPECT_TRUE(sound.contains("pulsesink name=audiosink sync=false async=false"));
    // Without PulseAudio: the automatic sink, a bin that has no "async" property.
    d.audioSink = "autoaudiosink";
    EXPECT_TRUE(
        livePlayerDescription(d).contains("autoaudiosink name=audiosink sync=false async-handling=true"));
}

TEST(VideoPipelineText, CaptureCapsFromIndexes)
{
    CaptureDevice cam;
    cam.sizes = { "640x480", "1280x720" };
    cam.subtypes = { "YUY2", "MJPG" };
    EXPECT_EQ(DeviceCatalog::captureCaps(cam, 1, 0, 15),
        "video/x-raw,format=YUY2,width=1280,height=720,framerate=15/1");
    EXPECT_EQ(DeviceCatalog::captureCaps(cam, 0, 1, 0), "image/jpeg,width=640,height=480 ! jpegdec");
    EXPECT_EQ(DeviceCatalog::captureCaps(cam, 5, -1, 7.5), "video/x-raw,framerate=15/2");
    EXPECT_EQ(DeviceCatalog::captureCaps(cam, -1, -1, 0), "");
    // A device with a subtype of its own gives it when none is asked for, and only then.
    cam.ownSubtype = "BGRx";
    EXPECT_EQ(DeviceCatalog::captureCaps(cam, 0, -1, 0), "video/x-raw,format=BGRx,width=640,height=480");
    EXPECT_EQ(DeviceCatalog::captureCaps(cam, -1, 0, 0), "video/x-raw,format=YUY2");
    EXPECT_EQ(DeviceCatalog::captureCaps(cam, -1, 1, 0), "image/jpeg ! jpegdec");
}

TEST(VideoPipelineText, SentSizeIsEvenAndKeepsTheShape)
{
    struct Case {
        int width, height, parN, parD, wanted, sentWidth, sentHeight;
    };
    const Case cases[] = {
        { 1280, 900, 1, 1, 320, 320, 226 }, // 225 scaled: odd
        { 1280, 800, 1, 1, 320, 320, 200 }, { 1023, 767, 1, 1, 0, 1024, 768 },
        { 800, 601, 1, 1, 0, 800, 602 }, { 176, 145, 1, 1, 321, 322, 264 },
        { 720, 576, 16, 15, 0, 768, 576 }, // non-square pixels shown square
        { 1, 1, 1, 1, 0, 2, 2 }, { 0, 0, 1, 1, 320, 2, 2 },
        { 640, 480, 0, 0, 320, 320, 240 }, // unknown pixel shape: square
    };
    for (const Case& c : cases) {
        const QSize size = evenStreamSize(c.width, c.height, c.parN, c.parD, c.wanted);
        EXPECT_EQ(size, QSize(c.sentWidth, c.sentHeight)) << c.width << "x" << c.height << " to " << c.wanted;
    }
}
