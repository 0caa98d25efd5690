#pragma once
// TOKRightDlg: the plain OK/Cancel dialog: a framed area on the left for the content, the
// buttons OK and Cancel on the right, from the top.
#include <QDialog>

class QFrame;
class QPushButton;
class QVBoxLayout;

class TOKRightDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKRightDlg(QWidget* parent = nullptr);

protected:
    // Widgets for the derived dialogs; each has its name as objectName.
    QFrame* Bevel1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The column of buttons, for derived dialogs that add their own below Cancel.
    QVBoxLayout* buttonColumn() const { return m_buttons; }

private:
    QVBoxLayout* m_buttons;
};
