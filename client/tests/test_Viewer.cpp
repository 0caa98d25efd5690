// The viewer: opening it on a colleague's address with caption and audit note, the
// member's settings at creation, the PreferredVideoSize presets, the log panel and frame
// counter, closing, and the restart after the stream stops.
#include "VideoWindowsTestSupport.h"

#include "FormatSettings.h"
#include "OpenViewer.h"
#include "ScopedLocale.h"
#include "TChildForm.h"
#include "VideoLogTexts.h"
#include "errors/Exceptions.h"
#include "video/TVideoGrabber.h"
#include "widgets/TMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

using namespace videowindowstest;

namespace {
QString ip127(const QString&)
{
    return QStringLiteral("127.0.0.1");
}

int doneLines(const TChildForm& viewer)
{
    return int(child<TMemo>(viewer, "mmoLog")->Lines().count(QStringLiteral("(done.)")));
}
} // namespace

class Viewer : public VideoWindowsTest {
protected:
    QPointer<TChildForm> open(
        const QString& id, quint16 view, const std::function<QString(const QString&)>& getIP = ip127)
    {
        return OpenViewer(
            mdi.get(), config, id, view, getIP, [this](const QString& note) { notes.append(note); });
    }

    QStringList notes;
};

TEST_F(Viewer, OpensOnTheColleaguesAddressWithCaptionAndAuditNote)
{
    struct Case {
        quint16 view;
        QString ip;
        QString port;
        QString caption;
    };
    const Case cases[] = {
        { 0, "127.0.0.1", config.CameraPort, "jdoe - Camera" },
        { 1, "127.0.0.1", config.DesktopPort, "jdoe - Desktop" },
        { 0, "", config.CameraPort, "jdoe - Camera" }, // no published address: no host
    };
    for (const Case& c : cases) {
        notes.clear();
        QPointer<TChildForm> viewer = open("jdoe", c.view, [&](const QString& id) {
            EXPECT_EQ(id, "jdoe");
            return c.ip;
        });
        ASSERT_TRUE(viewer);
        auto* grabber = child<TVideoGrabber>(viewer, "VideoGrabber");
        EXPECT_EQ(grabber->VideoSource(), vs_VideoFileOrURL);
        EXPECT_EQ(grabber->VideoSource_FileOrURL(), "mms://" + c.ip + ":" + c.port);
        EXPECT_EQ(viewer->windowTitle(), c.caption);
        EXPECT_EQ(notes, QStringList { "jdoe accepts " + QString::number(c.view) });
        // Started: connecting, or (without a host) refused with a log line.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return grabber->IsPreviewing() || child<TMemo>(viewer, "mmoLog")->Count() > 0; }, 2000));
        ASSERT_TRUE(mdi->activeSubWindow());
        EXPECT_EQ(mdi->activeSubWindow()->widget(), viewer.data());
        EXPECT_EQ(mdi->activeSubWindow()->windowTitle(), c.caption);
        // The designed size, wider by what the frame counter needed beyond its 206 pixels.
        EXPECT_EQ(viewer->size(), QSize(568 + child<QLineEdit>(viewer, "edtFrameCount")->width() - 206, 294));
    }
    // Each open is a window of its own, the same colleague and view included.
    EXPECT_EQ(mdi->subWindowList().size(), 3);
}

TEST_F(Viewer, FailuresOfTheDataFunctionsReachTheCaller)
{
    // The address cannot be read: no window.
    EXPECT_THROW(OpenViewer(
                     mdi.get(), config, "jdoe", 0,
                     [](const QString&) -> QString { throw EDatabaseError("gone"); }, [](const QString&) {}),
        EDatabaseError);
    EXPECT_TRUE(mdi->subWindowList().isEmpty());
    // The audit row cannot be written: the window stays, not playing.
    EXPECT_THROW(OpenViewer(mdi.get(), config, "jdoe", 1, ip127,
                     [](const QString&) { throw EDatabaseError("Audit is locked"); }),
        EDatabaseError);
    ASSERT_EQ(mdi->subWindowList().size(), 1);
    auto* viewer = qobject_cast<TChildForm*>(mdi->subWindowList()[0]->widget());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), "jdoe - Desktop");
    EXPECT_FALSE(child<TVideoGrabber>(viewer, "VideoGrabber")->IsPreviewing());
}

TEST_F(Viewer, FormCreateAppliesTheMembersSettings)
{
    config.FrameRate = 7.5;
    config.VideoSize = 2;
    config.VideoSubtype = 1;
    config.RenderAudio = true;
    config.MuteAudio = true;
    config.AudioDevice = 2;
    config.AudioInput = 1;
    for (bool panels : { true, false }) {
        config.ShowLogPanels = panels;
        TChildForm viewer(config);
        EXPECT_EQ(viewer.objectName(), "ChildForm");
        auto* counter = child<QLineEdit>(viewer, "edtFrameCount");
        auto* grabber = child<TVideoGrabber>(viewer, "VideoGrabber");
        EXPECT_EQ(counter->isVisibleTo(&viewer), panels);
        EXPECT_EQ(child<TMemo>(viewer, "mmoLog")->isVisibleTo(&viewer), panels);
        EXPECT_TRUE(counter->isReadOnly());
        // The picture at its designed size, beside the panels whatever their width.
        EXPECT_EQ(grabber->size(), QSize(361, 289));
        EXPECT_EQ(grabber->x(), counter->geometry().right() - 1);
        EXPECT_EQ(grabber->EventNotificationSynchrone(), !panels);
        EXPECT_EQ(grabber->SyncCommands(), !panels);
        EXPECT_EQ(grabber->FrameRate(), 7.5);
        EXPECT_EQ(grabber->VideoSize(), 2);
        EXPECT_EQ(grabber->VideoSubtype(), 1);
        EXPECT_TRUE(grabber->AudioDeviceRendering());
        EXPECT_TRUE(grabber->MuteAudioRendering());
        EXPECT_EQ(grabber->AudioDevice(), 2);
        EXPECT_EQ(grabber->AudioInput(), 1);
    }
}

// The frame counter shows its whole text, the time included, for a long-running stream,
// in the font the form ends up with, and in any locale.
TEST_F(Viewer, FrameCounterShowsItsWholeText)
{
    for (const char* locale : { "en_US", "de_DE", "C" }) {
        SCOPED_TRACE(locale);
        const testsupport::ScopedLocale scoped { QLocale(QString::fromLatin1(locale)) };
        TChildForm viewer(config);
        viewer.show();
        QLineEdit* counter = child<QLineEdit>(viewer, "edtFrameCount");
        for (const char* text :
            { "frame: 157 dropped:13 time:00:00:05 27", "frame: 2592000 dropped:12345 time:23:59:59 99" }) {
            counter->setText(QString::fromLatin1(text));
            counter->setCursorPosition(0);
            // Shown whole: the end of the text lies inside the box while its start is in view.
            const int textWidth = counter->fontMetrics().horizontalAdvance(counter->text());
            EXPECT_LE(textWidth,
                counter->contentsRect().width()
                    - 2 * counter->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4)
                << text;
        }
        auto* grabber = child<TVideoGrabber>(viewer, "VideoGrabber");
        EXPECT_LE(counter->geometry().right(), grabber->x() + 1);
        EXPECT_LE(grabber->geometry().right(), viewer.width());
    }
}

TEST_F(Viewer, PreferredVideoSizePresets)
{
    const QSize expected[] = { { 0, 0 }, { 88, 60 }, { 88, 72 }, { 180, 120 }, { 180, 144 }, { 320, 240 },
        { 352, 288 }, { 360, 240 }, { 360, 288 }, { 640, 480 }, { 720, 480 }, { 720, 576 }, { 768, 576 } };
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(TChildForm::PreferredVideoSizePreset(i), expected[i]) << i;
    EXPECT_FALSE(TChildForm::PreferredVideoSizePreset(13));
    EXPECT_FALSE(TChildForm::PreferredVideoSizePreset(65535));
}

// The test camera (320x240) served on loopback and played in viewers with presets: the
// frame counter grows, the log panel tells the sizes and no failure, closing stops playing.
TEST_F(Viewer, PlaysAStreamWithThePreferredSize)
{
    config.RenderAudio = true; // the members' default
    TVideoGrabber sender;
    sender.setNetworkStreaming(ns_ASFDirectNetworkStreaming);
    sender.setASFNetworkPort(config.CameraPort.toInt());
    sender.StartPreview();
    ASSERT_TRUE(sender.IsPreviewing());

    struct Case {
        int preset;
        bool stretch;
        QSize display;
    };
    const Case cases[] = {
        { 3, true, { 180, 120 } }, // exactly the preset
        { 1, false, { 80, 60 } }, // the picture's shape inside 88x60
        { 13, false, { 361, 270 } }, // no request: the picture fits the component
    };
    const QRegularExpression frameText("^frame: (\\d+) dropped:\\d+ time:\\d\\d:\\d\\d:\\d\\d \\d\\d$");
    for (const Case& c : cases) {
        config.PreferredVideoSize = quint16(c.preset);
        config.StretchPreferredVideoSize = c.stretch;
        QPointer<TChildForm> viewer = open("jdoe", 0);
        const auto frame = [&] {
            const QRegularExpressionMatch m
                = frameText.match(child<QLineEdit>(viewer, "edtFrameCount")->text());
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame() >= 3; }, 15000))
            << child<TMemo>(viewer, "mmoLog")->Lines().join('\n').toStdString();
        const int seen = frame();
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame() > seen; }, 5000));
        const QStringList lines = child<TMemo>(viewer, "mmoLog")->Lines();
        const qsizetype start = lines.indexOf("video size: 320x240");
        ASSERT_GE(start, 1) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[start - 1], "");
        EXPECT_EQ(lines[start + 1],
            QStringLiteral("display size: %1x%2").arg(c.display.width()).arg(c.display.height()));
        EXPECT_TRUE(QRegularExpression("^current frame rate: \\d+\\.\\d\\d fps\\.$")
                        .match(lines[start + 2])
                        .hasMatch())
            << lines[start + 2].toStdString();
        EXPECT_EQ(lines[start + 3], "");
        // A working viewer says nothing of failures: the stream has no sound, and the
        // machine may have no sound output (said once, as information).
        EXPECT_TRUE(lines.filter(QRegularExpression("^\\[(warning|error)\\]")).isEmpty())
            << lines.join('\n').toStdString();
        EXPECT_LE(lines.filter("audio output").size(), 1);

        viewer->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(viewer);
    }
    EXPECT_TRUE(mdi->subWindowList().isEmpty());
}

TEST_F(Viewer, ClosingStopsPlayingAndFreesTheWindow)
{
    config.ShowLogPanels = false; // commands carried out at once
    QPointer<TChildForm> viewer = open("jdoe", 0);
    QPointer<TVideoGrabber> grabber = child<TVideoGrabber>(viewer, "VideoGrabber");
    ASSERT_TRUE(grabber->IsPreviewing());
    viewer->parentWidget()->close();
    ASSERT_TRUE(grabber);
    EXPECT_FALSE(grabber->IsPreviewing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);
    EXPECT_FALSE(grabber);
    EXPECT_TRUE(mdi->subWindowList().isEmpty());
}

TEST_F(Viewer, EventsWriteTheLogPanelAndTheFrameCounter)
{
    config.ShowLogPanels = false;
    TChildForm viewer(config);
    TVideoGrabber* g = child<TVideoGrabber>(viewer, "VideoGrabber");
    auto* log = child<TMemo>(viewer, "mmoLog");
    auto* counter = child<QLineEdit>(viewer, "edtFrameCount");
    // Lines go to the memo also while it is hidden.
    emit g->OnLog(lt_Error, "error", "cannot connect to 127.0.0.1:1: Connection refused");
    emit g->OnDeviceLost();
    emit g->OnDiskFull();
    emit g->OnDeviceArrivalOrRemoval(false, true, "USB Camera", 0);
    emit g->OnDeviceArrivalOrRemoval(true, false, "Headset", 1);
    emit g->OnDirectNetworkStreamingHostUrl("mms://pc:8805", "pc", 8805);
    EXPECT_EQ(log->Lines(),
        QStringList({ "[error] cannot connect to 127.0.0.1:1: Connection refused", "DEVICE LOST!",
            "DISK FULL!", "video device removal:", "USB Camera", "audio device arrival:", "Headset" }));
    emit g->OnReinitializing();
    EXPECT_TRUE(log->Lines().isEmpty());
    emit g->OnLog(lt_Info, "info", "again");
    EXPECT_EQ(log->Lines(), QStringList { "[info] again" });

    // The frame counter only while ShowLogPanels is on at the time of the frame.
    emit g->OnFrameProgress(5, 0, 1);
    EXPECT_EQ(counter->text(), "");
    config.ShowLogPanels = true;
    emit g->OnFrameProgress(6, 0, 1);
    EXPECT_TRUE(counter->text().startsWith("frame: 6 dropped:"));
}

// The log panel's lines are read whole beside the picture, in each locale's font setting:
// "[info] no audio output: playing the picture only" and a long error go on below within
// the panel; nothing lies beyond its right edge or under the picture.
TEST_F(Viewer, LogPanelLinesAreReadWhole)
{
    config.ShowLogPanels = true;
    const QPointer<TChildForm> viewer = open("bob", 0);
    ASSERT_TRUE(viewer);
    TVideoGrabber* g = child<TVideoGrabber>(viewer, "VideoGrabber");
    auto* log = child<TMemo>(viewer, "mmoLog");
    const QStringList lines { "[info] no audio output: playing the picture only",
        "[error] cannot connect to 192.168.100.200:8805: Connection refused by the remote host" };
    emit g->OnLog(lt_Info, "info", "no audio output: playing the picture only");
    emit g->OnLog(
        lt_Error, "error", "cannot connect to 192.168.100.200:8805: Connection refused by the remote host");
    log->Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    // The text area ends left of the picture.
    EXPECT_LE(log->mapTo(viewer.data(), log->viewport()->geometry().topRight()).x(), g->x());
    for (QTextBlock block = log->document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!lines.contains(block.text()))
            continue;
        log->document()->documentLayout()->blockBoundingRect(block); // lays the line out
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), log->viewport()->width())
                << block.text().toStdString();
    }
}

TEST_F(Viewer, FrameRateHasTwoDecimalsInTheLocalesNotation)
{
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = '.';
    EXPECT_EQ(FormatFloat00(15), "15.00");
    EXPECT_EQ(FormatFloat00(14.996), "15.00");
    EXPECT_EQ(FormatFloat00(7.5), "7.50");
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(FormatFloat00(29.97), "29,97");
    FormatSettings() = saved;
}

// A viewer on a port where nothing listens: the component reports inactive again after
// every start. The restart comes from the event loop, about once a second, one "(done.)"
// per stop, while the window stays responsive and can be closed.
TEST_F(Viewer, RestartAfterInactiveRunsFromTheEventLoopWithoutSpinning)
{
    config.ShowLogPanels = false; // commands carried out at once: a nested restart would show
    QPointer<TChildForm> viewer = open("jdoe", 0);
    int inactive = 0;
    int nested = 0;
    auto* grabber = child<TVideoGrabber>(viewer, "VideoGrabber");
    QObject::connect(grabber, &TVideoGrabber::OnInactive, viewer, [&] {
        ++inactive;
        nested += grabber->IsPreviewing();
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    spin(3300);
    EXPECT_GE(inactive, 2);
    EXPECT_LE(inactive, 5);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(doneLines(*viewer), inactive);
    const QStringList lines = child<TMemo>(viewer, "mmoLog")->Lines();
    EXPECT_TRUE(lines.filter("Connection refused").size() >= 2) << lines.join('\n').toStdString();
    EXPECT_GT(ticks, 50); // the event loop kept turning

    viewer->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);
    spin(1200); // nothing restarts a closed viewer
}
