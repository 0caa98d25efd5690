// The member's own capture windows, the log window and the capture settings: the camera
// served on loopback and played in a viewer, the settings in their order, the log lines
// of the components' events, the restart after a stop, and closing to a minimised window.
#include "VideoWindowsTestSupport.h"

#include "ClientFixture.h"
#include "TDM.h"
#include "TMainForm.h"
#include "middleware/AstaClientSocket.h"

#include "ApplyCaptureSettings.h"
#include "OpenViewer.h"
#include "TChildForm.h"
#include "VelmoraNet.h"
#include "video/TVideoGrabber.h"
#include "widgets/TMemo.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QVariant>

using namespace videowindowstest;
using testsupport::waitFor;

namespace {
QStringList logLines(const OwnWindows& windows)
{
    return windows.log ? child<TMemo>(windows.log, "mmoLog")->Lines() : QStringList();
}

const QRegularExpression frameText(
    QStringLiteral("^frame: (\\d+) dropped:\\d+ time:\\d\\d:\\d\\d:\\d\\d \\d\\d$"));
} // namespace

class CaptureWindows : public VideoWindowsTest { };

TEST_F(CaptureWindows, CameraIsServedAndPlaysInAViewer)
{
    QStringList panel1;
    OpenCaptureWindows(
        mdi.get(), config, windows, [&](const QString&, const QString& text) { panel1.append(text); });

    // The log window (ShowLogPanels), then the desktop window, then the camera window.
    const QList<QMdiSubWindow*> frames = mdi->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0]->widget(), windows.log.data());
    EXPECT_EQ(frames[1]->widget(), windows.screen.data());
    EXPECT_EQ(frames[2]->widget(), windows.camera.data());
    EXPECT_EQ(frames[1]->windowTitle(), "Screen Capture");
    EXPECT_EQ(frames[2]->windowTitle(), "Camera Capture");
    TVideoGrabber* vgCamera = child<TVideoGrabber>(windows.camera, "vgCamera");
    EXPECT_EQ(vgCamera->NetworkStreaming(), ns_ASFDirectNetworkStreaming);
    EXPECT_EQ(
        child<TVideoGrabber>(windows.screen, "vgDesktop")->NetworkStreaming(), ns_ASFDirectNetworkStreaming);
    const int port = config.CameraPort.toInt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vgCamera->ServingPort() == port; }, 10000))
        << logLines(windows).join('\n').toStdString();

    QStringList notes;
    QPointer<TChildForm> viewer = OpenViewer(
        mdi.get(), config, "jdoe", 0, [](const QString&) { return QStringLiteral("127.0.0.1"); },
        [&](const QString& note) { notes.append(note); });
    ASSERT_TRUE(viewer);
    EXPECT_EQ(child<TVideoGrabber>(viewer, "VideoGrabber")->VideoSource_FileOrURL(),
        QStringLiteral("mms://127.0.0.1:%1").arg(port));
    EXPECT_EQ(notes, QStringList { "jdoe accepts 0" });

    // The viewer's frame counter grows.
    const auto viewerFrame = [&] {
        const QRegularExpressionMatch m = frameText.match(child<QLineEdit>(viewer, "edtFrameCount")->text());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewerFrame() >= 5; }, 15000))
        << child<TMemo>(viewer, "mmoLog")->Lines().join('\n').toStdString();
    const int seen = viewerFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewerFrame() > seen; }, 5000));
    EXPECT_EQ(vgCamera->ViewerCount(), 1);

    // The camera's lines in the log window, its frames in status panel 1.
    const QStringList lines = logLines(windows);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("video size: %1x%2").arg(vgCamera->VideoWidth()).arg(vgCamera->VideoHeight())))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^current frame rate: \\d+\\.\\d\\d fps\\.$")).size() >= 1);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("[info] serving \"Kestrova Test Camera\" on port %1").arg(port)))
        << lines.join('\n').toStdString();
    ASSERT_FALSE(panel1.isEmpty());
    EXPECT_TRUE(frameText.match(panel1.last()).hasMatch()) << panel1.last().toStdString();

    // Closing the viewer frees it; the camera goes on.
    viewer->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);
    EXPECT_EQ(mdi->subWindowList().size(), 3);
    EXPECT_TRUE(vgCamera->IsPreviewing());
}

// Several clients on one machine: each is given a loopback address of its own, publishes
// it (with UseLocalIPs) and serves its streams there alone, on the office's shared ports.
TEST_F(CaptureWindows, GivenLocalAddressIsPublishedAndServedOnAlone)
{
    qputenv("KESTROVA_LOCAL_ADDRESS", " 127.0.0.2 ");
    const auto restore = qScopeGuard([] { qunsetenv("KESTROVA_LOCAL_ADDRESS"); });
    EXPECT_EQ(GetLocalIPAddress(), "127.0.0.2");

    config.ShowLogPanels = false; // commands carried out at once
    OpenCaptureWindows(mdi.get(), config, windows, {});
    TVideoGrabber* vgCamera = child<TVideoGrabber>(windows.camera, "vgCamera");
    EXPECT_EQ(vgCamera->ASFNetworkAddress(), "127.0.0.2");
    EXPECT_EQ(child<TVideoGrabber>(windows.screen, "vgDesktop")->ASFNetworkAddress(), "127.0.0.2");
    const int port = config.CameraPort.toInt();
    ASSERT_EQ(vgCamera->ServingPort(), port) << logLines(windows).join('\n').toStdString();
    QTcpSocket own;
    own.connectToHost(QHostAddress("127.0.0.2"), quint16(port));
    EXPECT_TRUE(own.waitForConnected(5000));
    QTcpSocket other;
    other.connectToHost(QHostAddress("127.0.0.1"), quint16(port));
    EXPECT_FALSE(other.waitForConnected(2000));

    qunsetenv("KESTROVA_LOCAL_ADDRESS");
    EXPECT_NE(GetLocalIPAddress(), "127.0.0.2");
}

TEST_F(CaptureWindows, ApplyCaptureSettingsCarriesEverySettingToItsComponent)
{
    auto* camera = new TfrmCameraCapture(config, {});
    auto* screen = new TfrmScreenCapture(config, {});
    windows.camera = camera;
    windows.screen = screen;
    TVideoGrabber* vgCamera = child<TVideoGrabber>(camera, "vgCamera");
    TVideoGrabber* vgDesktop = child<TVideoGrabber>(screen, "vgDesktop");
    EXPECT_EQ(vgCamera->VideoSource(), vs_VideoCaptureDevice);
    EXPECT_EQ(vgCamera->ASFVideoWidth(), 320);
    EXPECT_EQ(vgDesktop->VideoSource(), vs_ScreenRecording);
    EXPECT_EQ(vgDesktop->DroppedFramesPollingInterval(), 10);

    config.FrameRate = 12.5;
    config.VideoSize = 2;
    config.VideoSubtype = 1;
    config.RenderAudio = true;
    config.MuteAudio = true;
    config.AudioDevice = 3;
    config.AudioInput = 1;
    config.CameraPort = "8805";
    config.DesktopPort = "88o6"; // not a number: port 0
    config.ShowLogPanels = true;
    ApplyCaptureSettings(config, camera, screen);
    for (TVideoGrabber* g : { vgCamera, vgDesktop }) {
        EXPECT_EQ(g->FrameRate(), 12.5);
        // The settings count the leading "default" item of the options dialog's lists.
        EXPECT_EQ(g->VideoSize(), 1);
        EXPECT_EQ(g->VideoSubtype(), 0);
        EXPECT_FALSE(g->EventNotificationSynchrone());
        EXPECT_FALSE(g->SyncCommands());
    }
    EXPECT_TRUE(vgCamera->AudioDeviceRendering());
    EXPECT_TRUE(vgCamera->MuteAudioRendering());
    EXPECT_EQ(vgCamera->AudioDevice(), 3);
    EXPECT_EQ(vgCamera->AudioInput(), 1);
    EXPECT_EQ(vgCamera->ASFNetworkPort(), 8805);
    EXPECT_EQ(vgDesktop->ASFNetworkPort(), 0);
    // The desktop gets no sound settings.
    EXPECT_FALSE(vgDesktop->AudioDeviceRendering());
    EXPECT_FALSE(vgDesktop->MuteAudioRendering());
    EXPECT_EQ(vgDesktop->AudioDevice(), 0);
    EXPECT_EQ(vgDesktop->AudioInput(), 0);

    // The stored defaults 0 and 0 leave the mode to the camera.
    config.VideoSize = 0;
    config.VideoSubtype = 0;
    config.ShowLogPanels = false;
    ApplyCaptureSettings(config, camera, screen);
    EXPECT_EQ(vgCamera->VideoSize(), -1);
    EXPECT_EQ(vgCamera->VideoSubtype(), -1);
    EXPECT_TRUE(vgCamera->EventNotificationSynchrone() && vgCamera->SyncCommands());
    EXPECT_TRUE(vgDesktop->EventNotificationSynchrone() && vgDesktop->SyncCommands());

    // Without a window nothing is touched.
    config.FrameRate = 30;
    ApplyCaptureSettings(config, nullptr, screen);
    ApplyCaptureSettings(config, camera, nullptr);
    EXPECT_EQ(vgDesktop->FrameRate(), 12.5);
    EXPECT_EQ(vgCamera->FrameRate(), 12.5);
}

namespace {
// Stands in for the video component: records every setting it is given, in order, in a
// list that the camera's and the desktop's share.
struct RecordingComponent {
    QString name;
    QStringList* calls;
    void record(const char* property, const QVariant& value)
    {
        calls->append(name + "." + property + "=" + value.toString());
    }
    void setFrameRate(double v) { record("FrameRate", v); }
    void setVideoSize(int v) { record("VideoSize", v); }
    void setVideoSubtype(int v) { record("VideoSubtype", v); }
    void setAudioDeviceRendering(bool v) { record("AudioDeviceRendering", v); }
    void setMuteAudioRendering(bool v) { record("MuteAudioRendering", v); }
    void setAudioDevice(int v) { record("AudioDevice", v); }
    void setAudioInput(int v) { record("AudioInput", v); }
    void setASFNetworkPort(int v) { record("ASFNetworkPort", v); }
    void setEventNotificationSynchrone(bool v) { record("EventNotificationSynchrone", v); }
    void setSyncCommands(bool v) { record("SyncCommands", v); }
};
} // namespace

// The settings reach the two components in one interleaved order, each pair camera first,
// and then the windows are restored, the screen's first.
TEST_F(CaptureWindows, ApplyCaptureSettingsKeepsItsOrder)
{
    config.FrameRate = 12.5;
    config.VideoSize = 2;
    config.VideoSubtype = 1;
    config.RenderAudio = true;
    config.MuteAudio = false;
    config.AudioDevice = 3;
    config.AudioInput = 1;
    config.CameraPort = "8805";
    config.DesktopPort = "88o6";
    config.ShowLogPanels = true;
    QStringList calls;
    RecordingComponent vgCamera { "vgCamera", &calls };
    RecordingComponent vgDesktop { "vgDesktop", &calls };
    ApplyCaptureSettingsTo(CaptureSettingValuesOf(config), vgCamera, vgDesktop);
    EXPECT_EQ(calls,
        QStringList({ "vgCamera.FrameRate=12.5", "vgDesktop.FrameRate=12.5", "vgCamera.VideoSize=1",
            "vgCamera.VideoSubtype=0", "vgDesktop.VideoSize=1", "vgDesktop.VideoSubtype=0",
            "vgCamera.AudioDeviceRendering=true", "vgCamera.MuteAudioRendering=false",
            "vgCamera.AudioDevice=3", "vgCamera.AudioInput=1", "vgCamera.ASFNetworkPort=8805",
            "vgDesktop.ASFNetworkPort=0", "vgCamera.EventNotificationSynchrone=false",
            "vgDesktop.EventNotificationSynchrone=false", "vgCamera.SyncCommands=false",
            "vgDesktop.SyncCommands=false" }));

    // The windows, through the real ones: minimised, then restored screen first.
    config.NetworkStreaming = 0;
    OpenCaptureWindows(mdi.get(), config, windows, {});
    QStringList restored;
    for (QWidget* form : std::initializer_list<QWidget*> { windows.camera, windows.screen }) {
        auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        ASSERT_TRUE(frame);
        frame->showMinimized();
        QObject::connect(frame, &QMdiSubWindow::windowStateChanged, frame,
            [&restored, form](Qt::WindowStates before, Qt::WindowStates now) {
                if ((before & Qt::WindowMinimized) && !(now & Qt::WindowMinimized))
                    restored.append(form->objectName());
            });
    }
    config.ShowCaptures = true;
    ApplyCaptureSettings(config, windows.camera, windows.screen);
    EXPECT_EQ(restored, QStringList({ "frmScreenCapture", "frmCameraCapture" }));
}

TEST_F(CaptureWindows, ShowCapturesRestoresMinimisedWindows)
{
    config.NetworkStreaming = 0;
    OpenCaptureWindows(mdi.get(), config, windows, {});
    QWidget* screenFrame = windows.screen->parentWidget();
    QWidget* cameraFrame = windows.camera->parentWidget();
    for (bool showCaptures : { false, true }) {
        config.ShowCaptures = showCaptures;
        windows.screen->close();
        windows.camera->close();
        ASSERT_TRUE(screenFrame->isMinimized() && cameraFrame->isMinimized());
        ApplyCaptureSettings(config, windows.camera, windows.screen);
        EXPECT_EQ(screenFrame->isMinimized(), !showCaptures);
        EXPECT_EQ(cameraFrame->isMinimized(), !showCaptures);
    }
    // Options confirmed: restored as well, and the components run again.
    windows.screen->close();
    windows.camera->close();
    RestartCaptureWindows(mdi.get(), config, windows);
    EXPECT_FALSE(screenFrame->isMinimized());
    EXPECT_FALSE(cameraFrame->isMinimized());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return child<TVideoGrabber>(windows.camera, "vgCamera")->IsPreviewing(); }, 5000));
}

TEST_F(CaptureWindows, ClosingTheWindowsMinimisesThemAndTheCameraKeepsRunning)
{
    config.NetworkStreaming = 0;
    config.ShowLogPanels = false; // commands carried out at once
    ShowLogWindow(mdi.get(), windows)->add("earlier line");
    OpenCaptureWindows(mdi.get(), config, windows, {});
    QPointer<TfrmCameraCapture> camera = windows.camera;
    ASSERT_TRUE(child<TVideoGrabber>(camera, "vgCamera")->IsPreviewing())
        << logLines(windows).join('\n').toStdString();

    for (QMdiSubWindow* window : mdi->subWindowList()) {
        window->close();
        EXPECT_TRUE(window->isMinimized()) << window->windowTitle().toStdString();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(camera && windows.log && windows.screen);
    EXPECT_TRUE(child<TVideoGrabber>(camera, "vgCamera")->IsPreviewing());

    // The Log command shows the same window with its lines; it never makes a second one.
    TfrmLog* log = windows.log;
    EXPECT_EQ(ShowLogWindow(mdi.get(), windows), log);
    EXPECT_EQ(mdi->subWindowList().size(), 3);
    EXPECT_TRUE(logLines(windows).contains("earlier line"));

    // A later connect keeps the pair: no second one that could not bind the same ports.
    OpenCaptureWindows(mdi.get(), config, windows, {});
    EXPECT_EQ(mdi->subWindowList().size(), 3);
    EXPECT_EQ(windows.camera.data(), camera.data());
    EXPECT_TRUE(child<TVideoGrabber>(camera, "vgCamera")->IsPreviewing());
}

TEST_F(CaptureWindows, ComponentEventsWriteTheirLinesToTheLogWindow)
{
    QStringList panel1;
    const auto setter
        = [&](const QString& source, const QString& text) { panel1.append(source + ": " + text); };
    auto* camera = new TfrmCameraCapture(config, setter);
    auto* screen = new TfrmScreenCapture(config, setter);
    windows.camera = camera;
    windows.screen = screen;
    TVideoGrabber* vgCamera = child<TVideoGrabber>(camera, "vgCamera");
    TVideoGrabber* vgDesktop = child<TVideoGrabber>(screen, "vgDesktop");

    // Without the log window no line is kept anywhere and panel 1 stays empty.
    emit vgCamera->OnLog(lt_Error, "error", "lost before the log window");
    emit vgCamera->OnFrameProgress(1, 0, 1);
    EXPECT_TRUE(panel1.isEmpty());

    ShowLogWindow(nullptr, windows);
    emit vgCamera->OnLog(lt_Error, "error", "cannot start");
    emit vgDesktop->OnDeviceLost();
    emit vgCamera->OnDiskFull();
    emit vgCamera->OnDeviceArrivalOrRemoval(true, true, "USB Camera", 1);
    emit vgDesktop->OnDeviceArrivalOrRemoval(false, false, "Headset", 0);
    EXPECT_EQ(logLines(windows),
        QStringList({ "[error] cannot start", "DEVICE LOST!", "DISK FULL!",
            "video device arrival:", "USB Camera", "audio device removal:", "Headset" }));

    // Reinitializing of either component clears the whole memo; later lines come again.
    emit vgDesktop->OnReinitializing();
    EXPECT_TRUE(logLines(windows).isEmpty());
    emit vgCamera->OnLog(lt_Info, "info", "again");
    EXPECT_EQ(logLines(windows), QStringList { "[info] again" });

    // Frame progress in panel 1 only while ShowLogPanels is on (read at every frame).
    emit vgDesktop->OnFrameProgress(7, 0, 1);
    EXPECT_EQ(panel1.size(), 1);
    config.ShowLogPanels = false;
    emit vgCamera->OnFrameProgress(8, 0, 1);
    EXPECT_EQ(panel1.size(), 1);
    EXPECT_TRUE(panel1[0].startsWith("Screen Capture: frame: 7 dropped:"));
}

TEST_F(CaptureWindows, AStoppedComponentIsStartedAgainFromTheEventLoop)
{
    config.NetworkStreaming = 0;
    config.ShowLogPanels = false; // commands carried out at once: a nested restart would show
    ShowLogWindow(nullptr, windows);
    auto* camera = new TfrmCameraCapture(config, {});
    camera->setLogWindow(windows.log);
    windows.camera = camera;
    TVideoGrabber* vgCamera = child<TVideoGrabber>(camera, "vgCamera");
    vgCamera->setSyncCommands(true);

    bool runningRightAfterTheEvent = true;
    QObject::connect(vgCamera, &TVideoGrabber::OnInactive, camera,
        [&] { runningRightAfterTheEvent = vgCamera->IsPreviewing(); });
    emit vgCamera->OnInactive();
    EXPECT_EQ(logLines(windows), QStringList { "(done.)" });
    EXPECT_FALSE(runningRightAfterTheEvent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vgCamera->IsPreviewing(); }, 5000));

    // Without the log window the component is started again all the same.
    vgCamera->StopPreview();
    delete windows.log.data();
    emit vgCamera->OnInactive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return vgCamera->IsPreviewing(); }, 5000));
}

// The real main window against a fake office: a server restart logs in again and keeps
// the one pair of capture windows serving, and a "SaveIniFile" broadcast with a new
// camera port moves the running camera stream there.
class CaptureWindowsInTheMainWindow : public clienttest::ClientTest { };

TEST_F(CaptureWindowsInTheMainWindow, ReconnectKeepsThePairAndABroadcastPortMovesTheStream)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    startLoggedIn("ann", "pw");
    const OwnWindows& windows = mainForm->ownWindows();
    ASSERT_TRUE(windows.camera && windows.screen);
    const QPointer<TfrmCameraCapture> camera = windows.camera;
    const QPointer<TfrmScreenCapture> screen = windows.screen;
    TVideoGrabber* vgCamera = child<TVideoGrabber>(camera, "vgCamera");
    const int port = config->CameraPort.toInt();
    ASSERT_TRUE(clienttest::waitFor([&] { return vgCamera->ServingPort() == port; }))
        << logLines(windows).join('\n').toStdString();

    const quint16 officePort = office.port();
    office.stop();
    ASSERT_TRUE(clienttest::waitFor([this] { return dm->socket().ReconnectTimerActive(); }));
    office.start(officePort);
    clienttest::whenDialogOpens(
        "frmLogin", [](QDialog* d) { clienttest::logInWith(d, "ann", "pw"); }, 8000);
    ASSERT_TRUE(clienttest::waitFor(
        [&] { return office.value("SELECT COUNT(*) FROM Audit WHERE Note='Punched in'") == "2"; }, 8000));
    QTest::qWait(1500); // a second pair would have failed on the ports by now
    EXPECT_EQ(mainForm->findChildren<TfrmCameraCapture*>().size(), 1);
    EXPECT_EQ(mainForm->findChildren<TfrmScreenCapture*>().size(), 1);
    EXPECT_EQ(windows.camera.data(), camera.data());
    EXPECT_EQ(windows.screen.data(), screen.data());
    EXPECT_EQ(vgCamera->ServingPort(), port);
    EXPECT_TRUE(logLines(windows).filter("Address already in use").isEmpty())
        << logLines(windows).join('\n').toStdString();

    const quint16 newPort = freePort();
    office.settingsText.replace(
        QStringLiteral("CameraPort=%1").arg(port), QStringLiteral("CameraPort=%1").arg(newPort));
    office.broadcast("SaveIniFile");
    ASSERT_TRUE(clienttest::waitFor([&] { return vgCamera->ServingPort() == newPort; }))
        << logLines(windows).join('\n').toStdString();
    EXPECT_EQ(config->CameraPort, QString::number(newPort));
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, newPort);
    EXPECT_TRUE(viewer.waitForConnected(5000));
}

// A machine without a camera: one failure is reported, then the window waits for a camera
// to arrive instead of trying (and writing two lines) every second; the log window keeps
// a bounded number of lines whatever runs into it.
TEST_F(CaptureWindows, WithoutACameraTheWindowWaitsForOneToArrive)
{
    qunsetenv("KESTROVA_TEST_CAMERA");
    const auto restore = qScopeGuard([] { qputenv("KESTROVA_TEST_CAMERA", "1"); });
    auto* probe = new TVideoGrabber;
    const bool noCamera = probe->VideoDevices().isEmpty();
    delete probe;
    if (!noCamera)
        GTEST_SKIP() << "this machine has a camera";

    ShowLogWindow(nullptr, windows);
    config.NetworkStreaming = 0;
    auto* camera = new TfrmCameraCapture(config, {});
    camera->setLogWindow(windows.log);
    windows.camera = camera;
    TVideoGrabber* vgCamera = child<TVideoGrabber>(camera, "vgCamera");
    windows.screen = new TfrmScreenCapture(config, {});
    ApplyCaptureSettings(config, camera, windows.screen);
    vgCamera->StartPreview();
    // The failure is reported once, then the window waits instead of starting again.
    ASSERT_TRUE(waitFor([&] { return camera->waitingForDevice(); }))
        << logLines(windows).join('\n').toStdString();
    EXPECT_EQ(logLines(windows).filter("no video capture device found").size(), 1)
        << logLines(windows).join('\n').toStdString();
    EXPECT_EQ(logLines(windows).filter("(done.)").size(), 1);
    EXPECT_FALSE(vgCamera->IsPreviewing());

    // A camera is plugged in: the component reports it, and the window starts it.
    qputenv("KESTROVA_TEST_CAMERA", "1");
    emit vgCamera->OnDeviceArrivalOrRemoval(true, true, "Kestrova Test Camera", 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vgCamera->FrameCount() > 0; }, 5000))
        << logLines(windows).join('\n').toStdString();

    for (int i = 0; i < TfrmLog::MaxLines + 500; ++i)
        windows.log->add(QString::number(i));
    EXPECT_EQ(child<TMemo>(windows.log, "mmoLog")->Count(), TfrmLog::MaxLines);
    EXPECT_EQ(logLines(windows).last(), QString::number(TfrmLog::MaxLines + 499));
}

// Options confirmed with the log panels turned on or off: the stop queued while commands
// were queued must not come after the start made once they are carried out at once, which
// left the camera stopped and its preview black.
TEST_F(CaptureWindows, TurningTheLogPanelsOffKeepsThePictureRunning)
{
    OpenCaptureWindows(mdi.get(), config, windows, {});
    TVideoGrabber* vgCamera = child<TVideoGrabber>(windows.camera, "vgCamera");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vgCamera->FrameCount() > 5; }, 10000));
    int frames = 0;
    QObject::connect(vgCamera, &TVideoGrabber::OnFrameProgress, [&] { ++frames; });
    for (bool panels : { false, true, false }) {
        SCOPED_TRACE(panels);
        config.ShowLogPanels = panels;
        // As from a menu command: inside an event the event loop is handling, where the
        // waiting events that run once are only those posted before that event.
        bool restarted = false;
        QMetaObject::invokeMethod(
            mdi.get(),
            [&] {
                RestartCaptureWindows(mdi.get(), config, windows);
                restarted = true;
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&] { return restarted; }));
        // Pictures keep coming well after the restart: a stop that came after the start
        // would end them within the first few.
        for (int stretch = 0; stretch < 2; ++stretch) {
            frames = 0;
            EXPECT_TRUE(waitFor([&] { return frames > 20; })) << logLines(windows).join('\n').toStdString();
        }
        EXPECT_TRUE(vgCamera->IsPreviewing()) << logLines(windows).join('\n').toStdString();
        EXPECT_FALSE(vgCamera->CurrentFrame().isNull());
    }
}
