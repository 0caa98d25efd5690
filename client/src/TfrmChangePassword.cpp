/*
 * Lets the logged-in member change the password. The constructor lays out three masked fields,
 * each under its label, with OK, Cancel and Help in one row below. OKBtnClick checks that the two
 * new entries match and are not blank. It then passes the old and new passwords with config's
 * EmployeeID to ChangeEmployeePassword through dm. Only a true result accepts the dialog; Cancel
 * rejects it, and Help opens the help file at topic 600, the same number as the HelpContext
 * property.
 */
#include "TfrmChangePassword.h"

#include "Config.h"
#include "DataFns.h"
#include "Guarded.h"
#include "TDM.h"
#include "VistaFuncs.h"
#include "help/HelpSystem.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmChangePassword::TfrmChangePassword(TDM& dm, TConfig& config, QWidget* parent)
    : QDialog(parent)
    , edtOldPassword(new QLineEdit(this))
    , edtNewPassword(new QLineEdit(this))
    , edtNewPassword2(new QLineEdit(this))
    , OKBtn(new QPushButton(Translate(QCoreApplication::translate("TfrmChangePassword", "&OK")), this))
    , CancelBtn(new QPushButton(Translate(QCoreApplication::translate("TfrmChangePassword", "Cancel")), this))
    , BitBtn1(new QPushButton(Translate(QCoreApplication::translate("TfrmChangePassword", "&Help")), this))
    , m_dm(dm)
    , m_config(config)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(Translate(QCoreApplication::translate("TfrmChangePassword", "Change Password")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("HelpContext", 600);
    auto* grid = new QGridLayout(this);
    // Each entry keeps a field's edit, object name and label together. QT_TRANSLATE_NOOP only
    // marks the label for translation; the translate call in the loop looks it up.
    const struct {
        QLineEdit* edit;
        const char* name;
        const char* label;
    } fields[] = {
        { edtOldPassword, "edtOldPassword", QT_TRANSLATE_NOOP("TfrmChangePassword", "Enter ol&d password:") },
        { edtNewPassword, "edtNewPassword", QT_TRANSLATE_NOOP("TfrmChangePassword", "Enter &new password:") },
        { edtNewPassword2, "edtNewPassword2",
            QT_TRANSLATE_NOOP("TfrmChangePassword", "&Re-enter new password:") },
    };
    int row = 0;
    for (const auto& f : fields) {
        f.edit->setObjectName(QString::fromLatin1(f.name));
        // Each field takes at most 10 characters and shows them masked.
        f.edit->setMaxLength(10);
        f.edit->setEchoMode(QLineEdit::Password);
        auto* label = new QLabel(Translate(QCoreApplication::translate("TfrmChangePassword", f.label)), this);
        // The buddy lets the & shortcut in each label move the focus to its edit.
        label->setBuddy(f.edit);
        grid->addWidget(label, row++, 0);
        // Labels and edits share column 0 on alternating rows: labels on rows 0, 2 and 4, edits on
        // rows 1, 3 and 5, which leaves row 6 for the buttons.
        grid->addWidget(f.edit, row++, 0);
    }
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(BitBtn1);
    grid->addLayout(buttons, row, 0);
    // Tab moves down the three fields, then across OK, Cancel and Help.
    setTabOrder(edtOldPassword, edtNewPassword);
    setTabOrder(edtNewPassword, edtNewPassword2);
    setTabOrder(edtNewPassword2, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, BitBtn1);

    // Both the OK and Help handlers run through RunGuarded.
    connect(OKBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { BitBtn1Click(); }); });
    SetVistaFonts(this); // Wide enough for a window manager to show the whole title.
    ui::widenForTitle(*this);
}

void TfrmChangePassword::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Brings the dialog to the front and gives it the keyboard focus each time it is shown.
    raise();
    activateWindow();
}

void TfrmChangePassword::OKBtnClick()
{
    // The mismatch test comes first; two empty new entries match, so the blank test that follows
    // catches them.
    if (edtNewPassword->text() != edtNewPassword2->text()) {
        ui::showMessage(
            Translate(QCoreApplication::translate("TfrmChangePassword", "Passwords do not match.")));
        edtNewPassword->setFocus();
        return;
    }
    if (edtNewPassword->text().isEmpty() || edtNewPassword2->text().isEmpty()) {
        ui::showMessage(
            Translate(QCoreApplication::translate("TfrmChangePassword", "Passwords cannot be blank.")));
        edtNewPassword->setFocus();
        return;
    }
    // A false result keeps the dialog open, shows the message below and puts the focus back on the
    // old password.
    if (ChangeEmployeePassword(m_dm, m_config.EmployeeID, edtOldPassword->text(), edtNewPassword->text())) {
        ui::showMessage(Translate(QCoreApplication::translate("TfrmChangePassword", "Password changed.")));
        accept();
        return;
    }
    ui::showMessage(Translate(QCoreApplication::translate("TfrmChangePassword", "Invalid password.")));
    edtOldPassword->setFocus();
}

void TfrmChangePassword::BitBtn1Click()
{
    HelpSystem::showFile(m_config.AppFolder + QStringLiteral("Rodava.chm"), 600);
}
