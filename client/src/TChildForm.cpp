#include "TChildForm.h"

#include "Config.h"
#include "MdiChild.h"
#include "VideoLogTexts.h"
#include "VistaFuncs.h"
#include "video/TVideoGrabber.h"
#include "widgets/TMemo.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace {
// The designed client area and the room the memo leaves below itself.
constexpr int designedWidth = 568;
constexpr int designedHeight = 294;
constexpr int memoTop = 20;
constexpr int memoBottomMargin = designedHeight - memoTop - 269;
} // namespace

TChildForm::TChildForm(const TConfig& config, QWidget* parent)
    : QWidget(parent)
    , edtFrameCount(new QLineEdit(this))
    , mmoLog(new TMemo(this))
    , VideoGrabber(new TVideoGrabber(this))
    , m_config(config)
{
    setObjectName(QStringLiteral("ChildForm"));
    setWindowTitle(QStringLiteral("ChildForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContext", 650);
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    resize(designedWidth, designedHeight);

    edtFrameCount->setObjectName(QStringLiteral("edtFrameCount"));
    edtFrameCount->setReadOnly(true);
    edtFrameCount->setStyleSheet(QStringLiteral("QLineEdit { background-color: silver; }"));
    edtFrameCount->setGeometry(4, 0, 206, 22);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setGeometry(4, memoTop, 206, 269);
    // A line longer than the panel is wide goes on below, so it is read whole beside the
    // picture.
    mmoLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    VideoGrabber->setObjectName(QStringLiteral("VideoGrabber"));
    VideoGrabber->setGeometry(208, 0, 361, 289);
    VideoGrabber->setVideoSource(vs_VideoFileOrURL);
    VideoGrabber->setDroppedFramesPollingInterval(-1);

    connect(VideoGrabber, &TVideoGrabber::OnPreviewStarted, this, &TChildForm::VideoGrabberPreviewStarted);
    connect(VideoGrabber, &TVideoGrabber::OnFrameProgress, this, &TChildForm::VideoGrabberFrameProgress);
    connect(VideoGrabber, &TVideoGrabber::OnLog, this, &TChildForm::VideoGrabberLog);
    connect(VideoGrabber, &TVideoGrabber::OnInactive, this, &TChildForm::VideoGrabberInactive);
    connect(VideoGrabber, &TVideoGrabber::OnDeviceLost, this, &TChildForm::VideoGrabberDeviceLost);
    connect(VideoGrabber, &TVideoGrabber::OnDiskFull, this, &TChildForm::VideoGrabberDiskFull);
    connect(VideoGrabber, &TVideoGrabber::OnReinitializing, this, &TChildForm::VideoGrabberReinitializing);
    connect(VideoGrabber, &TVideoGrabber::OnDeviceArrivalOrRemoval, this,
        &TChildForm::VideoGrabberDeviceArrivalOrRemoval);
    connect(VideoGrabber, &TVideoGrabber::OnDirectNetworkStreamingHostUrl, this,
        &TChildForm::VideoGrabberDirectNetworkStreamingHostUrl);
    FormCreate();
}

TChildForm::~TChildForm()
{
    // The component goes with the window's children, after this object: no more events.
    disconnect(VideoGrabber, nullptr, this, nullptr);
}

std::optional<QSize> TChildForm::PreferredVideoSizePreset(int PreferredVideoSize)
{
    static const QSize presets[] = {
        { 0, 0 },
        { 88, 60 },
        { 88, 72 },
        { 180, 120 },
        { 180, 144 },
        { 320, 240 },
        { 352, 288 },
        { 360, 240 },
        { 360, 288 },
        { 640, 480 },
        { 720, 480 },
        { 720, 576 },
        { 768, 576 },
    };
    if (PreferredVideoSize < 0 || PreferredVideoSize >= int(std::size(presets)))
        return std::nullopt;
    return presets[PreferredVideoSize];
}

void TChildForm::setStreamAddress(const QString& address)
{
    VideoGrabber->setVideoSource(vs_VideoFileOrURL);
    VideoGrabber->setVideoSource_FileOrURL(address);
}

void TChildForm::Play()
{
    VideoGrabber->StartPreview();
}

void TChildForm::FormCreate()
{
    SetVistaFonts(this);
    fitFrameCounter();
    edtFrameCount->setVisible(m_config.ShowLogPanels);
    mmoLog->setVisible(m_config.ShowLogPanels);
    VideoGrabber->setEventNotificationSynchrone(!m_config.ShowLogPanels);
    VideoGrabber->setSyncCommands(!m_config.ShowLogPanels);
    VideoGrabber->setFrameRate(m_config.FrameRate);
    VideoGrabber->setVideoSize(m_config.VideoSize);
    VideoGrabber->setVideoSubtype(m_config.VideoSubtype);
    if (const std::optional<QSize> preferred = PreferredVideoSizePreset(m_config.PreferredVideoSize))
        VideoGrabber->UseNearestVideoSize(
            preferred->width(), preferred->height(), m_config.StretchPreferredVideoSize);
    VideoGrabber->setAudioDeviceRendering(m_config.RenderAudio);
    VideoGrabber->setMuteAudioRendering(m_config.MuteAudio);
    VideoGrabber->setAudioDevice(m_config.AudioDevice);
    VideoGrabber->setAudioInput(m_config.AudioInput);
}

void TChildForm::fitFrameCounter()
{
    // The counter of a day-long stream must be read whole, the time included, in the font
    // the form ends up with: the panels widen as far as needed and the picture moves right.
    const QString longest = QStringLiteral("frame: 9999999 dropped:99999 time:99:59:59 99");
    QStyleOptionFrame option;
    option.initFrom(edtFrameCount);
    option.lineWidth
        = edtFrameCount->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edtFrameCount);
    const QSize text(edtFrameCount->fontMetrics().horizontalAdvance(longest) + 8, edtFrameCount->height());
    const int needed
        = edtFrameCount->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edtFrameCount).width();
    const int grow = needed - edtFrameCount->width();
    if (grow <= 0)
        return;
    edtFrameCount->resize(needed, edtFrameCount->height());
    mmoLog->resize(needed, mmoLog->height());
    VideoGrabber->move(VideoGrabber->x() + grow, VideoGrabber->y());
    resize(width() + grow, height());
}

void TChildForm::closeEvent(QCloseEvent* event)
{
    FormClose(event);
}

void TChildForm::FormClose(QCloseEvent* event)
{
    m_closed = true;
    VideoGrabber->StopPreview();
    event->accept();
}

void TChildForm::resizeEvent(QResizeEvent* event)
{
    // The memo is anchored to the left, top and bottom edges.
    mmoLog->resize(mmoLog->width(), qMax(0, height() - memoTop - memoBottomMargin));
    QWidget::resizeEvent(event);
}

void TChildForm::VideoGrabberPreviewStarted()
{
    for (const QString& line : PreviewStartedLines(*VideoGrabber))
        mmoLog->Add(line);
}

void TChildForm::VideoGrabberFrameProgress(quint32 FrameNumber, qint64, qint32 FrameId)
{
    if (!m_config.ShowLogPanels)
        return;
    edtFrameCount->setText(FrameProgressText(*VideoGrabber, FrameNumber, FrameId));
    edtFrameCount->setCursorPosition(0); // the text's start in view, as it is read
}

void TChildForm::VideoGrabberLog(int, const QString& Severity, const QString& InfoMsg)
{
    mmoLog->Add(QStringLiteral("[") + Severity + QStringLiteral("] ") + InfoMsg);
}

void TChildForm::VideoGrabberInactive()
{
    mmoLog->Add(QStringLiteral("(done.)"));
    // Play again from the event loop, not nested inside the component's own event. The
    // component reports inactive at most once a second, so an address that cannot be
    // reached is retried once a second while the window stays responsive and closable.
    if (m_restartQueued || m_closed)
        return;
    m_restartQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_restartQueued = false;
        if (m_closed)
            return;
        VideoGrabber->StartPreview();
    });
}

void TChildForm::VideoGrabberDeviceLost()
{
    mmoLog->Add(QStringLiteral("DEVICE LOST!"));
}

void TChildForm::VideoGrabberDiskFull()
{
    mmoLog->Add(QStringLiteral("DISK FULL!"));
}

void TChildForm::VideoGrabberReinitializing()
{
    mmoLog->Clear();
}

void TChildForm::VideoGrabberDeviceArrivalOrRemoval(
    bool IsDeviceArrival, bool IsVideoDevice, const QString& DeviceName, qint32)
{
    for (const QString& line : DeviceArrivalOrRemovalLines(IsDeviceArrival, IsVideoDevice, DeviceName))
        mmoLog->Add(line);
}

void TChildForm::VideoGrabberDirectNetworkStreamingHostUrl(const QString&, const QString&, qint32) { }
