#pragma once
// The server's main window (global Form1): it holds the middleware server socket
// AstaServerSocket1, shows the three logs ("Client Requests", "Connected Users", "Client
// Errors"), carries the menus of the person at the server and is the application-wide
// exception handler. Its start-up (FormCreate) connects the requests' database, starts the
// socket and creates the settings object Config and the security object Secure, which it
// frees again when it is destroyed.
//
// The socket's events and requests are served by Requests (OfficeRequests), which shows
// nothing; the window shows what it announces. The handler members below delegate to it.
// In the session threading models the requests are served on session threads; their lines
// reach the request log through the GUI thread's event queue; a line of the GUI thread
// waits for the lines queued before it, so the log keeps the order in which the requests
// were handled.
#include "TAstaDataSet.h"
#include "middleware/AstaServerSocket.h"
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
class TDataSet;
class TDataModule1;
class OfficeRequests;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // parameters: the command line without the program name (the application's when
    // none are given). The window is built and FormCreate runs; a failing step of
    // FormCreate goes to the application's exception handling and start-up goes on.
    explicit TForm1(QWidget* parent = nullptr);
    explicit TForm1(const QStringList& parameters, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up and end.
    void FormCreate();
    void FormDestroy();
    void ApplyGlass();

    // The application's exception handler. Sender: the client connection whose request
    // was being served when E escaped, or null.
    void AppException(TCustomWinSocket* Sender, const std::exception& E);
    // Sends Text to ClientSocket as the error reply of the request it is being served
    // when Send is true; then adds Text to the request log. Any thread.
    void LogError(TCustomWinSocket* ClientSocket, const QString& Text, bool Send);
    // Appends a row to the connection log UserDataSet.
    void AddUserActivity(const QString& Address, bool Connected);
    // Keeps the request log at 200 lines or fewer, deleting the oldest. Any thread.
    void TrimRequestLog();
    // Adds one line to the request log. Any thread. Lines of other threads are shown in
    // batches (within LogBatchMs while they keep coming), in the order they were added.
    void AddRequestLine(const QString& Line);
    // Shows the lines other threads queued for the request log so far (GUI thread).
    void flushQueuedLines();

    // Socket events: connection, errors, log-in, server messages.
    void AstaServerSocket1ClientConnect(TAstaServerSocket* Sender, TCustomWinSocket* Socket);
    void AstaServerSocket1ClientDisconnect(TAstaServerSocket* Sender, TCustomWinSocket* Socket);
    void AstaServerSocket1ClientError(
        TAstaServerSocket* Sender, TCustomWinSocket* Socket, asta::TErrorEvent ErrorEvent, int& ErrorCode);
    void AstaServerSocket1ClientLogin(TAstaServerSocket* Sender, const QString& UserName,
        const QString& Password, const QString& AppName, bool& Verified);
    void AstaServerSocket1ShowServerMessage(TAstaServerSocket* Sender, const QString& Msg);

    // Client requests.
    void AstaServerSocket1ThreadedDBSupplyQuery(QObject* Sender, TCustomWinSocket* ClientSocket,
        asta::TThreadDbAction DBAction, const QString& DataBaseStr, bool CreateNew, TAstaComponent& AQuery,
        asta::TAstaSelectSQLOptions SQLOptions);
    void AstaServerSocket1ThreadedDBSupplySession(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& DataBaseString, TAstaComponent& ASession);
    void AstaServerSocket1SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& AQuery,
        const QString& DataBaseStr, const QString& SQLString, asta::TAstaSelectSQLOptions Options,
        TAstaResultSet& Result);
    void AstaServerSocket1ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
        TAstaComponent& AQuery, const QString& DataBaseStr, const QString& SQLString, bool& TheResult,
        QString& ErrorMsg, TAstaParamList& ParamList);
    void AstaServerSocket1TransactionBegin(QObject* Sender, TCustomWinSocket* ClientSocket,
        TAstaComponent& Session, const QString& TransActionName);
    void AstaServerSocket1TransactionEnd(
        QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& Session, bool Success);
    void AstaServerSocket1InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket,
        TAstaComponent& AQuery, const QString& TheDatabase, const QString& TheTable,
        const QString& TheAutoIncField, qint32& AutoIncrementValue);
    void AstaServerSocket1FetchBlobEvent(QObject* Sender, TCustomWinSocket* ClientSocket,
        TAstaComponent& AQuery, const QString& DataBaseStr, const QString& TableName,
        const QString& FieldName, const QString& WhereString, QByteArray& M);
    void AstaServerSocket1ProviderConvertParams(
        QObject* Sender, TDataSet& D, TAstaParamList& P, bool& Converted);
    void AstaServerSocket1ProviderSetParams(QObject* Sender, TDataSet& D, const TAstaParamList& P);
    void AstaServerSocket1CodedParamList(
        TAstaServerSocket* Sender, TCustomWinSocket* ClientSocket, qint32 MsgID, TAstaParamList& Params);
    void AstaServerSocket1CodedMessage(
        TAstaServerSocket* Sender, TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg);

    // Metadata.
    void AstaServerSocket1FetchMetaData(TAstaServerSocket* Sender, TCustomWinSocket* ClientSocket,
        asta::TAstaMetaData MetaRequest, const QString& DataBaseStr, const QString& Arg1, const QString& Arg2,
        TAstaResultSet& MetaData);
    void FillDBMSInfo();
    void FillTableList();
    void FillColumnList(const QString& TableName);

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

    // Components that are not widgets: the server socket and the log datasets.
    TAstaServerSocket* AstaServerSocket1 = nullptr;
    OfficeRequests* Requests = nullptr;
    TAstaDataSet* UserDataSet = nullptr;
    TAstaDataSet* DBMSDataSet = nullptr;
    TAstaDataSet* TableDataSet = nullptr;
    TAstaDataSet* ColumnDataSet = nullptr;

    // The folder a "Path" parameter gives the clients' requests: the text after the first
    // '=' of the first parameter that holds "Path=" (letter case ignored), or empty text;
    // nullopt when no parameter holds "Path" at all.
    static std::optional<QString> PathParameter(const QStringList& parameters);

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
    void bindRequests();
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

    // Widgets and menu commands; each has its name as objectName.
    QTabWidget* PageControl = nullptr;
    QWidget* MemoTabsheet = nullptr;
    QWidget* ConnectedTabSheet = nullptr;
    QWidget* TabSheet3 = nullptr;
    TMemo* mRequests = nullptr;
    std::mutex m_logQueueMutex;
    std::vector<std::optional<QString>> m_logQueue; // guarded by m_logQueueMutex
    bool m_logBatching = false; // guarded by m_logQueueMutex: a batch is posted or timed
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

    QStringList m_parameters;
    QString LastError;
};

extern TForm1* Form1;
