/*
 * Keeps a top-level widget's outer geometry and maximized state in an INI file, in a section named
 * by its objectName. SaveFormPosition stores the frame rectangle as shown. RestoreFormPosition
 * reads it back, pulls it onto the primary screen and turns the outer size into the client size
 * that resize takes.
 */
#include "VelmoraForm.h"

#include "Config.h"
#include "ini/IniFile.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
void formUnassigned()
{
    ui::messageBox(Translate(QCoreApplication::translate("VelmoraForm", "Form unassigned.")),
        Translate(QCoreApplication::translate("VelmoraForm", "Error")), ui::Icon::None, ui::btOK);
}

// Left and Top are the outer (frame) position, Width and Height the outer size, as the
// window manager shows the window.
QSize frameExtra(const QWidget* form)
{
    return form->frameGeometry().size() - form->size();
}
} // namespace

void RestoreFormPosition(QWidget* form, const QString& iniFileName)
{
    if (!form) {
        formUnassigned();
        return;
    }
    const QString section = form->objectName();
    const QRect frame = form->frameGeometry();
    TIniFile ini(iniFileName);
    int height = ini.ReadInteger(section, QStringLiteral("Height"), frame.height());
    // Left and Top default to -1, so with no stored values the negative test below leaves the
    // window where it is.
    int left = ini.ReadInteger(section, QStringLiteral("Left"), -1);
    int top = ini.ReadInteger(section, QStringLiteral("Top"), -1);
    int width = ini.ReadInteger(section, QStringLiteral("Width"), frame.width());
    const bool maximized = ini.ReadBool(section, QStringLiteral("Maximized"), form->isMaximized());

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->geometry().size();
        // Screen height 1080, Top 900 and Height 300 give Top 780. A window taller than the screen
        // gets a negative Top and is not moved.
        if (size.height() < top + height)
            top = size.height() - height;
        if (size.width() < left + width)
            left = size.width() - width;
    }

    // Only the state is applied here; the stored rectangle is not.
    if (maximized) {
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
        return;
    }
    if (height < 0 || left < 0 || top < 0 || width < 0)
        return;
    const QSize extra = frameExtra(form);
    form->move(left, top);
    // A stored Width of 800 with 16 pixels of frame becomes a client width of 784.
    form->resize(width - extra.width(), height - extra.height());
}

void SaveFormPosition(QWidget* form, const QString& iniFileName)
{
    if (!form) {
        formUnassigned();
        return;
    }
    const QString section = form->objectName();
    const QRect frame = form->frameGeometry();
    TIniFile ini(iniFileName);
    ini.WriteInteger(section, QStringLiteral("Height"), frame.height());
    ini.WriteInteger(section, QStringLiteral("Left"), frame.left());
    ini.WriteInteger(section, QStringLiteral("Top"), frame.top());
    ini.WriteInteger(section, QStringLiteral("Width"), frame.width());
    ini.WriteBool(section, QStringLiteral("Maximized"), form->isMaximized());
}
