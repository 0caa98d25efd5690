#include "TfrmCameraCapture.h"

#include "VistaFuncs.h"
#include "video/TVideoGrabber.h"

QPointer<TfrmCameraCapture> frmCameraCapture;

TfrmCameraCapture::TfrmCameraCapture(const TConfig& config, FrameTextSetter setFrameText, QWidget* parent)
    : TCaptureForm(config, std::move(setFrameText), parent)
    , vgCamera(new TVideoGrabber(this))
{
    setObjectName(QStringLiteral("frmCameraCapture"));
    setWindowTitle(QStringLiteral("Camera Capture"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(9);
    setFont(tahoma);
    resize(298, 243);
    // Larger than the window: the edges of the picture lie outside it.
    vgCamera->setObjectName(QStringLiteral("vgCamera"));
    vgCamera->setGeometry(-58, -49, 356, 292);
    vgCamera->setVideoSource(vs_VideoCaptureDevice);
    vgCamera->setVideoDevice(0);
    vgCamera->setDroppedFramesPollingInterval(-1);
    vgCamera->setASFVideoWidth(320);
    setGrabber(vgCamera);

    connect(vgCamera, &TVideoGrabber::OnPreviewStarted, this, &TfrmCameraCapture::vgCameraPreviewStarted);
    connect(vgCamera, &TVideoGrabber::OnFrameProgress, this, &TfrmCameraCapture::vgCameraFrameProgress);
    connect(vgCamera, &TVideoGrabber::OnLog, this, &TfrmCameraCapture::vgCameraLog);
    connect(vgCamera, &TVideoGrabber::OnInactive, this, &TfrmCameraCapture::vgCameraInactive);
    connect(vgCamera, &TVideoGrabber::OnDeviceLost, this, &TfrmCameraCapture::vgCameraDeviceLost);
    connect(vgCamera, &TVideoGrabber::OnDiskFull, this, &TfrmCameraCapture::vgCameraDiskFull);
    connect(vgCamera, &TVideoGrabber::OnReinitializing, this, &TfrmCameraCapture::vgCameraReinitializing);
    connect(vgCamera, &TVideoGrabber::OnDeviceArrivalOrRemoval, this,
        &TfrmCameraCapture::vgCameraDeviceArrivalOrRemoval);
    FormCreate();
}

void TfrmCameraCapture::FormCreate()
{
    SetVistaFonts(this);
}

void TfrmCameraCapture::vgCameraPreviewStarted()
{
    GrabberPreviewStarted();
}

void TfrmCameraCapture::vgCameraFrameProgress(quint32 FrameNumber, qint64 FrameTime, qint32 FrameId)
{
    GrabberFrameProgress(FrameNumber, FrameTime, FrameId);
}

void TfrmCameraCapture::vgCameraLog(int LogType, const QString& Severity, const QString& InfoMsg)
{
    GrabberLog(LogType, Severity, InfoMsg);
}

void TfrmCameraCapture::vgCameraInactive()
{
    GrabberInactive();
}

void TfrmCameraCapture::vgCameraDeviceLost()
{
    GrabberDeviceLost();
}

void TfrmCameraCapture::vgCameraDiskFull()
{
    GrabberDiskFull();
}

void TfrmCameraCapture::vgCameraReinitializing()
{
    GrabberReinitializing();
}

void TfrmCameraCapture::vgCameraDeviceArrivalOrRemoval(
    bool IsDeviceArrival, bool IsVideoDevice, const QString& DeviceName, qint32 DeviceIndex)
{
    GrabberDeviceArrivalOrRemoval(IsDeviceArrival, IsVideoDevice, DeviceName, DeviceIndex);
}
