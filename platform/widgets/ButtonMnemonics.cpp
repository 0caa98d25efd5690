/*
 * Makes Alt+letter on a checkable button click it at once instead of through Qt's animated click.
 * CheckAtOnceOnMnemonic installs one shared event filter on each checkable button in a widget
 * tree. The filter answers the Shortcut event that matches the button's own mnemonic.
 */
#include "widgets/ButtonMnemonics.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcutEvent>

namespace {
// One filter for the whole program, installed on each button concerned.
class MnemonicClick : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        // Two controls with one letter: Qt moves the focus between them, as it should.
        if (!button || !button->isCheckable() || !button->isEnabled() || shortcut->isAmbiguous()
            || shortcut->key() != QKeySequence::mnemonic(button->text()))
            return false;
        if (button->focusPolicy() & Qt::ClickFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        // Returning true consumes the event, so Qt's delayed animated click does not follow this
        // immediate one.
        return true;
    }
};

QObject* Filter()
{
    // QPointer resets to null if the filter is deleted, so a new one is made on the next call;
    // parenting it to the application ties its life to the program.
    static QPointer<MnemonicClick> filter;
    if (!filter)
        filter = new MnemonicClick(QCoreApplication::instance());
    return filter;
}
} // namespace

void CheckAtOnceOnMnemonic(QWidget* root)
{
    if (!root || !QCoreApplication::instance())
        return;
    QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
    // findChildren does not return root itself, so a button passed as root is added here.
    if (auto* self = qobject_cast<QAbstractButton*>(root))
        buttons.prepend(self);
    for (QAbstractButton* button : buttons)
        if (button->isCheckable())
            button->installEventFilter(Filter());
}
