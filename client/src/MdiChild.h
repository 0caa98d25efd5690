#pragma once
// Helpers for the client's MDI child windows (viewers, capture windows, log window): a
// form is a plain QWidget that the main window's MDI area wraps in a sub-window; without
// an MDI area (tests, tools) it is a window of its own.
#include <QLoggingCategory>

class QCloseEvent;
class QMdiArea;
class QWidget;

#include "ClientLogging.h"

// The window that frames the form: its MDI sub-window, or the form itself.
QWidget* MdiFrame(QWidget* form);
// Puts the form into the MDI area (when there is one) at the position the area chooses,
// with the form's designed size, and shows it.
void ShowMdiChild(QMdiArea* mdi, QWidget* form);
// Shows the form and makes it the active MDI child.
void ActivateMdiChild(QWidget* form);
// Window state normal: a minimised or maximised form is restored.
void SetWindowStateNormal(QWidget* form);
// The close action of the capture and log windows: the window is minimised instead.
void MinimizeInsteadOfClose(QWidget* form, QCloseEvent* event);
