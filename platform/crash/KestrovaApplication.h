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

    bool notify(QObject* receiver, QEvent* event) override;

    // The application-wide handler of GUI-thread exceptions (nullptr removes it).
    static void setExceptionHandler(ExceptionHandler handler);

    // Handles the exception of the enclosing catch block as if it had escaped an event
    // handler: for code that catches to go on with its next step.
    static void handleCurrentException();
};
