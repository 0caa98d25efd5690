#pragma once
#include <QMainWindow>

class QMdiArea;

// The client's MDI main window.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    QMdiArea* mdiArea() const { return m_mdi; }

private:
    QMdiArea* m_mdi;
};

extern TMainForm* MainForm;
