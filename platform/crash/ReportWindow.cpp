/*
 * Builds a modal dialog from a crash report. A selectable summary shows the exception class and
 * message and, when the report was saved, its file path. Below it are the full report text in a
 * read-only, non-wrapping editor and a Close button. showReport prints to standard error when the
 * process has no widget application.
 */
#include "crash/ReportWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cstdio>

ReportWindow::ReportWindow(const crash::CrashReport& report, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(tr("%1 - Error Report").arg(report.program));
    auto* layout = new QVBoxLayout(this);
    QString intro = tr("An unexpected error occurred: %1: %2").arg(report.className, report.message);
    if (!report.filePath.isEmpty())
        intro += QLatin1Char('\n')
            + tr("The report was saved as %1.").arg(QDir::toNativeSeparators(report.filePath));
    auto* label = new QLabel(intro, this);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto* text = new QPlainTextEdit(report.text(), this);
    text->setObjectName(QStringLiteral("reportText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 420);
}

void ReportWindow::showReport(const crash::CrashReport& report)
{
    // qobject_cast fails both for a plain QCoreApplication and for no instance at all, so console
    // programs print the report instead of opening a window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s", qPrintable(report.text()));
        return;
    }
    ReportWindow window(report);
    window.exec();
}
