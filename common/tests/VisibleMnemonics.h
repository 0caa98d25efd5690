#pragma once
// The mnemonics (Alt+letter) a person sees in a window: those of its visible tabs, labels,
// buttons and group box titles, with the texts that carry them.
#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QList>
#include <QTabBar>
#include <QWidget>
#include <utility>

inline QList<std::pair<QKeySequence, QString>> VisibleMnemonics(QWidget* window)
{
    QList<std::pair<QKeySequence, QString>> found;
    const auto add = [&](const QString& text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            found.append({ key, text });
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    add(tabs->tabText(i));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            add(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            add(group->title());
        }
    }
    return found;
}

// The texts of found that share a mnemonic with another, joined for a message.
inline QString CollidingMnemonics(const QList<std::pair<QKeySequence, QString>>& found)
{
    QStringList colliding;
    for (const auto& [key, text] : found)
        for (const auto& [other, otherText] : found)
            if (key == other && text != otherText)
                colliding.append(text);
    return colliding.join(QStringLiteral(", "));
}
