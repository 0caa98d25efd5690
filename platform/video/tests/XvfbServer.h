#pragma once
// Starts a private Xvfb server on a free display number for tests and benchmarks that
// capture an X screen, and stops it again.
#include <QProcess>
#include <QString>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool available();
    // Starts "Xvfb -screen 0 WxHx24" on a display number of its own choosing; false with
    // *error set when it cannot be started.
    bool start(int width, int height, QString* error);
    void stop();
    // ":N" while running.
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};
