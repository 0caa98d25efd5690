/*
 * Sets the look of the application's own windows: a larger font of one family, a translucent
 * border where a compositing manager runs, and a message dialog driven by integer icon and button
 * codes. ExtendGlass installs a GlassBand, which paints the window's background on each paint
 * event before the window draws its own content.
 */
#include "VistaFuncs.h"

#include "shell/Desktop.h"
#include "ui/MessageBox.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {
// Paints the window's background itself: opaque inside, translucent in the bands.
class GlassBand : public QObject {
public:
    GlassBand(QWidget* window, const QMargins& margins)
        : QObject(window)
        , m_window(window)
        , m_margins(margins)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint) {
            QPainter p(m_window);
            // Source mode writes the colour's alpha as it is instead of blending, so the band
            // stays translucent.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRect all = m_window->rect();
            QColor glass = m_window->palette().color(QPalette::Window);
            glass.setAlpha(150);
            p.fillRect(all, glass);
            // The inner rectangle is painted opaque over the 150-alpha fill, leaving only the
            // margins see-through.
            p.fillRect(all.marginsRemoved(m_margins), m_window->palette().color(QPalette::Window));
        }
        return false;
    }

private:
    QWidget* m_window;
    QMargins m_margins;
};

ui::Icon taskIcon(int icon)
{
    switch (icon) {
    case 81:
        return ui::Icon::Information;
    case 84:
        return ui::Icon::Warning;
    case 98:
        return ui::Icon::Error;
    case 99:
        return ui::Icon::Question;
    default:
        return ui::Icon::None;
    }
}

ui::Buttons taskButtons(int buttons)
{
    ui::Buttons out = 0;
    // A buttons value of 10, bits 2 and 8, gives Yes and Cancel.
    if (buttons & 1)
        out |= ui::btOK;
    if (buttons & 2)
        out |= ui::btYes;
    if (buttons & 4)
        out |= ui::btNo;
    if (buttons & 8)
        out |= ui::btCancel;
    if (buttons & 16)
        out |= ui::btRetry;
    if (buttons & 32)
        out |= ui::btClose;
    return out;
}
} // namespace

void SetVistaFonts(QWidget* form)
{
    if (!form)
        return;
    QFont font = form->font();
    // A form that already has the family is left alone, so a second call does not grow the font
    // again.
    if (font.family().compare(QLatin1String("Segoe UI"), Qt::CaseInsensitive) == 0)
        return;
    int points = font.pointSize();
    // A pixel-sized font has no point size and is converted at the form's logical DPI: 16 pixels
    // at 96 DPI gives 12 points, which is set as 13.
    if (points <= 0 && font.pixelSize() > 0)
        points = qRound(font.pixelSize() * 72.0 / form->logicalDpiY());
    font.setFamily(QStringLiteral("Segoe UI"));
    font.setPointSize(points + 1);
    form->setFont(font);
}

bool IsWindowsVista()
{
    return true;
}

bool CompositingEnabled()
{
    return shell::compositingManagerRunning();
}

void ExtendGlass(QWidget* window, const QMargins& margins)
{
    // IsWindowsVista always returns true, so only a null window or no compositing manager stops
    // this.
    if (!window || !IsWindowsVista() || !CompositingEnabled())
        return;
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(new GlassBand(window, margins));
    window->update();
}

int ShowTaskDialog(QWidget* owner, const QString& title, const QString& instruction, const QString& content,
    int icon, int buttons)
{
    ui::MessageRequest request;
    request.owner = owner;
    request.title = title;
    request.instruction = instruction;
    request.text = QString(content).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    request.icon = taskIcon(icon);
    request.buttons = taskButtons(buttons);
    switch (ui::show(request)) {
    case ui::mrCancel:
        return ui::mrCancel;
    case ui::mrRetry:
        return ui::mrRetry;
    case ui::mrYes:
        return ui::mrYes;
    case ui::mrNo:
        return ui::mrNo;
    // Close comes back as mrAbort; OK and any result not listed come back as mrOK.
    case ui::mrClose:
        return ui::mrAbort;
    default:
        return ui::mrOK;
    }
}
