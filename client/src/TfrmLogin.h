#pragma once
// TfrmLogin: the log-in dialog. The member picks or types an EmployeeID and the password;
// OK checks them against the Employees row and, when they match, makes that member the
// logged-in member of the settings.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TCompletingComboBox;
class TConfig;
class TDM;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    // FormCreate. The IDs come through dm; the member logs in to config. Both must outlive
    // the dialog.
    TfrmLogin(TDM& dm, TConfig& config, QWidget* parent = nullptr);

    // FormShow, then the dialog runs modally.
    int exec() override;

    void FormShow();
    void OKBtnClick();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Widgets; each has its name as objectName.
    TCompletingComboBox* LoginID;
    QLineEdit* edtPassword;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* BitBtn1;

    TDM& m_dm;
    TConfig& m_config;
};
