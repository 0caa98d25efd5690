#pragma once
// Modal message boxes and input boxes in place of the Windows message box and the
// VCL message dialogs. Every box goes through one function, so tests can install a
// handler that records the request and answers it without showing anything.
#include "ui/Icon.h"

#include <QString>
#include <functional>

class QWidget;

namespace ui {

// Modal results, with the values the Windows and VCL dialogs return.
enum ModalResult {
    mrNone = 0,
    mrOK = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
};

// Button set: bit flags.
enum Button {
    btOK = 1,
    btYes = 2,
    btNo = 4,
    btCancel = 8,
    btRetry = 16,
    btAbort = 32,
    btIgnore = 64,
    btClose = 128,
};
using Buttons = int;

enum class MessageKind { Box, Input };

struct MessageRequest {
    MessageKind kind = MessageKind::Box;
    QString title;
    QString instruction; // large first line (task dialogs); empty for plain boxes
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = btOK;
    QWidget* owner = nullptr;
    QString inputText; // input boxes: the pre-filled text in, the answer out
};

// A handler returns the modal result; for input boxes it also sets inputText.
using MessageHandler = std::function<int(MessageRequest&)>;

// Installs a handler in place of the real dialogs (nullptr restores them).
void setMessageHandler(MessageHandler handler);

// Shows the request modally (or passes it to the installed handler).
int show(MessageRequest& request);

// The Windows message box: text, title, icon and buttons, no owner unless given.
int messageBox(const QString& text, const QString& title, Icon icon = Icon::None, Buttons buttons = btOK,
    QWidget* owner = nullptr);

// The VCL message dialog: the title follows the type ("Error", "Warning",
// "Information", "Confirm"; the application's title for no icon).
int messageDlg(const QString& text, Icon type, Buttons buttons);

// The VCL plain message: the application's title, an OK button.
void showMessage(const QString& text);
// The application's title, which plain message boxes carry. It is kept apart from Qt's
// application display name, which the window system would append to every window title.
// Unset: the application's name.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// The width a window needs for a window manager to show its whole title beside the
// window's icon and buttons (at most the width of its screen). Every box shown here has it.
int titleWidth(const QWidget& window);
// Gives a dialog with a layout at least that width as its minimum (call it once the
// dialog's title and fonts are set).
void widenForTitle(QWidget& dialog);

// The VCL input query: true and the new value on OK, false on Cancel.
bool inputQuery(const QString& caption, const QString& prompt, QString& value);

// The VCL input box: the answer on OK, the default on Cancel.
QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue);

} // namespace ui
