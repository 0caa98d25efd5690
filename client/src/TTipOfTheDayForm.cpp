/*
 * Shows one tip from m_tips at a time in a white sunken panel beside the OK and Next Tip buttons.
 * m_index selects the tip; NextTip moves it on, and showTip puts that line into the Tip label when
 * the window shows and after each Next Tip. OK and Esc both advance the index once more before
 * accepting, so index() afterwards names the tip for next time.
 */
#include "TTipOfTheDayForm.h"

#include "Config.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TTipOfTheDayForm::TTipOfTheDayForm(QWidget* parent)
    : QDialog(parent)
    , BulbImage(new QLabel)
    , diduknow(new QLabel(Translate(QCoreApplication::translate("TTipOfTheDayForm", "Did you know..."))))
    , Tip(new QLabel)
    , OKBtn(new QPushButton(Translate(QCoreApplication::translate("TTipOfTheDayForm", "OK")), this))
    , NextBtn(new QPushButton(Translate(QCoreApplication::translate("TTipOfTheDayForm", "&Next Tip")), this))
    , ShowOnStartup(new QCheckBox(
          Translate(QCoreApplication::translate("TTipOfTheDayForm", "Show Tips at Startup")), this))
{
    setObjectName(QStringLiteral("TipOfTheDayForm"));
    setWindowTitle(Translate(QCoreApplication::translate("TTipOfTheDayForm", "Tip of the Day")));
    // Only a title bar and no close button, so the window ends through OK or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(QFont(QStringLiteral("Arial"), 10));
    resize(458, 236);
    BulbImage->setObjectName(QStringLiteral("BulbImage"));
    BulbImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    diduknow->setObjectName(QStringLiteral("diduknow"));
    QFont bold = diduknow->font();
    bold.setBold(true);
    diduknow->setFont(bold);
    Tip->setObjectName(QStringLiteral("Tip"));
    Tip->setWordWrap(true);
    Tip->setMinimumSize(277, 80);
    Tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    // Without auto-default, Enter stays on OK even while Next Tip has the focus.
    NextBtn->setAutoDefault(false);
    ShowOnStartup->setObjectName(QStringLiteral("ShowOnStartup"));

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    auto* inner = new QGridLayout(panel);
    inner->addWidget(BulbImage, 0, 0);
    inner->addWidget(diduknow, 0, 1);
    inner->addWidget(Tip, 1, 1);
    // The three labels were created without a parent; here they become children of the panel.
    BulbImage->setParent(panel);
    diduknow->setParent(panel);
    Tip->setParent(panel);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(NextBtn);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(panel, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(ShowOnStartup);

    connect(OKBtn, &QPushButton::clicked, this, &TTipOfTheDayForm::OKBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TTipOfTheDayForm::NextBtnClick);
}

bool TTipOfTheDayForm::showOnStartup() const
{
    return ShowOnStartup->isChecked();
}

void TTipOfTheDayForm::setShowOnStartup(bool show)
{
    ShowOnStartup->setChecked(show);
}

void TTipOfTheDayForm::NextTip()
{
    // quint16 arithmetic: 65535 + 1 wraps to 0, which the next line turns into 1.
    m_index = quint16(m_index + 1);
    if (m_index == 0 || m_index >= m_tips.size())
        m_index = 1;
}

void TTipOfTheDayForm::showTip()
{
    // An index past the end leaves the label as it was, and an empty tip list shows nothing.
    if (m_index < m_tips.size())
        Tip->setText(m_tips.at(m_index));
}

void TTipOfTheDayForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TTipOfTheDayForm::FormShow()
{
    showTip();
}

void TTipOfTheDayForm::NextBtnClick()
{
    NextTip();
    showTip();
}

void TTipOfTheDayForm::OKBtnClick()
{
    NextTip();
    accept();
}

void TTipOfTheDayForm::reject()
{
    // Esc advances the tip and accepts just as OK does, so this dialog never ends as rejected.
    OKBtnClick();
}
