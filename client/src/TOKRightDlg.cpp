/*
 * Builds the plain OK/Cancel frame: Bevel1 on the left, stretched over the spare width, and a
 * column of buttons on the right. OK is the default button, so Enter accepts the dialog, and
 * Cancel rejects it.
 */
#include "TOKRightDlg.h"

#include "Config.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TOKRightDlg::TOKRightDlg(QWidget* parent)
    : QDialog(parent)
    , Bevel1(new QFrame(this))
    , OKBtn(new QPushButton(Translate(QCoreApplication::translate("TOKRightDlg", "OK")), this))
    , CancelBtn(new QPushButton(Translate(QCoreApplication::translate("TOKRightDlg", "Cancel")), this))
    , m_buttons(new QVBoxLayout)
{
    setObjectName(QStringLiteral("OKRightDlg"));
    setWindowTitle(Translate(QCoreApplication::translate("TOKRightDlg", "Dialog")));
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Bevel1, 1);
    m_buttons->addWidget(OKBtn);
    m_buttons->addWidget(CancelBtn);
    // The stretch after the buttons holds them against the top of the column however tall the
    // dialog grows.
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);
}
