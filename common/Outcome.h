#pragma once
// What an operation below the windows has to tell the person who asked for it: whether it
// succeeded, and at most one message box (nothing when text is empty). The operation
// shows nothing itself; the command that ran it passes the outcome to ShowOutcome.
#include "ui/MessageBox.h"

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
