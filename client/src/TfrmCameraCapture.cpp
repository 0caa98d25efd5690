/*
 * Sets up the camera capture window around the grabber that TCaptureForm creates under the name
 * vgCamera. It sets the window's size and font and the grabber's placement, source device and ASF
 * width, then runs FormCreate.
 */
#include "TfrmCameraCapture.h"

#include "Config.h"
#include "VistaFuncs.h"
#include "video/TVideoGrabber.h"

TfrmCameraCapture::TfrmCameraCapture(const TConfig& config, FrameTextSetter setFrameText, QWidget* parent)
    : TCaptureForm(config, std::move(setFrameText), QStringLiteral("vgCamera"), parent)
{
    setObjectName(QStringLiteral("frmCameraCapture"));
    setWindowTitle(QStringLiteral("Camera Capture"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    resize(298, 243);
    TVideoGrabber* vgCamera = Grabber();
    // Larger than the window: the edges of the picture lie outside it.
    vgCamera->setGeometry(-58, -49, 356, 292);
    vgCamera->setVideoSource(vs_VideoCaptureDevice);
    vgCamera->setVideoDevice(0);
    vgCamera->setDroppedFramesPollingInterval(-1);
    vgCamera->setASFVideoWidth(320);
    FormCreate();
}

void TfrmCameraCapture::FormCreate()
{
    SetVistaFonts(this);
}
