#pragma once
// TChildForm: a viewer, an MDI child window that plays one colleague's live stream
// (camera or desktop) with an optional log panel and frame counter beside the picture.
// Any number may be open; each is freed when it is closed.
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;
class TConfig;
class TMemo;
class TVideoGrabber;

class TChildForm : public QWidget {
    Q_OBJECT
public:
    // FormCreate runs here and applies the member's settings to VideoGrabber. config is
    // read again at every frame (ShowLogPanels); it must outlive the window.
    explicit TChildForm(const TConfig& config, QWidget* parent = nullptr);
    ~TChildForm() override;

    // The preferred picture size of a PreferredVideoSize value: 0 asks for none (0 by 0),
    // 1 to 12 the presets from 88x60 to 768x576; nothing above 12.
    static std::optional<QSize> PreferredVideoSizePreset(int PreferredVideoSize);

    // The stream VideoGrabber plays: a file or URL.
    void setStreamAddress(const QString& address);
    // Starts playing the stream.
    void Play();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void VideoGrabberPreviewStarted();
    void VideoGrabberFrameProgress(quint32 FrameNumber, qint64 FrameTime, qint32 FrameId);
    void VideoGrabberLog(int LogType, const QString& Severity, const QString& InfoMsg);
    void VideoGrabberInactive();
    void VideoGrabberDeviceLost();
    void VideoGrabberDiskFull();
    void VideoGrabberReinitializing();
    void VideoGrabberDeviceArrivalOrRemoval(
        bool IsDeviceArrival, bool IsVideoDevice, const QString& DeviceName, qint32 DeviceIndex);
    void VideoGrabberDirectNetworkStreamingHostUrl(
        const QString& HostUrl, const QString& HostName, qint32 HostPort);

    void FormCreate();
    // Widens the frame counter (and the log panel under it) to the longest counter text.
    void fitFrameCounter();
    // Stops playing; the window is freed (its close action).
    void FormClose(QCloseEvent* event);

    QLineEdit* edtFrameCount;
    TMemo* mmoLog;
    TVideoGrabber* VideoGrabber;
    const TConfig& m_config;
    bool m_closed = false;
    bool m_restartQueued = false;
};
