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

TfrmLogin::TfrmLogin(TDM& dm, TConfig& config, QWidget* parent)
    : QDialog(parent)
    , LoginID(new TCompletingComboBox(this))
    , edtPassword(new QLineEdit(this))
    , OKBtn(new QPushButton(Translate(QCoreApplication::translate("TfrmLogin", "&OK")), this))
    , CancelBtn(new QPushButton(Translate(QCoreApplication::translate("TfrmLogin", "Cancel")), this))
    , BitBtn1(new QPushButton(Translate(QCoreApplication::translate("TfrmLogin", "&Help")), this))
    , m_dm(dm)
    , m_config(config)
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
    auto* idLabel = new QLabel(Translate(QCoreApplication::translate("TfrmLogin", "Enter &LoginID:")), this);
    idLabel->setBuddy(LoginID);
    auto* passwordLabel
        = new QLabel(Translate(QCoreApplication::translate("TfrmLogin", "Enter &password:")), this);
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
    LoginID->setEditText(m_config.LastLogin);
    edtPassword->clear();
    QStringList ids;
    if (const QString error = GetEmployeeIDs(m_dm, ids); !error.isEmpty())
        ui::showMessage(error);
    LoginID->setItems(ids);
    LoginID->setFocus();
}

void TfrmLogin::OKBtnClick()
{
    bool passwordOK = false;
    const QString id = LoginID->currentText();
    if (!CheckLogin(m_dm, id, edtPassword->text(), m_config.Level, m_config.EmployeeType, passwordOK)) {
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
    m_config.LastLogin = m_config.EmployeeID;
    m_config.EmployeeID = id;
    ShowOutcome(m_config.WriteLocalFile());
    m_config.Level = AccessLevel(m_config.EmployeeID, m_config.Level);
    accept();
}

void TfrmLogin::BitBtn1Click()
{
    HelpSystem::showFile(m_config.AppFolder + QStringLiteral("Rodava.chm"), 2200);
}
