// The screen source on a private Xvfb display: captured, served and played on loopback,
// at the captured size and at the narrower width of the sent picture.
#include "VideoTestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

using namespace videotest;

namespace {

class VideoScreenSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        QString error;
        ASSERT_TRUE(m_xvfb.start(640, 400, &error)) << error.toStdString();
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

TEST_F(VideoScreenSource, DesktopServedAndPlayed)
{
    for (int width : { 0, 320 }) {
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
            << played.log.join('\n').toStdString();
        EXPECT_EQ(desktop.VideoWidth(), 640); // the preview shows the whole screen
        EXPECT_EQ(desktop.VideoHeight(), 400);
        EXPECT_EQ(viewer.VideoWidth(), width ? 320 : 640);
        EXPECT_EQ(viewer.VideoHeight(), width ? 200 : 400);
        EXPECT_NEAR(desktop.CurrentFrameRate(), 10.0, 3.0);
        EXPECT_EQ(sent.inactive + played.inactive, 0);
    }
}
