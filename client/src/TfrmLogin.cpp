#include "TfrmLogin.h"

#include "AccessLevel.h"
#include "Config.h"
#include "DataFns.h"
#include "Guarded.h"
#include "ShowOutcome.h"
#include "TCompletingComboBox.h"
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
#include <QStringList>

TfrmLogin* frmLogin = nullptr;

TfrmLogin::TfrmLogin(QWidget* parent)
    : QDialog(parent)
    , LoginID(new TCompletingComboBox(this))
    , edtPassword(new QLineEdit(this))
    , OKBtn(new QPushButton(Translate(QCoreApplication::translate("TfrmLogin", "&OK")), this))
    , CancelBtn(new QPushButton(Translate(QCoreApplication::translate("TfrmLogin", "Cancel")), this))
    , BitBtn1(new QPushButton(Translate(QCoreApplication::translate("TfrmLogin", "&Help")), this))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(Translate(QCoreApplication::translate("TfrmLogin", "Login Dialog")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("HelpContext", 2200);
    LoginID->setObjectName(QStringLiteral("LoginID"));
    LoginID->setMaxLength(15);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setMaxLength(10);
    edtPassword->setEchoMode(QLineEdit::Password);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto* grid = new QGridLayout(this);
    auto* idLabel = new QLabel(Translate(QCoreApplication::translate("TfrmLogin", "Enter LoginID:")), this);
    idLabel->setBuddy(LoginID);
    auto* passwordLabel
        = new QLabel(Translate(QCoreApplication::translate("TfrmLogin", "Enter password:")), this);
    passwordLabel->setBuddy(edtPassword);
    grid->addWidget(idLabel, 0, 0);
    grid->addWidget(LoginID, 1, 0);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(edtPassword, 3, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(BitBtn1);
    grid->addLayout(buttons, 4, 0);
    setTabOrder(LoginID, edtPassword);
    setTabOrder(edtPassword, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, BitBtn1);

    connect(OKBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { BitBtn1Click(); }); });
    SetVistaFonts(this); // Wide enough for a window manager to show the whole title.
    ui::widenForTitle(*this);
}

int TfrmLogin::exec()
{
    RunGuarded([this] { FormShow(); });
    return QDialog::exec();
}

void TfrmLogin::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    raise();
    activateWindow();
}

void TfrmLogin::FormShow()
{
    LoginID->setEditText(Config->LastLogin);
    edtPassword->clear();
    QStringList ids;
    if (const QString error = GetEmployeeIDs(*DM, ids); !error.isEmpty())
        ui::showMessage(error);
    LoginID->setItems(ids);
    LoginID->setFocus();
}

void TfrmLogin::OKBtnClick()
{
    bool passwordOK = false;
    const QString id = LoginID->currentText();
    if (!CheckLogin(*DM, id, edtPassword->text(), Config->Level, Config->EmployeeType, passwordOK)) {
        ui::showMessage(Translate(QCoreApplication::translate("TfrmLogin", "Invalid LoginID.")));
        LoginID->setFocus();
        return;
    }
    if (!passwordOK) {
        ui::showMessage(Translate(QCoreApplication::translate("TfrmLogin", "Password incorrect.")));
        edtPassword->clear();
        edtPassword->setFocus();
        return;
    }
    Config->LastLogin = Config->EmployeeID;
    Config->EmployeeID = id;
    ShowOutcome(Config->WriteLocalFile());
    Config->Level = AccessLevel(Config->EmployeeID, Config->Level);
    accept();
}

void TfrmLogin::BitBtn1Click()
{
    HelpSystem::showFile(Config->AppFolder + QStringLiteral("Rodava.chm"), 2200);
}
