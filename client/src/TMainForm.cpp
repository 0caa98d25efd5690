#include "TMainForm.h"

#include <QMdiArea>

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
    , m_mdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setCentralWidget(m_mdi);
    resize(800, 600);
}
