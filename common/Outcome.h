#pragma once
// What an operation below the windows has to tell the person who asked for it: whether it
// succeeded, and at most one message box (nothing when text is empty). The operation
// shows nothing itself; the command that ran it passes the outcome to ShowOutcome.
#include "ui/Icon.h"

#include <QList>
#include <QString>

struct Outcome {
    bool ok = true;
    QString text; // empty: nothing to tell
    QString title; // empty: a plain message under the application's title
    ui::Icon icon = ui::Icon::None;

    static Outcome success(const QString& text = QString())
    {
        return { true, text, QString(), ui::Icon::None };
    }
    // A plain message (OK button, the application's title).
    static Outcome failure(const QString& text) { return { false, text, QString(), ui::Icon::None }; }
    // A box with its own title.
    static Outcome failure(const QString& text, const QString& title, ui::Icon icon = ui::Icon::None)
    {
        return { false, text, title, icon };
    }
    // A failure the user is not told of (the operation stops quietly).
    static Outcome quietFailure() { return { false, QString(), QString(), ui::Icon::None }; }
};

// What an operation that may have several things to tell returns: each outcome in the order
// it is to be shown.
using Outcomes = QList<Outcome>;

// Whether every one of outcomes succeeded (none: yes).
inline bool allSucceeded(const Outcomes& outcomes)
{
    for (const Outcome& outcome : outcomes)
        if (!outcome.ok)
            return false;
    return true;
}
