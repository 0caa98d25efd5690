#include "TCaptureForm.h"

#include "CaptureDeviceListsOf.h"
#include "Config.h"
#include "MdiChild.h"
#include "TfrmLog.h"
#include "VideoLogTexts.h"
#include "video/TVideoGrabber.h"

#include <QCloseEvent>
#include <QTimer>

TCaptureForm::TCaptureForm(
    const TConfig& config, FrameTextSetter setFrameText, const QString& grabberName, QWidget* parent)
    : QWidget(parent)
    , m_config(config)
    , m_setFrameText(std::move(setFrameText))
    , m_grabber(new TVideoGrabber(this))
{
    m_grabber->setObjectName(grabberName);
    connect(m_grabber, &TVideoGrabber::OnPreviewStarted, this, &TCaptureForm::GrabberPreviewStarted);
    connect(m_grabber, &TVideoGrabber::OnFrameProgress, this, &TCaptureForm::GrabberFrameProgress);
    connect(m_grabber, &TVideoGrabber::OnLog, this, &TCaptureForm::GrabberLog);
    connect(m_grabber, &TVideoGrabber::OnInactive, this, &TCaptureForm::GrabberInactive);
    connect(m_grabber, &TVideoGrabber::OnDeviceLost, this, &TCaptureForm::GrabberDeviceLost);
    connect(m_grabber, &TVideoGrabber::OnDiskFull, this, &TCaptureForm::GrabberDiskFull);
    connect(m_grabber, &TVideoGrabber::OnReinitializing, this, &TCaptureForm::GrabberReinitializing);
    connect(m_grabber, &TVideoGrabber::OnDeviceArrivalOrRemoval, this,
        &TCaptureForm::GrabberDeviceArrivalOrRemoval);
}

TCaptureForm::~TCaptureForm()
{
    // The component goes with the window's children, after this object: no more events.
    disconnect(m_grabber, nullptr, this, nullptr);
}

void TCaptureForm::setServing(const TConfig& config, const QString& address)
{
    m_grabber->setNetworkStreaming(TNetworkStreaming(config.NetworkStreaming));
    m_grabber->setASFMediaServerPublishingPoint(config.MediaServerPublishingPointURL);
    m_grabber->setASFNetworkAddress(address);
}

bool TCaptureForm::isPreviewing() const
{
    return m_grabber->IsPreviewing();
}

void TCaptureForm::startPreview()
{
    m_grabber->StartPreview();
}

void TCaptureForm::stopPreview()
{
    m_grabber->StopPreview();
}

TCaptureDeviceLists TCaptureForm::deviceLists() const
{
    return CaptureDeviceListsOf(*m_grabber);
}

void TCaptureForm::setLogWindow(TfrmLog* log)
{
    m_log = log;
}

void TCaptureForm::log(const QString& line)
{
    if (m_log)
        m_log->add(line);
}

void TCaptureForm::closeEvent(QCloseEvent* event)
{
    MinimizeInsteadOfClose(this, event);
}

void TCaptureForm::GrabberPreviewStarted()
{
    for (const QString& line : PreviewStartedLines(*m_grabber))
        log(line);
}

void TCaptureForm::GrabberFrameProgress(quint32 FrameNumber, qint64, qint32 FrameId)
{
    if (!m_config.ShowLogPanels || !m_log || !m_setFrameText)
        return;
    m_setFrameText(windowTitle(), FrameProgressText(*m_grabber, FrameNumber, FrameId));
}

void TCaptureForm::GrabberLog(int, const QString& Severity, const QString& InfoMsg)
{
    log(QStringLiteral("[") + Severity + QStringLiteral("] ") + InfoMsg);
}

void TCaptureForm::GrabberInactive()
{
    log(QStringLiteral("(done.)"));
    // A machine without a camera: no point in trying again every second (and writing two
    // lines each time for as long as the program runs). Start again when one arrives.
    if (m_grabber->VideoSource() == vs_VideoCaptureDevice && m_grabber->VideoDevices().isEmpty()) {
        m_waitingForDevice = true;
        return;
    }
    // Start again from the event loop, not nested inside the component's own event; the
    // component reports inactive at most once a second, so a source that keeps failing
    // is retried once a second and the window stays responsive.
    if (m_restartQueued)
        return;
    m_restartQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_restartQueued = false;
        m_grabber->StartPreview();
    });
}

void TCaptureForm::GrabberDeviceLost()
{
    log(QStringLiteral("DEVICE LOST!"));
}

void TCaptureForm::GrabberDiskFull()
{
    log(QStringLiteral("DISK FULL!"));
}

void TCaptureForm::GrabberReinitializing()
{
    if (m_log)
        m_log->clear();
}

void TCaptureForm::GrabberDeviceArrivalOrRemoval(
    bool IsDeviceArrival, bool IsVideoDevice, const QString& DeviceName, qint32)
{
    for (const QString& line : DeviceArrivalOrRemovalLines(IsDeviceArrival, IsVideoDevice, DeviceName))
        log(line);
    if (m_waitingForDevice && IsDeviceArrival && IsVideoDevice) {
        m_waitingForDevice = false;
        // From the event loop, as after OnInactive.
        QTimer::singleShot(0, this, [this] {
            if (!m_grabber->IsPreviewing())
                m_grabber->StartPreview();
        });
    }
}
