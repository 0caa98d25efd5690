#pragma once
// OfficeRequests: the server's answers to its clients, without a window. It hands out the
// dataset of each request in each threading model, runs SQL selects and statements,
// transactions, auto-increment and blob fetches, answers metadata, the shared settings
// (coded parameter list office::ServerSettingsParamList) and the person-to-person texts
// (coded message office::ContactMessage), both of OfficeContract.h.
//
// It shows nothing: what a window shows it announces by signals, emitted on the thread
// that served the request. A window connects them queued across threads, so the lines
// arrive in the order the requests were handled. A database failure goes back to the
// client as an error reply, with the handler's prefix where it has one, and as a request
// line.
#include "ClientTransaction.h"
#include "middleware/AstaServerHandler.h"

#include <QObject>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct TAstaClientContext;
class TAstaDataSet;
class TAstaServerSocket;
class TConfig;
class TDataModule1;
class TDataSet;
class TDatabase;
class TQuery;

class OfficeRequests : public QObject, public TAstaServerHandler {
    Q_OBJECT
public:
    // socket: where error replies and broadcasts go (null: nowhere, for use without one).
    explicit OfficeRequests(TAstaServerSocket* socket, QObject* parent = nullptr);

    // The module that serves the single-session model and that new sessions copy.
    void setSession(TDataModule1* module) { m_module = module; }
    TDataModule1* session() const { return m_module; }
    // The settings whose shared file the settings list carries; none: the list goes
    // back as it came.
    void setConfig(TConfig* config) { m_config = config; }

    // Limits of the clients' requests, in milliseconds (0: none). A client's statement is
    // stopped after StatementTimeout, and as soon as its client disconnects. One outside a
    // transaction of the client's own that runs past the server socket's StatementSlice is
    // stopped and run again on a statement thread (TAstaServerSocket::SetAside), or refused
    // when as many long statements run as the socket allows; a client's transaction idle for
    // IdleTransactionTimeout is rolled back, and so is one that has run for
    // TransactionHoldTimeout while it keeps another client out of a table; at most
    // MaxTransactions client transactions run at once. The server's own work has no such
    // limits.
    int StatementTimeout = 30000;
    int IdleTransactionTimeout = 30000;
    int TransactionHoldTimeout = 50000;
    int MaxTransactions = 256;
    // Reads "StatementTimeout=" n, "IdleTransactionTimeout=" n, "TransactionHoldTimeout=" n and
    // "MaxTransactions=" n from the program's parameters (a parameter counts when it
    // contains the switch).
    void ParseCommandLine(const QStringList& parameters);
    // The client transactions that run now.
    int openTransactions() const { return m_limits->open.load(); }
    // The client's context (ClientContext.h), made with this object's limits when it has
    // none yet. Null for no client.
    TAstaClientContext* attachContext(TCustomWinSocket* ClientSocket);

    void ClientConnect(TCustomWinSocket* Socket) override;
    void ClientDisconnect(TCustomWinSocket* Socket) override;
    int ClientError(TCustomWinSocket* Socket, asta::TErrorEvent ErrorEvent, int ErrorCode) override;
    bool ClientLogin(const QString& UserName, const QString& Password, const QString& AppName) override;
    // A session thread starts: it gets a module of its own on the core module's folder,
    // which serves its requests until it ends.
    void SessionStarted(
        QObject* Session, TCustomWinSocket* ClientSocket, const QString& DataBaseString) override;
    void SessionEnded(QObject* Session) override;
    TAstaResultSet SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& SQLString, asta::TAstaSelectSQLOptions Options, const TAstaParamList& Params) override;
    TAstaExecResult ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& DataBaseStr, const QString& SQLString, const TAstaParamList& ParamList) override;
    void TransactionBegin(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& TransActionName) override;
    void TransactionEnd(
        QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr, bool Success) override;
    qint32 InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& TheDatabase, const QString& TheTable, const QString& TheAutoIncField) override;
    QByteArray FetchBlob(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& TableName, const QString& FieldName, const QString& WhereString) override;
    TAstaResultSet FetchMetaData(TCustomWinSocket* ClientSocket, asta::TAstaMetaData MetaRequest,
        const QString& DataBaseStr, const QString& Arg1, const QString& Arg2) override;
    // A client's requests stay on the thread that serves them while it has a transaction:
    // its module's idle timer belongs to that thread.
    bool MayServeAside(TCustomWinSocket* ClientSocket) override;
    void CodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg) override;
    TAstaParamList CodedParamList(
        TCustomWinSocket* ClientSocket, qint32 MsgID, const TAstaParamList& Params) override;
    void ShowServerMessage(const QString& Msg) override;
    void Exception(TCustomWinSocket* ClientSocket, const std::exception& E) override;

    // What serves one database request. The module (a session's, or the client's own while
    // it has a transaction) and a query made for this request alone are held until the
    // request is done; a null module: the core's module (single-session model).
    struct RequestDataset {
        std::shared_ptr<TDataModule1> module;
        std::shared_ptr<TQuery> ownQuery;
        TQuery* query = nullptr; // runs the request's statement
        TDatabase* database = nullptr; // begins and ends a transaction
        QString ownerName; // the module's name in the request log; empty for a query of its own
    };
    // The dataset of a request of ClientSocket served by Sender (a session's thread, else
    // the socket): the client's transaction module while it has one (a transaction it
    // begins gets one), a query of its own for a session's packet fetch, else the session's
    // module, else the core's. None when the client got an error reply instead.
    std::optional<RequestDataset> SupplyDataset(QObject* Sender, TCustomWinSocket* ClientSocket,
        asta::TThreadDbAction DBAction, asta::TAstaSelectSQLOptions SQLOptions);

    // Provider parameters of a query.
    static void ProviderConvertParams(TDataSet& D, TAstaParamList& P);
    static void ProviderSetParams(TDataSet& D, const TAstaParamList& P);

    // Sends Text to ClientSocket as the error reply of the request it is being served
    // when Send is true; then announces Text as a request line. Any thread.
    void LogError(TCustomWinSocket* ClientSocket, const QString& Text, bool Send);

    // Metadata: the server information row, the table list and a table's field list.
    void FillDBMSInfo(const QString& serverName, const QString& databaseName);
    void FillTableList();
    void FillColumnList(const QString& TableName);
    const TAstaDataSet& dbmsDataSet() const { return *DBMSDataSet; }
    const TAstaDataSet& tableDataSet() const { return *TableDataSet; }
    const TAstaDataSet& columnDataSet() const { return *ColumnDataSet; }

signals:
    // A line for the request log.
    void requestLine(const QString& line);
    // The request log is to keep its latest lines only.
    void requestLogTrim();
    // A client connected or disconnected.
    void userActivity(const QString& address, bool connected);
    // A line for the client error log (socket failures).
    void clientError(const QString& line);
    // The message of a failure that reached the exception handler.
    void failure(const QString& message);
    // A socket error other than an aborted connection: the person at the server is told.
    void socketError(int code);
    // The shared settings file was missing and could not be written: the message to show.
    void settingsNotWritten(const QString& message);

private:
    void AddRequestLine(const QString& Line) { emit requestLine(Line); }
    void TrimRequestLog() { emit requestLogTrim(); }
    qsizetype maxPayloadSize() const;
    void createMetaDataSets();
    void applyTransactionLimits();
    std::shared_ptr<ClientTransaction::Limits> m_limits = std::make_shared<ClientTransaction::Limits>();
    // Runs a client's statement on database under the limits above. True when the statement
    // met a lock another client holds and the request was handed back to be served again
    // later (it is not answered now). Raises the statement's error; an interrupted one with
    // the reason as its text.
    bool runLimited(
        TCustomWinSocket* ClientSocket, TDatabase* database, const std::function<void()>& statement);
    // The database of the client's transaction; null when it has none.
    static TDatabase* ownDatabase(TCustomWinSocket* ClientSocket);

    TAstaDataSet* DBMSDataSet = nullptr;
    TAstaDataSet* TableDataSet = nullptr;
    TAstaDataSet* ColumnDataSet = nullptr;
    // The dataset that answers the next metadata request.
    TAstaDataSet* MetaDataSet = nullptr;

    TAstaServerSocket* m_socket = nullptr;
    TDataModule1* m_module = nullptr;
    // The session threads' modules (SessionStarted to SessionEnded), read on their threads.
    std::shared_ptr<TDataModule1> sessionModule(QObject* session) const;
    mutable std::mutex m_sessionsMutex;
    std::map<QObject*, std::shared_ptr<TDataModule1>> m_sessions;
    TConfig* m_config = nullptr;
};
