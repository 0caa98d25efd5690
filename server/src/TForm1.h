#pragma once
// The server's main window: it shows what the server core (ServerCore) does in three logs
// ("Client Requests", "Connected Users", "Client Errors") and in its caption, shows the boxes
// of the core's start-up, carries the menus of the person at the server and is the
// application-wide exception handler once the clients' database is open. It owns nothing
// of the serving: main() makes the core first and starts it after the window.
//
// In the session threading models the requests are served on session threads; their lines
// reach the request log through the GUI thread's event queue; a line of the GUI thread
// waits for the lines queued before it, so the log keeps the order in which the requests
// were handled.
#include "TAstaDataSet.h"
#include "middleware/CustomWinSocket.h"
#include "RequestLogQueue.h"
#include "widgets/TMemo.h"

#include <QMainWindow>
#include <QStringList>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QTimer;
class QTableView;
class ServerCore;
class TDM;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // core: the server the window shows (it outlives the window). officeModule: the office
    // database module the Data Manager works on (none: the command does nothing).
    explicit TForm1(ServerCore& core, TDM* officeModule = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    void ApplyGlass();

    // The application's exception handler. Sender: the client connection whose request
    // was being served when E escaped, or null.
    void AppException(TCustomWinSocket* Sender, const std::exception& E);
    // Sends Text to ClientSocket as the error reply of the request it is being served
    // when Send is true; then adds Text to the request log. Any thread.
    void LogError(TCustomWinSocket* ClientSocket, const QString& Text, bool Send);
    // Appends a row to the connection log.
    void AddUserActivity(const QString& Address, bool Connected);
    // Keeps the request log at 200 lines or fewer, deleting the oldest. Any thread.
    void TrimRequestLog();
    // Adds one line to the request log. Any thread. Lines of other threads are shown in
    // batches (within LogBatchMs while they keep coming), in the order they were added.
    void AddRequestLine(const QString& Line);
    // Shows the lines other threads queued for the request log so far (GUI thread).
    void flushQueuedLines();

    // Menu commands.
    void Exit1Click();
    void Datamanger1Click();
    void Configuration1Click();
    void About1Click();
    void Contents1Click();
    void Keywordsearch1Click();
    void Commonquestions1Click();
    void Programwebpage1Click();
    void Velmorahomepage1Click();
    void Emailfeedback1Click();

    // The connection log: a row per connect and per disconnect.
    const TAstaDataSet& userDataSet() const { return *UserDataSet; }

    // The message of the last exception that reached AppException.
    const QString& lastError() const { return LastError; }

    // Web addresses of the help menu.
    static const QString ProgramWebPage;
    static const QString VelmoraHomePage;
    static const QString FeedbackMailLink;
    static const QString DefaultCaption; // "Kestrova Asta DBISAM Server"

protected:
    // Restoring the minimised window shows the logs' latest lines.
    void changeEvent(QEvent* event) override;

private:
    void createComponents();
    void createActions();
    void createMenus();
    void bindCore();
    // From another thread: a line for the request log, or a trim (no line). The first one
    // after a quiet spell is shown at once; while more keep coming they are shown in batches
    // every LogBatchMs, so a busy server does not wake the GUI thread for every request.
    void queueForLog(std::optional<QString> line);
    std::vector<std::optional<QString>> takeQueuedForLog(bool endBatchIfEmpty);
    void showQueued(const std::vector<std::optional<QString>>& queued);
    void showLogBatch(bool endIfEmpty);
    void addLineNow(const QString& line);
    void trimNow();
    void showClientError(const QString& line);
    void showSocketError(int code);

    ServerCore& m_core;
    TDM* m_officeModule = nullptr;
    TAstaDataSet* UserDataSet = nullptr;

    // Widgets and menu commands; each has its name as objectName.
    QTabWidget* PageControl = nullptr;
    QWidget* MemoTabsheet = nullptr;
    QWidget* ConnectedTabSheet = nullptr;
    QWidget* TabSheet3 = nullptr;
    TMemo* mRequests = nullptr;
    RequestLogQueue m_logQueue;
    QTimer* m_logBatchTimer = nullptr;
    static constexpr int LogBatchMs = 50;
    QTableView* UserGrid = nullptr;
    TMemo* ErrorMemo = nullptr;

    QMenu* File1 = nullptr;
    QMenu* View1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Datamanger1 = nullptr;
    QAction* Configuration1 = nullptr;
    QAction* Contents1 = nullptr;
    QAction* Keywordsearch1 = nullptr;
    QAction* Commonquestions1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Programwebpage1 = nullptr;
    QAction* Velmorahomepage1 = nullptr;
    QAction* Emailfeedback1 = nullptr;
    QAction* N2 = nullptr;
    QAction* About1 = nullptr;

    QString LastError;
};
