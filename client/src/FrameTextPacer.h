#pragma once
// FrameTextPacer: passes the frame text of the capture windows on to the status line at a
// pace a reader can follow. The components report every frame (up to 30 a second from
// each); laying out and drawing the status line that often costs more processor time than
// the pictures themselves. The first text after a quiet spell goes out at once; texts that
// come within the interval after it wait, and only the latest of them goes out when the
// interval ends. So the status line always settles on the last writer's text, and changes
// at most once per interval.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class FrameTextPacer : public QObject {
    Q_OBJECT
public:
    using Show = std::function<void(const QString& source, const QString& text)>;
    // show is called with each text that goes out.
    FrameTextPacer(Show show, int intervalMs, QObject* parent = nullptr);

    // A component's frame text, after the caption of its window.
    void set(const QString& source, const QString& text);

private:
    void flush();

    Show m_show;
    QTimer m_interval;
    QString m_source;
    QString m_text;
    bool m_pending = false;
};
