// Draws the time stamp at the screen's top-left corner about once a millisecond, and a
// window with moving content beside it, so the encoder has a desktop that changes.
#include "Roles.h"
#include "Stamp.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class StampWindow : public QWidget {
public:
    StampWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(0, 0, stamp::width, stamp::height);
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { repaint(); });
        timer->start(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        stamp::paint(painter, quint32(stamp::nowMs() & 0xFFFFFF));
    }
};

// A document-like window whose text scrolls: the changing part of the desktop.
class ActivityWindow : public QWidget {
public:
    ActivityWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(200, 150, 640, 400);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        timer->start(66);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(245, 245, 240));
        painter.setPen(Qt::black);
        for (int line = 0; line < 30; ++line) {
            const int y = 20 + line * 18 - (m_step * 2) % 18;
            painter.drawText(12, y,
                QStringLiteral("Line %1: the quarterly figures of the office, column %2, total %3")
                    .arg(line + m_step / 9)
                    .arg((line * 7 + m_step) % 13)
                    .arg((line + m_step) * 37 % 1000));
        }
        painter.fillRect((m_step * 8) % 600, 360, 40, 30, QColor(40, 90, 200));
    }

private:
    int m_step = 0;
};

} // namespace

int runStamper(int argc, char** argv)
{
    QApplication app(argc, argv);
    ActivityWindow activity;
    activity.show();
    StampWindow window;
    window.show();
    return app.exec();
}
