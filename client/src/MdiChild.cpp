#include "MdiChild.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "ClientLogging.h"

QWidget* MdiFrame(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub;
    return form;
}

void ShowMdiChild(QMdiArea* mdi, QWidget* form)
{
    if (!mdi) {
        form->show();
        return;
    }
    const QSize designed = form->size();
    QMdiSubWindow* sub = mdi->addSubWindow(form);
    // The sub-window's frame around the form's designed client area.
    sub->resize(designed + (sub->size() - sub->contentsRect().size()));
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
