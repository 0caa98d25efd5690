#pragma once
// Shared by the tests of the viewer and capture windows: the test-pattern camera, a free
// loopback port, an MDI area to put the windows in, and settings without any file.
#include "Config.h"
#include "FindChild.h"
#include "OwnWindows.h"
#include "TestSupport.h"
#include "TfrmCameraCapture.h"
#include "TfrmLog.h"
#include "TfrmScreenCapture.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace videowindowstest {

// The windows capture GStreamer's test pattern, whatever cameras the machine has.
inline const bool testCamera = qputenv("KESTROVA_TEST_CAMERA", "1");

using testsupport::freePort;

inline void spin(int ms)
{
    QTest::qWait(ms);
}

class VideoWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mdi = std::make_unique<QMdiArea>();
        mdi->resize(1200, 900);
        mdi->show();
        // The settings' defaults as a new member has them, with ports nobody uses.
        config.ShowLogPanels = true;
        config.ShowCaptures = true;
        config.RenderAudio = false;
        config.NetworkStreaming = 1;
        config.CameraPort = QString::number(freePort());
        config.DesktopPort = QString::number(freePort());
    }

    void TearDown() override
    {
        mdi.reset();
        // Windows made outside the MDI area go here.
        delete windows.log.data();
        delete windows.camera.data();
        delete windows.screen.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TConfig config { Program::Client };
    std::unique_ptr<QMdiArea> mdi;
    // The log window and capture windows the tests make.
    OwnWindows windows;
};

} // namespace videowindowstest
