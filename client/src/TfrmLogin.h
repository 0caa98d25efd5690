#pragma once
// TfrmLogin: the log-in dialog. The member picks or types an EmployeeID and the password;
// OK checks them against the Employees row and, when they match, makes that member the
// logged-in member of Config.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TCompletingComboBox;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    // FormCreate.
    explicit TfrmLogin(QWidget* parent = nullptr);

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
};

extern TfrmLogin* frmLogin;
