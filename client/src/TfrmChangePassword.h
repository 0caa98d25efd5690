#pragma once
// TfrmChangePassword: the logged-in member changes the password: the old one, and the new
// one twice.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TConfig;
class TDM;

class TfrmChangePassword : public QDialog {
    Q_OBJECT
public:
    // FormCreate. The password of config's member changes through dm; both must outlive the
    // dialog.
    TfrmChangePassword(TDM& dm, TConfig& config, QWidget* parent = nullptr);

    void OKBtnClick();
    void BitBtn1Click();

protected:
    // FormShow.
    void showEvent(QShowEvent* e) override;

private:
    // Widgets; each has its name as objectName.
    QLineEdit* edtOldPassword;
    QLineEdit* edtNewPassword;
    QLineEdit* edtNewPassword2;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* BitBtn1;

    TDM& m_dm;
    TConfig& m_config;
};
