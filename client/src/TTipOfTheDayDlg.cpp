#include "TTipOfTheDayDlg.h"

#include "TTipOfTheDayForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyle>

TTipOfTheDayDlg::TTipOfTheDayDlg(QObject* parent)
    : QObject(parent)
{
}

void TTipOfTheDayDlg::Execute()
{
    if (!ShowOnStart)
        return;
    // Centred on the main window, or on the screen while there is none. At start-up the
    // splash, centred on the screen, stays on screen under the tip: the tip goes over it,
    // centred on it, so no part of the splash shows round the tip wherever the window
    // manager has put either.
    QWidget* main = nullptr;
    QWidget* splash = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (w->objectName() == QStringLiteral("MainForm"))
            main = w;
        else if (w->objectName() == QStringLiteral("frmSplash"))
            splash = w;
    }
    TTipOfTheDayForm form(main ? main : splash);
    if (!main && splash) {
        const QSize size = form.size().expandedTo(form.minimumSizeHint());
        form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, splash->geometry()));
    }
    form.setTips(m_tips);
    if (StartingTip == 0 || StartingTip >= m_tips.size())
        StartingTip = 1;
    form.setIndex(StartingTip);
    form.setShowOnStartup(ShowOnStart);
    form.exec();
    m_tips = form.tips();
    ShowOnStart = form.showOnStartup();
    StartingTip = form.index();
}
