#pragma once
// Helpers for the client's MDI child windows (viewers, capture windows, log window): a
// form is a plain QWidget that the main window's MDI area wraps in a sub-window; without
// an MDI area (tests, tools) it is a window of its own.
class QCloseEvent;
class QMdiArea;
class QPoint;
class QRect;
class QSize;
class QWidget;

// The window that frames the form: its MDI sub-window, or the form itself.
QWidget* MdiFrame(QWidget* form);
// Puts the form into the MDI area (when there is one) and shows it: with the form's
// designed size as far as the area shows it (never below the form's minimum size), at the
// next cascade position from the top left of the visible area.
void ShowMdiChild(QMdiArea* mdi, QWidget* form);
// Where the next of windowsOpen cascaded windows of that size goes inside visible: step
// pixels further down and right than the one before, back at the top left when it would
// reach past the visible area.
QPoint CascadePosition(const QRect& visible, const QSize& size, int windowsOpen, int step);
// Window, Cascade: the shown, not minimised windows step down and right from the top left
// of the visible area, each at its designed size as far as the area shows it (never below
// its minimum), so every window shows its content. They keep their stacking order, except
// that bottom (the log window, when given) goes under all the others; the topmost ends
// active.
void CascadeMdiChildren(QMdiArea* mdi, const QWidget* bottom);
// Shows the form and makes it the active MDI child.
void ActivateMdiChild(QWidget* form);
// Window state normal: a minimised or maximised form is restored.
void SetWindowStateNormal(QWidget* form);
// The close action of the capture and log windows: the window is minimised instead.
void MinimizeInsteadOfClose(QWidget* form, QCloseEvent* event);
