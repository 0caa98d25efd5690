#include "TfrmSelectEmployee.h"

#include "Config.h"
#include "DataFns.h"
#include "Guarded.h"
#include "ShowOutcome.h"
#include "TCompletingComboBox.h"
#include "TDM.h"
#include "VistaFuncs.h"
#include "help/HelpSystem.h"
#include "ui/MessageBox.h"
#include "widgets/ButtonMnemonics.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

TfrmSelectEmployee::TfrmSelectEmployee(TDM& dm, TConfig& config, QWidget* parent)
    : TOKRightDlg(parent)
    , cboEmployee(new TCompletingComboBox(Bevel1))
    , rgView(new QGroupBox(Translate(QCoreApplication::translate("TfrmSelectEmployee", "View")), Bevel1))
    , HelpBtn(new QPushButton(Translate(QCoreApplication::translate("TfrmSelectEmployee", "&Help")), this))
    , m_views(new QButtonGroup(this))
    , m_dm(dm)
    , m_config(config)
{
    setObjectName(QStringLiteral("frmSelectEmployee"));
    setWindowTitle(Translate(QCoreApplication::translate("TfrmSelectEmployee", "Connect To Person")));
    setProperty("HelpContext", 650);
    cboEmployee->setObjectName(QStringLiteral("cboEmployee"));
    rgView->setObjectName(QStringLiteral("rgView"));
    // The caption on the frame's top line, as a radio group shows it, not above the frame.
    rgView->setStyleSheet(QStringLiteral(
        "QGroupBox#rgView { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.7em;"
        " padding-top: 0.5em; }"
        "QGroupBox#rgView::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px;"
        " padding: 0 3px; }"));
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    buttonColumn()->insertWidget(2, HelpBtn);

    auto* views = new QVBoxLayout(rgView);
    // Each view has its mnemonic (Alt+P, Alt+D); the arrow keys move within the group.
    const char* const items[] = { QT_TRANSLATE_NOOP("TfrmSelectEmployee", "View &person"),
        QT_TRANSLATE_NOOP("TfrmSelectEmployee", "View person's &desktop") };
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(
            Translate(QCoreApplication::translate("TfrmSelectEmployee", items[i])), rgView);
        button->setObjectName(QStringLiteral("rgViewItem%1").arg(i));
        m_views->addButton(button, i);
        button->installEventFilter(this);
        views->addWidget(button);
    }
    // Alt+P and Alt+D choose the view before the next key is read: an Enter right after
    // confirms the view the dialog shows.
    CheckAtOnceOnMnemonic(rgView);
    auto* grid = new QGridLayout(Bevel1);
    auto* label
        = new QLabel(Translate(QCoreApplication::translate("TfrmSelectEmployee", "&Employee:")), Bevel1);
    label->setBuddy(cboEmployee);
    grid->addWidget(label, 0, 0);
    grid->addWidget(cboEmployee, 0, 1);
    grid->addWidget(rgView, 1, 0, 1, 2);
    // Tab goes from the name into the view group, then to the buttons.
    const QList<QWidget*> chain { cboEmployee, m_views->button(0), m_views->button(1), OKBtn, CancelBtn,
        HelpBtn };
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));

    // OK closes the dialog only when the choice is valid.
    disconnect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(OKBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKBtnClick(); }); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { HelpBtnClick(); }); });

    // FormCreate
    SetVistaFonts(this);
    // Room for a name of 25 characters, capitals too, whatever the list holds (with the
    // font the form ends up with).
    const QFontMetrics metrics(cboEmployee->font());
    QStyleOptionComboBox option;
    option.initFrom(cboEmployee);
    option.editable = true;
    const QSize text(metrics.horizontalAdvance(QString(25, QLatin1Char('N'))), metrics.height());
    cboEmployee->setMinimumWidth(
        cboEmployee->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, cboEmployee).width());
    QStringList names;
    if (const QString error = GetLoggedInNames(m_dm, names); !error.isEmpty())
        ui::showMessage(error);
    cboEmployee->setItems(names);
    cboEmployee->setEditText(m_config.LastEmployee);
    connect(m_views, &QButtonGroup::idToggled, this, [this] { keepCheckedViewInTabChain(); });
    setViewIndex(m_config.LastEmployeeViewType);
    keepCheckedViewInTabChain();
    cboEmployee->setFocus();
    // Wide enough for a window manager to show the whole title.
    ui::widenForTitle(*this);
}

bool TfrmSelectEmployee::eventFilter(QObject* watched, QEvent* event)
{
    // As in a radio group, every arrow key moves the choice: Right and Down to the next
    // view, Left and Up to the one before, round from the last to the first and back.
    const int id = m_views->id(qobject_cast<QAbstractButton*>(watched));
    if (id >= 0 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int step = 0;
        if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down)
            step = 1;
        else if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up)
            step = -1;
        if (step != 0 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const int count = int(m_views->buttons().size());
            QAbstractButton* next = m_views->button((id + step + count) % count);
            next->setFocus(Qt::OtherFocusReason);
            next->setChecked(true);
            return true;
        }
    }
    return TOKRightDlg::eventFilter(watched, event);
}

void TfrmSelectEmployee::keepCheckedViewInTabChain()
{
    // As in a radio group, Tab enters the views at the checked one (the first when none is);
    // the other is reached with the arrow keys.
    const QAbstractButton* checked = m_views->checkedButton();
    for (QAbstractButton* b : m_views->buttons()) {
        const bool entry = checked ? b == checked : m_views->id(b) == 0;
        b->setFocusPolicy(entry ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

int TfrmSelectEmployee::viewIndex() const
{
    return m_views->checkedId();
}

void TfrmSelectEmployee::setViewIndex(int index)
{
    // Like a radio group, an index beyond the items selects the last one.
    if (index < 0) {
        m_views->setExclusive(false);
        for (QAbstractButton* b : m_views->buttons())
            b->setChecked(false);
        m_views->setExclusive(true);
        return;
    }
    m_views->button(qMin(index, 1))->setChecked(true);
}

void TfrmSelectEmployee::OKBtnClick()
{
    if (cboEmployee->findExact(cboEmployee->currentText()) < 0) {
        ui::showMessage(
            Translate(QCoreApplication::translate("TfrmSelectEmployee", "That name does not exist.")));
        return;
    }
    if (viewIndex() < 0) {
        ui::showMessage(
            Translate(QCoreApplication::translate("TfrmSelectEmployee", "You must select a view.")));
        return;
    }
    m_config.LastEmployee = cboEmployee->currentText();
    SelectedView = quint16(viewIndex());
    SelectedEmployeeID = GetEmployeeIDByName(m_dm, m_config.LastEmployee);
    m_config.LastEmployeeViewType = SelectedView;
    ShowOutcome(m_config.WriteLocalFile());
    accept();
}

void TfrmSelectEmployee::HelpBtnClick()
{
    HelpSystem::showContext(650);
}

bool SelectEmployee(TDM& dm, TConfig& config, QString& EmployeeID, quint16& View)
{
    bool confirmed = false;
    {
        TfrmSelectEmployee dialog(dm, config);
        if (dialog.exec() == QDialog::Accepted) {
            EmployeeID = dialog.SelectedEmployeeID;
            View = dialog.SelectedView;
            confirmed = true;
        }
    }
    if (QWidget* main = QApplication::activeWindow())
        main->raise();
    return confirmed;
}
