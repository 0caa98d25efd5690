#pragma once
// The look of the own forms: the "Segoe UI" font, the glass band of the server's main
// window where a compositing manager runs, and the task dialog.
#include <QMargins>
#include <QString>

class QWidget;

// Gives form the "Segoe UI" font one point larger, unless it has that font already.
void SetVistaFonts(QWidget* form);
// Always true here: the task dialog is always there.
bool IsWindowsVista();
// True when a compositing manager runs: the X11 selection _NET_WM_CM_S0 has an owner,
// or the session is Wayland. False on other platforms (offscreen among them).
bool CompositingEnabled();
// Where composition is on, makes bands of the given widths at window's edges translucent
// (left, top, right, bottom); otherwise does nothing.
void ExtendGlass(QWidget* window, const QMargins& margins);

// Shows a modal dialog with instruction as its main text and content, line breaks
// removed, below it. icon: 81 information, 84 warning, 98 error, 99 question, other
// values none. buttons: bits 1 OK, 2 Yes, 4 No, 8 Cancel, 16 Retry, 32 Close.
// Returns 1 OK, 2 Cancel, 3 Close, 4 Retry, 6 Yes, 7 No.
int ShowTaskDialog(QWidget* owner, const QString& title, const QString& instruction, const QString& content,
    int icon, int buttons);
