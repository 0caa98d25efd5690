#include "MdiChild.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QWidget>

QWidget* MdiFrame(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub;
    return form;
}

QPoint CascadePosition(const QRect& visible, const QSize& size, int windowsOpen, int step)
{
    // Steps down and to the right from the top left; a window that would reach past the
    // visible area starts again at the top left.
    const int roomX = (visible.width() - size.width()) / qMax(1, step);
    const int roomY = (visible.height() - size.height()) / qMax(1, step);
    const int steps = qMax(0, qMin(roomX, roomY)) + 1;
    const int k = windowsOpen % steps;
    return visible.topLeft() + QPoint(k * step, k * step);
}

void ShowMdiChild(QMdiArea* mdi, QWidget* form)
{
    if (!mdi) {
        form->show();
        return;
    }
    const QSize designed = form->size();
    int windowsOpen = 0;
    for (const QMdiSubWindow* w : mdi->subWindowList())
        windowsOpen += w->isVisible() && !w->isMinimized() ? 1 : 0;
    QMdiSubWindow* sub = mdi->addSubWindow(form);
    // The sub-window's frame around the form's designed client area, within what the area
    // shows (never below the form's minimum: the area scrolls then).
    const QSize frame = sub->size() - sub->contentsRect().size();
    const QRect visible = mdi->viewport()->rect();
    QSize size = designed + frame;
    if (!visible.isEmpty())
        size = size.boundedTo(visible.size());
    size = size.expandedTo(form->minimumSize() + frame);
    sub->resize(size);
    const int step = qMax(frame.height(), 20);
    sub->move(CascadePosition(visible, sub->size(), windowsOpen, step));
    sub->show();
}

void ActivateMdiChild(QWidget* form)
{
    QWidget* frame = MdiFrame(form);
    frame->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (QMdiArea* mdi = sub->mdiArea())
            mdi->setActiveSubWindow(sub);
    } else {
        frame->activateWindow();
    }
}

void SetWindowStateNormal(QWidget* form)
{
    MdiFrame(form)->showNormal();
}

void MinimizeInsteadOfClose(QWidget* form, QCloseEvent* event)
{
    event->ignore();
    MdiFrame(form)->showMinimized();
}
