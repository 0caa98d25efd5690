#pragma once
// TfrmSelectEmployee: "Connect To Person": the member picks a present colleague and the
// view (0 camera, 1 desktop). The last choice is kept in the per-user settings.
#include "TOKRightDlg.h"

class QButtonGroup;
class QGroupBox;
class QRadioButton;
class TCompletingComboBox;
class TConfig;
class TDM;

class TfrmSelectEmployee : public TOKRightDlg {
    Q_OBJECT
public:
    // FormCreate: fills the list with the present colleagues (through dm) and shows the
    // last choice (config's). Both must outlive the dialog.
    TfrmSelectEmployee(TDM& dm, TConfig& config, QWidget* parent = nullptr);

    QString SelectedEmployeeID;
    quint16 SelectedView = 0;

    // The radio group's item index: -1 when no item is selected.
    int viewIndex() const;
    void setViewIndex(int index);

    void OKBtnClick();
    void HelpBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepCheckedViewInTabChain();

    // Widgets; each has its name as objectName.
    TCompletingComboBox* cboEmployee;
    QGroupBox* rgView;
    QPushButton* HelpBtn;

    QButtonGroup* m_views;
    TDM& m_dm;
    TConfig& m_config;
};

// Runs the dialog; true with the chosen colleague and view when the member confirmed.
bool SelectEmployee(TDM& dm, TConfig& config, QString& EmployeeID, quint16& View);
