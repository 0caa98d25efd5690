#include "MdiChild.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {
// The size a form was designed with, kept when it goes into the MDI area.
const char* const DesignedSizeProperty = "mdiDesignedSize";

// The sub-window's size for the form's designed client area within what the area shows,
// never below the form's minimum (the area scrolls then).
QSize FramedSize(QMdiArea* mdi, QMdiSubWindow* sub, QWidget* form, const QSize& designed)
{
    const QSize frame = sub->size() - sub->contentsRect().size();
    const QRect visible = mdi->viewport()->rect();
    QSize size = designed + frame;
    if (!visible.isEmpty())
        size = size.boundedTo(visible.size());
    return size.expandedTo(form->minimumSize() + frame);
}

int CascadeStep(QMdiSubWindow* sub)
{
    return qMax((sub->size() - sub->contentsRect().size()).height(), 20);
}
} // namespace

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
    form->setProperty(DesignedSizeProperty, designed);
    QMdiSubWindow* sub = mdi->addSubWindow(form);
    // The program's icon in the title bar, not the style's stand-in.
    sub->setWindowIcon(mdi->window()->windowIcon());
    sub->resize(FramedSize(mdi, sub, form, designed));
    sub->move(CascadePosition(mdi->viewport()->rect(), sub->size(), windowsOpen, CascadeStep(sub)));
    sub->show();
}

void CascadeMdiChildren(QMdiArea* mdi, const QWidget* bottom)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdi->subWindowList(QMdiArea::StackingOrder))
        if (w->isVisible() && !w->isMinimized() && w->widget())
            windows.append(w);
    std::stable_partition(windows.begin(), windows.end(),
        [bottom](QMdiSubWindow* w) { return bottom && w->widget() == bottom; });
    if (windows.isEmpty())
        return;
    // The topmost window becomes the active one first: activating a window raises it.
    mdi->setActiveSubWindow(windows.last());
    const QRect visible = mdi->viewport()->rect();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* sub = windows.at(i);
        if (sub->isMaximized())
            sub->showNormal();
        QWidget* form = sub->widget();
        const QVariant designed = form->property(DesignedSizeProperty);
        sub->resize(FramedSize(mdi, sub, form, designed.isValid() ? designed.toSize() : form->size()));
        sub->move(CascadePosition(visible, sub->size(), i, CascadeStep(sub)));
        sub->raise();
    }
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
