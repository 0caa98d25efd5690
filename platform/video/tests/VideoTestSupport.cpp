/*
 * Implements the test helpers. spin runs the event loop for a set time, openFileCount counts this
 * process's descriptors from /proc, and EventRecorder connects to a TVideoGrabber's signals to
 * count its events, keep its log lines and note the thread each handler runs on. The qputenv call
 * runs while this file's statics are initialized, so the variable is set before any test can use
 * it.
 */
#include "VideoTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QThread>

namespace videotest {

// The component tests capture the test-pattern camera, whatever cameras the machine has.
static const bool testCamera = qputenv("KESTROVA_TEST_CAMERA", "1");

// The condition never holds, so waitFor always runs the full ms.
void spin(int ms)
{
    waitFor([] { return false; }, ms);
}

int openFileCount()
{
    // Entries of /proc/self/fd are symbolic links, and those of sockets and pipes point nowhere;
    // QDir::System keeps such links in the count.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

EventRecorder::EventRecorder(TVideoGrabber* grabber, bool restartOnInactive)
{
    clock.start();
    // Direct connections run the handler on the emitting thread, so offGuiThread grows by one for
    // each event raised off the GUI thread.
    const auto checkThread = [this] { offGuiThread += QThread::currentThread() != qApp->thread(); };
    for (auto signal :
        { &TVideoGrabber::OnPreviewStarted, &TVideoGrabber::OnInactive, &TVideoGrabber::OnDeviceLost })
        connect(grabber, signal, this, checkThread, Qt::DirectConnection);
    connect(grabber, &TVideoGrabber::OnFrameProgress, this, checkThread, Qt::DirectConnection);
    connect(grabber, &TVideoGrabber::OnLog, this, checkThread, Qt::DirectConnection);
    connect(
        grabber, &TVideoGrabber::OnLog, this, [this](int, const QString& severity, const QString& message) {
            log.append("[" + severity + "] " + message);
        });
    connect(grabber, &TVideoGrabber::OnPreviewStarted, this, [this] { ++previewStarted; });
    connect(grabber, &TVideoGrabber::OnFrameProgress, this, [this](quint32, qint64, qint32) { ++frames; });
    connect(grabber, &TVideoGrabber::OnDeviceLost, this, [this] { ++deviceLost; });
    connect(grabber, &TVideoGrabber::OnReinitializing, this, [this] { ++reinitializing; });
    connect(grabber, &TVideoGrabber::OnDirectNetworkStreamingHostUrl, this,
        [this](const QString& url, const QString&, qint32) { hostUrls.append(url); });
    // With restartOnInactive, StartPreview is called from inside the handler, with inStart set
    // only for that call.
    connect(grabber, &TVideoGrabber::OnInactive, this, [this, grabber, restartOnInactive] {
        ++inactive;
        inactiveTimes.append(clock.elapsed());
        // True only when this event was raised during a StartPreview made by an earlier
        // OnInactive.
        if (inStart)
            ++nestedStarts;
        if (restartOnInactive) {
            // As the windows do: start again at once, from inside the event.
            inStart = true;
            grabber->StartPreview();
            inStart = false;
        }
    });
}

bool EventRecorder::logContains(const QString& text) const
{
    // Case-insensitive substring match on each line; an empty log gives false.
    for (const QString& line : log) {
        if (line.contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace videotest
