/*
 * Builds a modeless Find or Replace dialog; the replace box and the Replace buttons exist only
 * when it is built for replacing. Each button calls pressed, which stores that button's replace
 * bits in m_flags and calls OnFind or OnReplace. The handler then reads the texts and options(),
 * which joins the stored flags with the direction and case the widgets show now. setOptions sets
 * both the stored flags and the widgets, and can hide the case box or the direction group.
 */
#include "widgets/TFindDialog.h"
#include "widgets/ButtonMnemonics.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(bool replace, QWidget* parent)
    : QDialog(parent)
    , m_replace(replace)
{
    setWindowTitle(replace ? tr("Replace") : tr("Find"));
    // Being modeless, the dialog stays open while OnFind and OnReplace carry out the search.
    setModal(false);
    auto* grid = new QGridLayout(this);
    // Each label names its box as buddy: the mnemonic then moves the focus there and the
    // "&" is not shown.
    auto* findLabel = new QLabel(tr("Fi&nd what:"), this);
    grid->addWidget(findLabel, 0, 0);
    m_findText = new QLineEdit(this);
    m_findText->setObjectName(QStringLiteral("edtFindText"));
    findLabel->setBuddy(m_findText);
    grid->addWidget(m_findText, 0, 1);
    int row = 1;
    if (replace) {
        auto* replaceLabel = new QLabel(tr("Re&place with:"), this);
        grid->addWidget(replaceLabel, row, 0);
        m_replaceText = new QLineEdit(this);
        m_replaceText->setObjectName(QStringLiteral("edtReplaceText"));
        replaceLabel->setBuddy(m_replaceText);
        grid->addWidget(m_replaceText, row++, 1);
    }
    m_matchCase = new QCheckBox(tr("Match &case"), this);
    m_matchCase->setObjectName(QStringLiteral("chkMatchCase"));
    grid->addWidget(m_matchCase, row, 0);
    m_direction = new QGroupBox(tr("Direction"), this);
    auto* dir = new QHBoxLayout(m_direction);
    m_up = new QRadioButton(tr("&Up"), m_direction);
    m_up->setObjectName(QStringLiteral("rbUp"));
    m_down = new QRadioButton(tr("&Down"), m_direction);
    m_down->setObjectName(QStringLiteral("rbDown"));
    dir->addWidget(m_up);
    dir->addWidget(m_down);
    grid->addWidget(m_direction, row, 1);

    auto* buttons = new QVBoxLayout;
    auto* findNext = new QPushButton(tr("&Find Next"), this);
    findNext->setObjectName(QStringLiteral("btnFindNext"));
    findNext->setDefault(true);
    connect(findNext, &QPushButton::clicked, this, [this] { pressed(0); });
    buttons->addWidget(findNext);
    if (replace) {
        auto* one = new QPushButton(tr("&Replace"), this);
        one->setObjectName(QStringLiteral("btnReplace"));
        connect(one, &QPushButton::clicked, this, [this] { pressed(frReplace); });
        auto* all = new QPushButton(tr("Replace &All"), this);
        all->setObjectName(QStringLiteral("btnReplaceAll"));
        connect(all, &QPushButton::clicked, this, [this] { pressed(frReplaceAll); });
        buttons->addWidget(one);
        buttons->addWidget(all);
    }
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel only closes the window; the texts and options stay for the next Execute.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(cancel);
    buttons->addStretch();
    // The button column spans every row above plus the options row: two rows for Find, three for
    // Replace.
    grid->addLayout(buttons, 0, 2, row + 1, 1);
    // This needs the option widgets made above; a new dialog searches down with case ignored and
    // both option groups shown.
    setOptions(frDown);
    // Alt+U, Alt+D and Alt+C take effect before the next key: Enter right after searches
    // with the direction and case the dialog shows.
    CheckAtOnceOnMnemonic(this);
}

QString TFindDialog::FindText() const
{
    return m_findText->text();
}
void TFindDialog::setFindText(const QString& text)
{
    m_findText->setText(text);
}
QString TFindDialog::ReplaceText() const
{
    return m_replaceText ? m_replaceText->text() : QString();
}
void TFindDialog::setReplaceText(const QString& text)
{
    if (m_replaceText)
        m_replaceText->setText(text);
}

TFindDialog::Options TFindDialog::options() const
{
    // Direction and case come from the widgets, so whatever the user changed since setOptions
    // counts; every other stored flag, including the hide and replace ones, passes through.
    Options o = m_flags & ~(frDown | frMatchCase);
    if (m_down->isChecked())
        o |= frDown;
    if (m_matchCase->isChecked())
        o |= frMatchCase;
    return o;
}

void TFindDialog::setOptions(Options options)
{
    m_flags = options;
    m_down->setChecked(options & frDown);
    m_up->setChecked(!(options & frDown));
    m_matchCase->setChecked(options & frMatchCase);
    m_matchCase->setVisible(!(options & frHideMatchCase));
    m_direction->setVisible(!(options & frHideUpDown));
}

void TFindDialog::Execute()
{
    show();
    // raise and activateWindow bring an already open dialog to the front when Execute is called
    // again.
    raise();
    activateWindow();
}

void TFindDialog::pressed(int replaceFlags)
{
    // The pressed button's replace bits take the place of the previous ones, so a Find Next after
    // Replace All no longer reports frReplaceAll, and a handler can tell Replace from Replace All
    // through options().
    m_flags = (m_flags & ~(frReplace | frReplaceAll)) | replaceFlags;
    if (replaceFlags == 0) {
        if (OnFind)
            OnFind();
    } else if (OnReplace) {
        OnReplace();
    }
}
