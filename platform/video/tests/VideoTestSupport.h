#pragma once
// Helpers for the video component's tests: free loopback ports, waiting while the event
// loop runs, and a recorder of a component's events.
#include "TestSupport.h"
#include "video/TVideoGrabber.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

namespace videotest {

// A TCP port that nothing listens on right now, on any address (stream servers listen on all).
inline quint16 freePort()
{
    return testsupport::freePort(QHostAddress::Any);
}
using testsupport::waitFor;
// Runs the event loop for a while.
void spin(int ms);
// Open file descriptors of this process. A GStreamer pipeline holds at least one (its
// bus's wake-up descriptor) until it is freed, a player also its connection.
int openFileCount();

struct EventRecorder : QObject {
    explicit EventRecorder(TVideoGrabber* grabber, bool restartOnInactive = false);

    QStringList log; // "[severity] message" as the windows write them
    int previewStarted = 0;
    int frames = 0;
    int inactive = 0;
    int deviceLost = 0;
    int reinitializing = 0;
    QList<qint64> inactiveTimes; // ms since the recorder was made
    QStringList hostUrls;
    QElapsedTimer clock;
    int nestedStarts = 0; // OnInactive handlers that ran inside StartPreview
    int offGuiThread = 0; // events raised on another thread than the GUI thread
    bool inStart = false;

    bool logContains(const QString& text) const;
};

} // namespace videotest
