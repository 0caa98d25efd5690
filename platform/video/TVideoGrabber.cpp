/*
 * A widget that, by m_videoSource, captures a camera or the screen (showing it and, by
 * m_networkStreaming, serving it on a TCP port or pushing it to a media server) or plays a file,
 * URL or served live stream, painting each frame it gets. StartPreview and StopPreview go through
 * runCommand; each start stops first, builds a pipeline text or a playbin and hands it to
 * VideoPipeline. Frames, errors and end of stream come back as VideoPipeline signals; failures and
 * stalls stop the component and schedule OnInactive. m_session counts stops so that a delayed
 * OnInactive from an older run is dropped, and m_eventsSync decides whether events are emitted at
 * once or queued.
 */
#include "video/TVideoGrabber.h"

#include "video/DeviceCatalog.h"
#include "video/DeviceWatcher.h"
#include "video/GstRuntime.h"
#include "video/PipelineDescription.h"
#include "video/StreamAddress.h"
#include "video/StreamConnector.h"
#include "video/VideoLogging.h"
#include "video/VideoPipeline.h"

#include <QFile>
#include <QHostInfo>
#include <QMetaObject>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <gst/gst.h>

using namespace video;

namespace {

// A player that connects but gets no picture for this long gives up and reports inactive.
constexpr int stallTimeoutMs = 10000;
// How long the TCP connection to a served live stream may take before the start fails.
constexpr int connectTimeoutMs = 5000;
// How long a synchronous command waits for a capture pipeline to reach playing.
constexpr int syncStartWaitMs = 3000;
// Number of frame records FrameInfo can still answer for; older ids give -1.
constexpr int framesKept = 64;

// The same text goes into the log line and into OnLog's second argument; any type other than
// warning or error is "info".
const char* severityText(TLogType type)
{
    switch (type) {
    case lt_Warning:
        return "warning";
    case lt_Error:
        return "error";
    default:
        return "info";
    }
}

} // namespace

// Every pixel is painted by paintEvent (black or picture), so Qt need not clear the background
// first. The watchdog ticks each second but only runs while a pipeline runs.
TVideoGrabber::TVideoGrabber(QWidget* parent)
    : QWidget(parent)
    , m_pipeline(new VideoPipeline(this))
    , m_connector(new StreamConnector(this))
    , m_watchdog(new QTimer(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_pipeline, &VideoPipeline::frameReady, this, &TVideoGrabber::onFrameReady);
    connect(m_pipeline, &VideoPipeline::error, this, &TVideoGrabber::onPipelineError);
    connect(m_pipeline, &VideoPipeline::warning, this,
        [this](const QString&, const QString& message) { log(lt_Warning, message); });
    connect(m_pipeline, &VideoPipeline::endOfStream, this, &TVideoGrabber::onEndOfStream);
    connect(m_connector, &StreamConnector::connected, this, &TVideoGrabber::startStreamPlayer);
    connect(m_connector, &StreamConnector::failed, this, &TVideoGrabber::failStart);
    m_watchdog->setInterval(1000);
    connect(m_watchdog, &QTimer::timeout, this, &TVideoGrabber::onWatchdog);
}

// Bumping m_session makes a pending OnInactive timer return without emitting.
TVideoGrabber::~TVideoGrabber()
{
    ++m_session;
    m_connector->cancel();
    m_pipeline->stop();
}

// With m_eventsSync the event is emitted inside the current call; otherwise it is queued to the
// event loop. The lambdas capture their values, so a queued event reports what held when it was
// raised.
template <class F> void TVideoGrabber::raise(F&& event)
{
    if (m_eventsSync)
        event();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(event), Qt::QueuedConnection);
}

// Every message goes to the lcVideo category at once, whatever m_eventsSync says; only OnLog
// follows raise.
void TVideoGrabber::log(TLogType type, const QString& message)
{
    qCInfo(lcVideo).noquote() << objectName() << severityText(type) << message;
    raise([this, type, message] { emit OnLog(type, QString::fromLatin1(severityText(type)), message); });
}

// "audiovolume" is the volume element that livePlayerDescription names from audioBinPrefix; for a
// file or URL the playbin's mute property is set through a null element name.
void TVideoGrabber::setMuteAudioRendering(bool value)
{
    m_muteAudio = value;
    m_pipeline->setBoolProperty("audiovolume", "mute", value);
    if (m_videoSource == vs_VideoFileOrURL)
        m_pipeline->setBoolProperty(nullptr, "mute", value);
}

// An unchanged port returns at once, so setting the same value never restarts the server.
void TVideoGrabber::setASFNetworkPort(int value)
{
    if (value == m_port)
        return;
    m_port = value;
    // Viewers opened after the change look for the stream on the new port: a running
    // server moves there now rather than at some later start.
    if (m_state != State::Stopped && m_videoSource != vs_VideoFileOrURL
        && m_networkStreaming == ns_ASFDirectNetworkStreaming) {
        log(lt_Info, QStringLiteral("stream port changed to %1: starting again").arg(value));
        StartPreview();
    }
}

// Also restarts a running component, since startNow stops first.
void TVideoGrabber::StartPreview()
{
    runCommand(&TVideoGrabber::startNow);
}

void TVideoGrabber::StopPreview()
{
    runCommand(&TVideoGrabber::stopNow);
}

// The counter grows on synchronous commands too. Example: a queued stop gets id 5, a synchronous
// start then takes id 6 and runs; when the stop's turn comes 5 != 6, so it is skipped.
void TVideoGrabber::runCommand(void (TVideoGrabber::*command)())
{
    // The latest command wins: a queued one that a later command has overtaken is dropped.
    // Otherwise a stop queued while SyncCommands was off would run after a start carried
    // out at once since, and leave the component stopped with no event to restart it.
    const quint64 id = ++m_command;
    if (m_commandsSync) {
        (this->*command)();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, id, command] {
            if (id == m_command)
                (this->*command)();
        },
        Qt::QueuedConnection);
}

// Each stop, including the one at the start of every start, bumps m_session and clears
// m_inactivePending, so an OnInactive scheduled for an earlier run is never emitted after it.
void TVideoGrabber::stopNow()
{
    ++m_session;
    m_inactivePending = false;
    m_connector->cancel();
    m_pipeline->stop();
    m_watchdog->stop();
    m_state = State::Stopped;
}

// Per-run counters and the picture are reset, and update() paints black until the first frame
// arrives. m_nextFrameId is not reset, so frame ids stay distinct across runs.
void TVideoGrabber::startNow()
{
    stopNow();
    m_frameNumber = 0;
    m_dropped = 0;
    m_frames.clear();
    m_frameTimes.clear();
    m_withoutAudio = false;
    m_devicePath.clear();
    m_image = QImage();
    m_pictureSize = QSize();
    update();
    if (m_videoSource == vs_VideoFileOrURL)
        startPlayer();
    else
        startCapture();
}

// Every start failure logs an error, leaves the component stopped and schedules OnInactive.
void TVideoGrabber::failStart(const QString& message)
{
    log(lt_Error, message);
    stopNow();
    scheduleInactive();
}

// At most one OnInactive is pending, and two are spaced at least m_inactivePauseMs apart. Example:
// pause 1000 ms, last OnInactive 300 ms ago: delay 700 ms; none emitted yet: since equals the
// pause, delay 0.
void TVideoGrabber::scheduleInactive()
{
    if (m_inactivePending)
        return;
    m_inactivePending = true;
    const qint64 since = m_sinceInactive.isValid() ? m_sinceInactive.elapsed() : m_inactivePauseMs;
    const int delay = since >= m_inactivePauseMs ? 0 : int(m_inactivePauseMs - since);
    const quint64 session = m_session;
    // Always from the event loop: a handler that starts the component again from
    // OnInactive never runs nested inside the command that failed.
    QTimer::singleShot(delay, this, [this, session] {
        if (session != m_session || !m_inactivePending)
            return;
        m_inactivePending = false;
        m_sinceInactive.start();
        raise([this] { emit OnInactive(); });
    });
}

// Screen capture defaults to 15 frames per second; 0 for other sources means no rate is known.
int TVideoGrabber::defaultFrameRateFor(TVideoSource source) const
{
    return source == vs_ScreenRecording ? 15 : 0;
}

// Fails early when DISPLAY is unset, no camera exists or the served port is out of range; an
// out-of-range camera index falls back to the first device with a warning.
void TVideoGrabber::startCapture()
{
    CaptureDescription d;
    if (m_videoSource == vs_ScreenRecording) {
        const QString display = qEnvironmentVariable("DISPLAY");
        if (display.isEmpty()) {
            failStart(QStringLiteral("no X display to capture the screen from (DISPLAY is not set)"));
            return;
        }
        const double rate = m_frameRate > 0 ? m_frameRate : defaultFrameRateFor(vs_ScreenRecording);
        d.source = QStringLiteral("ximagesrc display-name=%1 use-damage=false show-pointer=true")
                       .arg(quoted(display));
        d.sourceCaps = QStringLiteral("video/x-raw,framerate=") + DeviceCatalog::fraction(rate);
        m_target = QStringLiteral("the screen of display %1").arg(display);
    } else {
        // Arrivals and removals are reported from the first camera start on, with or
        // without a device, so a window can wait for a camera to be plugged in.
        watchDevices();
        const QList<CaptureDevice> devices = DeviceCatalog::videoDevices();
        if (devices.isEmpty()) {
            failStart(QStringLiteral("no video capture device found"));
            return;
        }
        int index = m_videoDevice;
        if (index < 0 || index >= devices.size()) {
            log(lt_Warning,
                QStringLiteral("video device %1 does not exist: using \"%2\"")
                    .arg(index)
                    .arg(devices[0].name));
            index = 0;
        }
        const CaptureDevice& device = devices[index];
        d.source = device.element;
        d.sourceCaps = DeviceCatalog::captureCaps(device, m_videoSize, m_videoSubtype, m_frameRate);
        m_devicePath = device.path;
        m_target = QStringLiteral("\"%1\"").arg(device.name);
    }

    // The port is checked here because CaptureDescription holds a quint16: 70000 would otherwise
    // wrap to 4464.
    switch (m_networkStreaming) {
    case ns_ASFDirectNetworkStreaming:
        if (m_port <= 0 || m_port > 65535) {
            failStart(QStringLiteral("cannot serve the stream: %1 is not a valid port").arg(m_port));
            return;
        }
        d.output = CaptureDescription::ServeOnPort;
        d.port = quint16(m_port);
        d.address = m_address.trimmed();
        break;
    case ns_ASFStreamingToPublishingPoint:
        d.output = CaptureDescription::PushToUrl;
        d.pushUrl = m_publishingPoint.trimmed();
        break;
    default:
        d.output = CaptureDescription::PreviewOnly;
        break;
    }
    m_pipeline->setStreamWidth(m_streamWidth);

    // Sound is captured only from a camera that sends a stream, never for preview only or the
    // screen.
    QString audioName;
    if (m_videoSource == vs_VideoCaptureDevice && m_audioRendering
        && d.output != CaptureDescription::PreviewOnly) {
        const QList<CaptureDevice> audio = DeviceCatalog::audioDevices();
        if (audio.isEmpty()) {
            log(lt_Info, QStringLiteral("no audio capture device: the stream carries no sound"));
        } else {
            // An out-of-range audio index silently uses the first device.
            const int index = m_audioDevice >= 0 && m_audioDevice < audio.size() ? m_audioDevice : 0;
            d.audioSource = audio[index].element;
            audioName = audio[index].name;
        }
    }

    QString error;
    const QString description = captureDescription(d, &error);
    if (description.isEmpty()) {
        failStart(error);
        return;
    }
    // A failure not caused by the audio branch was already reported by runPipeline. An audio
    // failure is retried once without sound; if that fails too, runPipeline reports it.
    if (!runPipeline(description)) {
        if (!m_pipeline->audioFailed() || d.audioSource.isEmpty())
            return;
        log(lt_Warning,
            QStringLiteral("audio capture from \"%1\" failed: the stream carries no sound").arg(audioName));
        d.audioSource.clear();
        // No error pointer is needed: the output part is the same one that built a moment ago.
        if (!runPipeline(captureDescription(d, nullptr)))
            return;
    }
    if (d.output == CaptureDescription::ServeOnPort) {
        log(lt_Info, QStringLiteral("serving %1 on port %2").arg(m_target).arg(d.port));
        const QString hostName = QHostInfo::localHostName();
        const QString url = QStringLiteral("mms://%1:%2").arg(hostName).arg(d.port);
        const qint32 port = d.port;
        raise([this, url, hostName, port] { emit OnDirectNetworkStreamingHostUrl(url, hostName, port); });
    } else if (d.output == CaptureDescription::PushToUrl) {
        log(lt_Info, QStringLiteral("sending %1 to %2").arg(m_target, d.pushUrl));
    }
}

// Only a synchronous command on a capture waits for playing. An audio failure returns false
// unreported, so startCapture can retry. Success marks the component running and restarts the
// stall clock and the watchdog.
bool TVideoGrabber::runPipeline(const QString& description, int socketFd)
{
    QString error;
    const int wait = m_commandsSync && m_videoSource != vs_VideoFileOrURL ? syncStartWaitMs : 0;
    if (!m_pipeline->start(description, &error, socketFd, wait)) {
        if (m_pipeline->audioFailed())
            return false;
        failStart(QStringLiteral("cannot start %1: %2").arg(m_target, error));
        return false;
    }
    m_state = State::Running;
    m_lastFrame.start();
    m_watchdog->start();
    return true;
}

// A live-stream address only starts the connection: the state stays Connecting until the connector
// calls startStreamPlayer or failStart. Anything else plays through a playbin whose video sink is
// the preview appsink bin.
void TVideoGrabber::startPlayer()
{
    const StreamAddress address = StreamAddress::parse(m_fileOrUrl);
    if (address.kind == StreamAddress::Invalid) {
        failStart(QStringLiteral("cannot play: ") + address.error);
        return;
    }
    if (address.kind == StreamAddress::LiveStream) {
        m_target = QStringLiteral("%1:%2").arg(address.host).arg(address.port);
        m_state = State::Connecting;
        m_connector->connectTo(address.host, address.port, connectTimeoutMs);
        return;
    }
    m_target = address.uri;
    GstElement* playbin = gst_element_factory_make("playbin", "player");
    GstElement* videoSink
        = gst_parse_bin_from_description(previewTail(true).toUtf8().constData(), TRUE, nullptr);
    // Whichever of the two was made is released before failing.
    if (!playbin || !videoSink) {
        if (playbin)
            gst_object_unref(playbin);
        if (videoSink)
            gst_object_unref(videoSink);
        failStart(QStringLiteral("cannot play %1: GStreamer's playbin is missing").arg(m_target));
        return;
    }
    const QString audioSink = m_audioRendering ? GstRuntime::audioSinkElement() : QString();
    // A fakesink takes the sound when rendering is off or no output answers, and mute is forced on
    // then as well.
    GstElement* audio = gst_element_factory_make(
        audioSink.isEmpty() ? "fakesink" : audioSink.toUtf8().constData(), nullptr);
    g_object_set(playbin, "uri", address.uri.toUtf8().constData(), "video-sink", videoSink, "mute",
        gboolean(m_muteAudio || audioSink.isEmpty()), nullptr);
    if (audio)
        g_object_set(playbin, "audio-sink", audio, nullptr);
    QString error;
    // A synchronous command waits for a local file; a network URL always opens in the background.
    const bool local = address.uri.startsWith(QLatin1String("file:"));
    // Waiting is only for a synchronous command and a local file.
    if (!m_pipeline->startElement(playbin, &error, m_commandsSync && local ? syncStartWaitMs : 0)) {
        failStart(QStringLiteral("cannot play %1: %2").arg(m_target, error));
        return;
    }
    m_state = State::Running;
    m_lastFrame.start();
    m_watchdog->start();
}

// fd is the connected socket from StreamConnector, handed to runPipeline for the player's
// socketsrc. The audio output probe is cached for five seconds, so quick restarts do not probe
// again.
void TVideoGrabber::startStreamPlayer(int fd)
{
    PlayerDescription d;
    d.renderAudio = m_audioRendering;
    d.muteAudio = m_muteAudio;
    if (m_audioRendering) {
        d.audioSink = GstRuntime::audioSinkElement();
        // Said once for the component, not at every restart.
        if (d.audioSink.isEmpty() && !m_noAudioOutputReported) {
            m_noAudioOutputReported = true;
            log(lt_Info, QStringLiteral("no audio output: playing the picture only"));
        }
    }
    runPipeline(livePlayerDescription(d), fd);
}

// arrived counts frames since the last take, so all but one were dropped: arrived 3 adds 2 to
// m_dropped. Frames that come after a stop are ignored. A size change is reported from the second
// frame on.
void TVideoGrabber::onFrameReady()
{
    int arrived = 0;
    QSize picture;
    QImage frame = m_pipeline->takeFrame(&arrived, &picture);
    if (frame.isNull() || m_state != State::Running)
        return;
    const bool first = m_frameNumber == 0;
    const bool resized = !first && picture != m_pictureSize;
    m_image = frame;
    m_pictureSize = picture;
    fitPicture();
    ++m_frameNumber;
    m_dropped += qMax(0, arrived - 1);
    m_lastFrame.restart();
    if (first)
        m_pictureClock.start();
    const qint64 now = m_pictureClock.elapsed();
    m_frameTimes.append(now);
    // Times older than two seconds are trimmed, but at least two stay so CurrentFrameRate can
    // measure a span.
    while (m_frameTimes.size() > 2 && now - m_frameTimes.first() > 2000)
        m_frameTimes.removeFirst();
    // id is the handle FrameInfo looks up; number counts frames since this start.
    const FrameRecord record { m_nextFrameId++, m_frameNumber, m_dropped, now };
    m_frames.append(record);
    if (m_frames.size() > framesKept)
        m_frames.removeFirst();
    update();
    if (resized)
        raise([this] { emit OnReinitializing(); });
    if (first)
        raise([this] { emit OnPreviewStarted(); });
    // FrameTime in 100-nanosecond units since the picture started.
    raise([this, record] { emit OnFrameProgress(record.number, record.timeMs * 10000, record.id); });
}

// An audio error only warns and the picture goes on. A camera whose device node has vanished is
// reported as lost rather than as a plain error.
void TVideoGrabber::onPipelineError(const QString& source, const QString& message, bool audio)
{
    if (audio) {
        log(lt_Warning, QStringLiteral("audio: %1").arg(message));
        return;
    }
    const bool lost
        = m_videoSource == vs_VideoCaptureDevice && !m_devicePath.isEmpty() && !QFile::exists(m_devicePath);
    if (lost) {
        log(lt_Error, QStringLiteral("%1 was disconnected").arg(m_target));
        raise([this] { emit OnDeviceLost(); });
    } else {
        log(lt_Error, QStringLiteral("%1: %2 (%3)").arg(m_target, message, source));
    }
    stopNow();
    scheduleInactive();
}

// The end of a file or URL is routine (info); a capture that ends is a warning. Both stop and
// schedule OnInactive.
void TVideoGrabber::onEndOfStream()
{
    if (m_videoSource == vs_VideoFileOrURL)
        log(lt_Info, QStringLiteral("the stream from %1 ended").arg(m_target));
    else
        log(lt_Warning, QStringLiteral("%1 stopped delivering pictures").arg(m_target));
    stopNow();
    scheduleInactive();
}

// Only a running pipeline is checked: a connection in progress has the connector's own time-out.
// No frame for 10 seconds stops it.
void TVideoGrabber::onWatchdog()
{
    if (m_state != State::Running || m_lastFrame.elapsed() < stallTimeoutMs)
        return;
    log(lt_Error,
        QStringLiteral("no picture from %1 for %2 seconds").arg(m_target).arg(stallTimeoutMs / 1000));
    stopNow();
    scheduleInactive();
}

// The watcher is made once and lives as long as the component.
void TVideoGrabber::watchDevices()
{
    if (m_watcher)
        return;
    m_watcher = new DeviceWatcher(this);
    connect(m_watcher, &DeviceWatcher::arrivalOrRemoval, this, &TVideoGrabber::onDeviceChange);
    m_watcher->start();
}

// index is the device's place in the current video list, -1 when its name is not there. Only the
// removal of the very device being captured, matched by path, stops the component.
void TVideoGrabber::onDeviceChange(bool arrival, bool isVideo, const QString& name, const QString& path)
{
    qint32 index = -1;
    if (isVideo)
        index = qint32(VideoDevices().indexOf(name));
    raise([this, arrival, isVideo, name, index] {
        emit OnDeviceArrivalOrRemoval(arrival, isVideo, name, index);
    });
    if (!arrival && isVideo && m_state == State::Running && !path.isEmpty() && path == m_devicePath) {
        log(lt_Error, QStringLiteral("%1 was disconnected").arg(m_target));
        raise([this] { emit OnDeviceLost(); });
        stopNow();
        scheduleInactive();
    }
}

// A non-positive width or height clears both, so the picture fits the widget again.
void TVideoGrabber::UseNearestVideoSize(int PreferredWidth, int PreferredHeight, bool Stretch)
{
    const bool none = PreferredWidth <= 0 || PreferredHeight <= 0;
    m_preferredWidth = none ? 0 : PreferredWidth;
    m_preferredHeight = none ? 0 : PreferredHeight;
    m_stretch = Stretch;
    fitPicture();
    update();
}

void TVideoGrabber::resizeEvent(QResizeEvent* event)
{
    fitPicture();
    QWidget::resizeEvent(event);
}

// Only while running. Example: a 1280x720 picture shown at 640x360 is converted to 640x360; shown
// at 1920x1080 the converter keeps the captured size and painting scales up.
void TVideoGrabber::fitPicture()
{
    if (m_state != State::Running)
        return;
    // Made smaller, where the converter saves the painting most; a picture shown larger
    // than captured is scaled up as it is painted, which costs less than converting to
    // more pixels.
    const QSize shown = displayRect().size();
    const bool smaller = shown.width() <= m_pictureSize.width() && shown.height() <= m_pictureSize.height();
    m_pipeline->setPreviewSize(smaller ? shown : QSize());
}

// A preferred size is used as it is when stretching, otherwise the picture is fitted inside it
// with its shape; with none it fits the widget. The result is centred: 1280x720 in an 800x600
// widget gives 800x450 at (0, 75).
QRect TVideoGrabber::displayRect() const
{
    if (m_image.isNull())
        return QRect();
    QSize size = m_pictureSize;
    if (m_preferredWidth > 0 && m_preferredHeight > 0) {
        const QSize preferred(m_preferredWidth, m_preferredHeight);
        size = m_stretch ? preferred : size.scaled(preferred, Qt::KeepAspectRatio);
    } else {
        size = size.scaled(this->size(), Qt::KeepAspectRatio);
    }
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TVideoGrabber::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Black only where the picture does not cover: every pixel is written once per frame.
    const QRect picture = displayRect();
    const QRegion around = QRegion(rect()).subtracted(picture);
    for (const QRect& r : around)
        painter.fillRect(r, Qt::black);
    // A capture's picture comes at the size it is shown at: copied as it is, which is
    // much cheaper than a scaled drawing.
    if (picture.size() == m_image.size())
        painter.drawImage(picture.topLeft(), m_image);
    else
        painter.drawImage(picture, m_image);
}

// Measured over the last two seconds when three or more times span at least 500 ms: 31 times over
// 2000 ms give 30*1000/2000 = 15. Otherwise the pipeline's nominal rate, then the set rate, then
// the source's default.
double TVideoGrabber::CurrentFrameRate() const
{
    if (m_frameTimes.size() >= 3) {
        const qint64 span = m_frameTimes.last() - m_frameTimes.first();
        if (span >= 500)
            return double(m_frameTimes.size() - 1) * 1000.0 / double(span);
    }
    const double nominal = m_pipeline->nominalFrameRate();
    if (nominal > 0)
        return nominal;
    return m_frameRate > 0 ? m_frameRate : defaultFrameRateFor(m_videoSource);
}

// Items 0 and 1 are the frame number and dropped count; 2 to 5 split the time into hours, minutes,
// seconds and hundredths. Example: 3,725,430 ms gives 1, 2, 5 and 43. An unknown id or item gives
// -1.
qint64 TVideoGrabber::FrameInfo(qint32 FrameId, int Item) const
{
    for (const FrameRecord& r : m_frames) {
        if (r.id != FrameId)
            continue;
        switch (Item) {
        case 0:
            return r.number;
        case 1:
            return r.dropped;
        case 2:
            return r.timeMs / 3600000;
        case 3:
            return r.timeMs / 60000 % 60;
        case 4:
            return r.timeMs / 1000 % 60;
        case 5:
            return r.timeMs % 1000 / 10;
        default:
            return -1;
        }
    }
    return -1;
}

// 0 unless a capture is running and serving on a port.
int TVideoGrabber::ServingPort() const
{
    return m_state == State::Running && m_networkStreaming == ns_ASFDirectNetworkStreaming
        ? m_pipeline->serverPort()
        : 0;
}

int TVideoGrabber::ViewerCount() const
{
    return m_state == State::Running ? m_pipeline->viewerCount() : 0;
}

QStringList TVideoGrabber::VideoDevices() const
{
    QStringList names;
    for (const CaptureDevice& d : DeviceCatalog::videoDevices())
        names.append(d.name);
    return names;
}

// An out-of-range device index lists the first device's sizes, matching the fallback in
// startCapture.
QStringList TVideoGrabber::VideoSizes() const
{
    const QList<CaptureDevice> devices = DeviceCatalog::videoDevices();
    if (devices.isEmpty())
        return {};
    return devices.value(m_videoDevice >= 0 && m_videoDevice < devices.size() ? m_videoDevice : 0).sizes;
}

QStringList TVideoGrabber::VideoSubtypes() const
{
    const QList<CaptureDevice> devices = DeviceCatalog::videoDevices();
    if (devices.isEmpty())
        return {};
    return devices.value(m_videoDevice >= 0 && m_videoDevice < devices.size() ? m_videoDevice : 0).subtypes;
}

QStringList TVideoGrabber::AudioDevices() const
{
    QStringList names;
    for (const CaptureDevice& d : DeviceCatalog::audioDevices())
        names.append(d.name);
    return names;
}

// One "Default" entry when any audio device exists, an empty list otherwise.
QStringList TVideoGrabber::AudioInputs() const
{
    // A PulseAudio source has one input; the device itself is the choice.
    return AudioDevices().isEmpty() ? QStringList() : QStringList { QStringLiteral("Default") };
}
