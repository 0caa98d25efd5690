// The screen source on private Xvfb displays of several sizes: captured, served and
// played on loopback, at the captured size and at the narrower width of the sent picture.
// The encoder takes only even sizes, so screens whose width, height or scaled height is
// odd must still stream.
#include "VideoTestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

using namespace videotest;

namespace {

struct ScreenCase {
    int width;
    int height;
};

class VideoScreenSource : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override
    {
        if (!XvfbServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        QString error;
        ASSERT_TRUE(m_xvfb.start(GetParam().width, GetParam().height, &error)) << error.toStdString();
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb.display().toUtf8());
    }
    void TearDown() override
    {
        if (m_savedDisplay.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", m_savedDisplay);
    }

    XvfbServer m_xvfb;
    QByteArray m_savedDisplay;
};

} // namespace

TEST_P(VideoScreenSource, DesktopServedAndPlayed)
{
    const ScreenCase screen = GetParam();
    for (int width : { 0, 320, 321 }) {
        SCOPED_TRACE(width);
        const quint16 port = freePort();
        TVideoGrabber desktop;
        desktop.setObjectName("vgDesktop");
        desktop.setVideoSource(vs_ScreenRecording);
        desktop.setFrameRate(10);
        desktop.setNetworkStreaming(ns_ASFDirectNetworkStreaming);
        desktop.setASFNetworkPort(port);
        desktop.setASFVideoWidth(width);
        EventRecorder sent(&desktop);
        desktop.StartPreview();
        ASSERT_TRUE(desktop.IsPreviewing()) << sent.log.join('\n').toStdString();

        TVideoGrabber viewer;
        viewer.setVideoSource(vs_VideoFileOrURL);
        viewer.setVideoSource_FileOrURL(QStringLiteral("mms://localhost:%1").arg(port));
        EventRecorder played(&viewer);
        viewer.StartPreview();
        ASSERT_TRUE(waitFor([&] { return played.frames >= 5; }, 15000))
            << sent.log.join('\n').toStdString() << '\n'
            << played.log.join('\n').toStdString();
        // The preview shows the whole screen; the sent picture keeps its shape, at even sizes.
        EXPECT_EQ(desktop.VideoWidth(), screen.width);
        EXPECT_EQ(desktop.VideoHeight(), screen.height);
        const int sentWidth = width ? width : screen.width;
        EXPECT_EQ(viewer.VideoWidth() % 2, 0);
        EXPECT_EQ(viewer.VideoHeight() % 2, 0);
        EXPECT_LE(std::abs(viewer.VideoWidth() - sentWidth), 1);
        EXPECT_LE(std::abs(viewer.VideoHeight() - sentWidth * screen.height / screen.width), 2);
        // The source delivers frames no faster than asked; how close it comes to the rate on a
        // loaded machine is stream_bench's figure, not this test's.
        EXPECT_GT(desktop.CurrentFrameRate(), 0.0);
        EXPECT_LE(desktop.CurrentFrameRate(), 13.0);
        EXPECT_EQ(sent.inactive + played.inactive, 0);
    }
}

// 640x400 scales evenly; 1280x900 gives 320x225, 1366x768 gives 321x180.5, and 1023x767
// and 800x601 have an odd captured width or height.
INSTANTIATE_TEST_SUITE_P(Screens, VideoScreenSource,
    ::testing::Values(ScreenCase { 640, 400 }, ScreenCase { 1280, 900 }, ScreenCase { 1366, 768 },
        ScreenCase { 1023, 767 }, ScreenCase { 800, 601 }),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });
