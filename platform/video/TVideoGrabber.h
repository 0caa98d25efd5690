#pragma once
// The video component: captures a camera, the screen or a played stream, shows it as a
// picture in itself (a QWidget), and serves or sends what it captures as a live stream.
//
// Roles. A camera or screen component with NetworkStreaming 1 serves its stream on
// ASFNetworkPort to any number of players; with 2 it pushes it to the publishing point
// (rtmp://, rtmps:// or srt://); with 0 it only shows the preview. A player
// (VideoSource vs_VideoFileOrURL) plays "mms://host:port" (or "tcp://host:port") as the
// stream another component serves there, and any other file or URL through GStreamer.
//
// Events are Qt signals, always raised on the GUI thread. With EventNotificationSynchrone
// they are raised as soon as the component learns of them (inside a command that causes
// them), else queued to the event loop. With SyncCommands StartPreview and StopPreview
// finish their work before they return, else they are queued; a queued command that a
// later one overtakes is dropped. OnInactive is always raised
// from the event loop, never inside StartPreview, and at least a second after the previous
// OnInactive, so a component that restarts from OnInactive does not spin.
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTimer;

namespace video {
class DeviceWatcher;
class StreamConnector;
class VideoPipeline;
struct CaptureDevice;
}

enum TVideoSource { vs_VideoCaptureDevice = 0, vs_ScreenRecording = 1, vs_VideoFileOrURL = 2 };
enum TNetworkStreaming {
    ns_Disabled = 0,
    ns_ASFDirectNetworkStreaming = 1,
    ns_ASFStreamingToPublishingPoint = 2,
};
enum TLogType { lt_Info = 0, lt_Warning = 1, lt_Error = 2 };

class TVideoGrabber : public QWidget {
    Q_OBJECT
public:
    explicit TVideoGrabber(QWidget* parent = nullptr);
    ~TVideoGrabber() override;

    // Properties. Changes while running are kept and take effect at the next start
    // (MuteAudioRendering and ASFNetworkPort at once).
    TVideoSource VideoSource() const { return m_videoSource; }
    void setVideoSource(TVideoSource value) { m_videoSource = value; }
    int VideoDevice() const { return m_videoDevice; }
    void setVideoDevice(int value) { m_videoDevice = value; }
    QString VideoSource_FileOrURL() const { return m_fileOrUrl; }
    void setVideoSource_FileOrURL(const QString& value) { m_fileOrUrl = value; }
    // Frames per second; 0: the device's own rate (15 for the screen).
    double FrameRate() const { return m_frameRate; }
    void setFrameRate(double value) { m_frameRate = value; }
    // Indexes into VideoSizes() and VideoSubtypes(); outside the list: the device chooses.
    int VideoSize() const { return m_videoSize; }
    void setVideoSize(int value) { m_videoSize = value; }
    int VideoSubtype() const { return m_videoSubtype; }
    void setVideoSubtype(int value) { m_videoSubtype = value; }
    // Audio: a camera component sends its audio capture device's sound with its stream;
    // a player plays the stream's sound. Mute silences what a player plays.
    bool AudioDeviceRendering() const { return m_audioRendering; }
    void setAudioDeviceRendering(bool value) { m_audioRendering = value; }
    bool MuteAudioRendering() const { return m_muteAudio; }
    void setMuteAudioRendering(bool value);
    int AudioDevice() const { return m_audioDevice; }
    void setAudioDevice(int value) { m_audioDevice = value; }
    int AudioInput() const { return m_audioInput; }
    void setAudioInput(int value) { m_audioInput = value; }
    int ASFNetworkPort() const { return m_port; }
    // A component serving its stream moves it to a new port at once (it starts again).
    void setASFNetworkPort(int value);
    // The local address the stream is served on (an IPv4 address of this machine, such as
    // 127.0.0.2 when several members share one machine); empty: every IPv4 interface.
    QString ASFNetworkAddress() const { return m_address; }
    void setASFNetworkAddress(const QString& value) { m_address = value; }
    TNetworkStreaming NetworkStreaming() const { return m_networkStreaming; }
    void setNetworkStreaming(TNetworkStreaming value) { m_networkStreaming = value; }
    QString ASFMediaServerPublishingPoint() const { return m_publishingPoint; }
    void setASFMediaServerPublishingPoint(const QString& value) { m_publishingPoint = value; }
    // Width of the sent stream's picture (height follows the aspect ratio); 0 or less
    // keeps the captured width.
    int ASFVideoWidth() const { return m_streamWidth; }
    void setASFVideoWidth(int value) { m_streamWidth = value; }
    int DroppedFramesPollingInterval() const { return m_droppedPolling; }
    void setDroppedFramesPollingInterval(int value) { m_droppedPolling = value; }
    bool EventNotificationSynchrone() const { return m_eventsSync; }
    void setEventNotificationSynchrone(bool value) { m_eventsSync = value; }
    bool SyncCommands() const { return m_commandsSync; }
    void setSyncCommands(bool value) { m_commandsSync = value; }

    // Operations.
    void StartPreview();
    void StopPreview();
    // Shows the picture at the size nearest to the preferred one: exactly that size with
    // Stretch, else the largest size of the picture's shape that fits in it. A width or
    // height of 0 or less: no preferred size (the picture fits the component).
    void UseNearestVideoSize(int PreferredWidth, int PreferredHeight, bool Stretch);

    // Lists, in the order the index properties refer to.
    QStringList VideoDevices() const;
    QStringList VideoSizes() const;
    QStringList VideoSubtypes() const;
    QStringList AudioDevices() const;
    QStringList AudioInputs() const;

    // Read-outs.
    bool IsPreviewing() const { return m_state != State::Stopped; }
    int VideoWidth() const { return m_pictureSize.width(); }
    int VideoHeight() const { return m_pictureSize.height(); }
    int DisplayWidth() const { return displayRect().width(); }
    int DisplayHeight() const { return displayRect().height(); }
    double CurrentFrameRate() const;
    // Information on a recent frame: item 0 the frame number, 1 the frames dropped so far,
    // 2 to 5 the frame time since the picture started (hours, minutes, seconds,
    // hundredths). -1 for a frame no longer kept or an unknown item.
    qint64 FrameInfo(qint32 FrameId, int Item) const;
    // The frame on show (null before the first one); a capture's comes at the size it is
    // shown at.
    QImage CurrentFrame() const { return m_image; }
    quint32 FrameCount() const { return m_frameNumber; }
    // The port the stream is served on while it is (0 otherwise); the viewers connected.
    int ServingPort() const;
    int ViewerCount() const;

    // The least time between two OnInactive reports (1 s): a window that restarts the
    // component from OnInactive retries at that pace and does not spin.
    int InactivePause() const { return m_inactivePauseMs; }
    void setInactivePause(int ms) { m_inactivePauseMs = qMax(0, ms); }

signals:
    void OnPreviewStarted();
    void OnFrameProgress(quint32 FrameNumber, qint64 FrameTime, qint32 FrameId);
    void OnLog(int LogType, const QString& Severity, const QString& InfoMsg);
    void OnInactive();
    void OnDeviceLost();
    void OnDiskFull();
    void OnReinitializing();
    void OnDeviceArrivalOrRemoval(
        bool IsDeviceArrival, bool IsVideoDevice, const QString& DeviceName, qint32 DeviceIndex);
    void OnDirectNetworkStreamingHostUrl(const QString& HostUrl, const QString& HostName, qint32 HostPort);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class State { Stopped, Connecting, Running };
    struct FrameRecord {
        qint32 id;
        quint32 number;
        qint64 dropped;
        qint64 timeMs;
    };

    void runCommand(void (TVideoGrabber::*command)());
    void startNow();
    void stopNow();
    void startCapture();
    void startPlayer();
    void startStreamPlayer(int fd);
    bool runPipeline(const QString& description, int socketFd = -1);
    void failStart(const QString& message);
    void log(TLogType type, const QString& message);
    template <class F> void raise(F&& event);
    void scheduleInactive();
    void onFrameReady();
    void onPipelineError(const QString& source, const QString& message, bool audio);
    void onEndOfStream();
    void onWatchdog();
    void watchDevices();
    void onDeviceChange(bool arrival, bool isVideo, const QString& name, const QString& path);
    QRect displayRect() const;
    // A capture's frames are made at the size they are shown at.
    void fitPicture();
    int defaultFrameRateFor(TVideoSource source) const;

    // Settings.
    TVideoSource m_videoSource = vs_VideoCaptureDevice;
    int m_videoDevice = 0;
    QString m_fileOrUrl;
    double m_frameRate = 0;
    int m_videoSize = -1;
    int m_videoSubtype = -1;
    bool m_audioRendering = false;
    bool m_muteAudio = false;
    int m_audioDevice = 0;
    int m_audioInput = 0;
    int m_port = 0;
    QString m_address;
    TNetworkStreaming m_networkStreaming = ns_Disabled;
    QString m_publishingPoint;
    int m_streamWidth = 0;
    int m_droppedPolling = -1;
    bool m_eventsSync = true;
    bool m_commandsSync = true;
    int m_preferredWidth = 0;
    int m_preferredHeight = 0;
    bool m_stretch = false;

    // Running state.
    State m_state = State::Stopped;
    quint64 m_session = 0; // bumped by every start and stop; stale reports are dropped
    quint64 m_command = 0; // bumped by every StartPreview and StopPreview
    video::VideoPipeline* m_pipeline;
    video::StreamConnector* m_connector;
    video::DeviceWatcher* m_watcher = nullptr;
    QTimer* m_watchdog;
    QString m_target; // what is captured or played, for log lines
    QString m_devicePath; // the camera in use
    bool m_withoutAudio = false; // the audio branch failed: run with picture only
    bool m_noAudioOutputReported = false;
    QImage m_image;
    QSize m_pictureSize; // as captured or received
    quint32 m_frameNumber = 0;
    qint64 m_dropped = 0;
    qint32 m_nextFrameId = 1;
    QList<FrameRecord> m_frames; // the most recent frames
    QElapsedTimer m_pictureClock; // since the first frame
    QElapsedTimer m_lastFrame; // since the newest frame (or the start)
    QList<qint64> m_frameTimes; // arrival times (ms) over the last second or so
    QElapsedTimer m_sinceInactive;
    int m_inactivePauseMs = 1000;
    bool m_inactivePending = false;
};
