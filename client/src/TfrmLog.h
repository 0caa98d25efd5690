#pragma once
// TfrmLog: the log window, an MDI child holding one memo, mmoLog, into which both capture
// components write their log lines. Created on first use and kept for the whole run;
// closing it minimises it.
#include <QString>
#include <QWidget>

class QMdiArea;
class TMemo;
struct OwnWindows;

class TfrmLog : public QWidget {
    Q_OBJECT
public:
    // FormCreate runs here.
    explicit TfrmLog(QWidget* parent = nullptr);

    // The memo keeps the newest lines up to this many: the log runs for days.
    static constexpr int MaxLines = 2000;

    // Adds one line to the memo; empties the memo.
    void add(const QString& line);
    void clear();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();

    TMemo* mmoLog;
};

// The Log command: creates the log window in the MDI area when windows has none yet and
// hands it to the capture windows there are, then shows it. Returns it.
TfrmLog* ShowLogWindow(QMdiArea* mdi, OwnWindows& windows);
