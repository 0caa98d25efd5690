#include "TTipOfTheDayDlg.h"

#include "TTipOfTheDayForm.h"

#include <QApplication>
#include <QCheckBox>

TTipOfTheDayDlg::TTipOfTheDayDlg(QObject* parent)
    : QObject(parent)
{
}

void TTipOfTheDayDlg::Execute()
{
    if (!ShowOnStart)
        return;
    // Centred on the main window, or on the screen while there is none.
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("MainForm") && w->isVisible())
            main = w;
    TTipOfTheDayForm form(main);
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
