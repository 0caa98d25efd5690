#pragma once
// TfrmLog: the log window, an MDI child holding one memo, mmoLog, into which both capture
// components write their log lines. Created on first use and kept for the whole run;
// closing it minimises it.
#include <QPointer>
#include <QString>
#include <QWidget>

class QMdiArea;
class TMemo;

class TfrmLog : public QWidget {
    Q_OBJECT
public:
    // FormCreate runs here.
    explicit TfrmLog(QWidget* parent = nullptr);

    // The memo keeps the newest lines up to this many: the log runs for days.
    static constexpr int MaxLines = 2000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend void AddLogLine(const QString& line);
    friend void ClearLog();

    void FormCreate();

    TMemo* mmoLog;
};

// The log window, once it exists (null before; null again when the main window is gone).
extern QPointer<TfrmLog> frmLog;

// The Log command: creates the log window in the MDI area when it does not exist yet,
// then shows it. Returns it.
TfrmLog* ShowLogWindow(QMdiArea* mdi);
// Adds one line to the log window's memo when the log window exists; else does nothing.
void AddLogLine(const QString& line);
// Empties the log window's memo when the log window exists.
void ClearLog();
