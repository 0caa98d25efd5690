#include "TCompletingComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>

TCompletingComboBox::TCompletingComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // our own completion only
    lineEdit()->installEventFilter(this);
}

bool TCompletingComboBox::eventFilter(QObject* watched, QEvent* e)
{
    const bool handled = QComboBox::eventFilter(watched, e);
    if (watched == lineEdit() && e->type() == QEvent::KeyRelease)
        complete(static_cast<QKeyEvent*>(e)->key());
    return handled;
}

void TCompletingComboBox::setItems(const QStringList& items)
{
    const QString text = currentText();
    clear();
    addItems(items);
    setEditText(text);
}

void TCompletingComboBox::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

int TCompletingComboBox::findExact(const QString& text) const
{
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TCompletingComboBox::keyReleaseEvent(QKeyEvent* e)
{
    QComboBox::keyReleaseEvent(e);
    complete(e->key());
}

void TCompletingComboBox::complete(int key)
{
    if (!TextCompletion)
        return;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return;
    default:
        break;
    }
    QLineEdit* edit = lineEdit();
    // What the member typed: the text before the selected completion.
    const QString typed = edit->hasSelectedText() ? edit->text().left(edit->selectionStart()) : edit->text();
    if (typed.isEmpty())
        return;
    for (int i = 0; i < count(); ++i) {
        const QString entry = itemText(i);
        if (entry.startsWith(typed, Qt::CaseInsensitive)) {
            edit->setText(entry);
            edit->setSelection(int(typed.size()), int(entry.size() - typed.size()));
            return;
        }
    }
}
