#pragma once
// The programs' application object. No exception crosses the event loop: one that
// escapes an event handler goes to the program's exception handler when one is set and
// the event was handled on the GUI thread, otherwise to the crash reporter.
#include <QApplication>
#include <exception>
#include <functional>

class KestrovaApplication : public QApplication {
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(const std::exception&)>;

    KestrovaApplication(int& argc, char** argv);

    // Process settings for speed, to be called first thing in main, before the application
    // object or any thread exists; each leaves a value the user set alone:
    // - TZ=:/etc/localtime: the C library then reads the time zone once instead of checking
    //   /etc/localtime, under its process-wide lock, on every local time conversion;
    // - QT_NO_GLIB=1: Qt's own event dispatcher, which switches a socket's notifiers without
    //   waking itself through an eventfd as the glib main loop does. The video pipelines
    //   take their bus messages through sync handlers and need no glib main loop; the
    //   GTK file and colour dialogs of a desktop theme do, so with glib turned off here
    //   the dialogs are Qt's own.
    static void prepareProcess();

    bool notify(QObject* receiver, QEvent* event) override;

    // The application-wide handler of GUI-thread exceptions (nullptr removes it).
    static void setExceptionHandler(ExceptionHandler handler);

    // Handles the exception of the enclosing catch block as if it had escaped an event
    // handler: for code that catches to go on with its next step.
    static void handleCurrentException();
};
