/*
 * Implements the message and input boxes on Qt widgets. Every request goes through show, which
 * hands it to an installed handler when there is one and otherwise builds a QInputDialog or a
 * QMessageBox. messageBox, messageDlg, showMessage, inputQuery and inputBox only fill a
 * MessageRequest and call show. Both dialogs are widened through FitTitle to titleWidth. The
 * handler and the application title are function-local statics shared by all calls.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace ui {

namespace {
// Created empty on first use; setMessageHandler fills or clears it.
MessageHandler& handler()
{
    static MessageHandler h;
    return h;
}

// Widens a box to at least the width its title needs: one widget of its layout that spans
// the whole width gets that minimum (less the layout's margins), and the box, which sizes
// itself to its layout whenever it lays out, follows.
void FitTitle(QDialog& box, QWidget* spanning)
{
    // When no spanning widget is found, the box keeps the width it chooses itself.
    if (!spanning)
        return;
    const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
    spanning->setMinimumWidth(
        qMax(spanning->minimumWidth(), titleWidth(box) - margins.left() - margins.right()));
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

int showBox(const MessageRequest& request)
{
    QMessageBox box(toQt(request.icon), request.title, request.text, QMessageBox::NoButton, request.owner);
    // With an instruction, the instruction becomes the large main text and the text moves below it
    // as informative text.
    if (!request.instruction.isEmpty()) {
        box.setText(request.instruction);
        box.setInformativeText(request.text);
    }
    struct Entry {
        int flag;
        QMessageBox::StandardButton button;
        int result;
    };
    // One table serves both directions: it decides which buttons to add and translates the pressed
    // Qt button back into a modal result.
    static const Entry entries[] = {
        { btOK, QMessageBox::Ok, mrOK },
        { btYes, QMessageBox::Yes, mrYes },
        { btNo, QMessageBox::No, mrNo },
        { btCancel, QMessageBox::Cancel, mrCancel },
        { btRetry, QMessageBox::Retry, mrRetry },
        { btAbort, QMessageBox::Abort, mrAbort },
        { btIgnore, QMessageBox::Ignore, mrIgnore },
        { btClose, QMessageBox::Close, mrClose },
    };
    // An empty button set (0) still shows OK, so the box always has a button.
    Buttons buttons = request.buttons ? request.buttons : btOK;
    for (const Entry& e : entries)
        if (buttons & e.flag)
            box.addButton(e.button);
    // The button box spans the box's full width, so widening it widens the box.
    FitTitle(box, box.findChild<QDialogButtonBox*>());
    // With standard buttons only, exec returns the StandardButton that was pressed.
    const int pressed = box.exec();
    for (const Entry& e : entries)
        if (pressed == e.button)
            return e.result;
    // If no table entry matches, the result is mrCancel when Cancel was offered and mrNone
    // otherwise.
    return (buttons & btCancel) ? mrCancel : mrNone;
}
} // namespace

// The width a window needs for a window manager to show its whole title: the title in a
// bold font a quarter larger than the application's (title bars use larger, bold fonts),
// beside the window's icon and its three buttons; at most the screen's width.
int titleWidth(const QWidget& window)
{
    // Example: a 10 pt application font becomes 12.5 pt bold.
    QFont font = QApplication::font();
    font.setBold(true);
    // A font set in pixels has no point size (pointSizeF is not above 0), so its pixel size is
    // scaled instead: 16 px becomes 20 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.25);
    else
        font.setPixelSize(font.pixelSize() * 5 / 4);
    const QFontMetrics metrics(font);
    // Title buttons are wider than the text is high, with room between them.
    const int button = metrics.height() + 16;
    int width = metrics.horizontalAdvance(window.windowTitle()) + 4 * button + 16;
    // A window without a screen keeps the unclamped width.
    if (const QScreen* screen = window.screen())
        width = qMin(width, screen->availableGeometry().width());
    return width;
}

void widenForTitle(QWidget& dialog)
{
    // The layout's total minimum size already includes its margins. The height stays as laid out.
    const QSize laidOut = dialog.layout() ? dialog.layout()->totalMinimumSize() : dialog.minimumSize();
    dialog.setMinimumSize(qMax(laidOut.width(), titleWidth(dialog)), laidOut.height());
}

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

int show(MessageRequest& request)
{
    // An installed handler takes both kinds of request. It answers for them and may set inputText.
    if (handler())
        return handler()(request);
    if (request.kind == MessageKind::Input) {
        QInputDialog dialog(request.owner);
        dialog.setWindowTitle(request.title);
        dialog.setLabelText(request.text);
        dialog.setTextEchoMode(QLineEdit::Normal);
        dialog.setTextValue(request.inputText);
        // The line edit spans the dialog's width, so it carries the title's minimum width.
        FitTitle(dialog, dialog.findChild<QLineEdit*>());
        const bool ok = dialog.exec() == QDialog::Accepted;
        // inputText changes only on OK, so Cancel leaves the pre-filled text in place.
        if (ok)
            request.inputText = dialog.textValue();
        return ok ? mrOK : mrCancel;
    }
    return showBox(request);
}

int messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons, QWidget* owner)
{
    MessageRequest r;
    r.text = text;
    r.title = title;
    r.icon = icon;
    r.buttons = buttons;
    r.owner = owner;
    return show(r);
}

int messageDlg(const QString& text, Icon type, Buttons buttons)
{
    QString title;
    switch (type) {
    case Icon::Error:
        title = QStringLiteral("Error");
        break;
    case Icon::Warning:
        title = QStringLiteral("Warning");
        break;
    case Icon::Information:
        title = QStringLiteral("Information");
        break;
    case Icon::Question:
        title = QStringLiteral("Confirm");
        break;
    case Icon::None:
        title = applicationTitle();
        break;
    }
    return messageBox(text, title, type, buttons);
}

namespace {
QString& storedApplicationTitle()
{
    static QString title;
    return title;
}
} // namespace

void setApplicationTitle(const QString& title)
{
    storedApplicationTitle() = title;
}

QString applicationTitle()
{
    const QString& title = storedApplicationTitle();
    // Setting the empty title restores the fallback to Qt's application name.
    return title.isEmpty() ? QApplication::applicationName() : title;
}

void showMessage(const QString& text)
{
    messageBox(text, applicationTitle(), Icon::None, btOK);
}

bool inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    MessageRequest r;
    r.kind = MessageKind::Input;
    r.title = caption;
    r.text = prompt;
    r.inputText = value;
    // Any result other than mrOK, including one from a handler, counts as Cancel and leaves value
    // unchanged.
    if (show(r) != mrOK)
        return false;
    value = r.inputText;
    return true;
}

QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    QString value = defaultValue;
    // The default is returned on Cancel even if value was changed.
    return inputQuery(caption, prompt, value) ? value : defaultValue;
}

} // namespace ui
