// OfficeRequests' handlers of the clients' requests: which dataset serves a request in each
// threading model, SQL selects and statements, transactions, auto-increment and blob
// fetches, provider parameters, the shared settings and the person-to-person texts (the
// coded requests of OfficeContract.h). A database failure goes back to the client
// as an error reply through LogError, with the handler's prefix where it has one.
#include "OfficeRequests.h"

#include "ClientTransaction.h"
#include "Config.h"
#include "OfficeContract.h"
#include "TDataModule1.h"
#include "data/TQueryCursor.h"
#include "errors/Exceptions.h"
#include "middleware/AstaResultWriter.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaThread.h"
#include "middleware/SocketErrors.h"
#include "text/LogLine.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QThread>
#include <memory>

using namespace asta;

namespace {

// The longest contact text passed on, in UTF-8 bytes: it holds two EmployeeIDs and a verb.
constexpr qsizetype MaxContactMessageBytes = 64 * 1024;

// The query handed out for a request: a module's Query (owned by its module) or a query
// made for this one request (owned by nobody; freed with the request).
struct RequestQuery {
    TQuery* query = nullptr;
    QString ownerName;
};

RequestQuery takeQuery(TAstaComponent& component)
{
    if (auto* q = std::any_cast<TQuery*>(&component); q && *q)
        return { *q, QStringLiteral("DataModule1") };
    if (auto* m = std::any_cast<std::shared_ptr<TDataModule1>>(&component); m && *m)
        return { (*m)->Query.get(), QStringLiteral("DataModule1") };
    if (auto* q = std::any_cast<std::shared_ptr<TQuery>>(&component); q && *q)
        return { q->get(), QString() };
    throw EDatabaseError(QStringLiteral("The request's dataset is not a query."));
}

TDatabase& takeDatabase(TAstaComponent& component)
{
    if (auto* d = std::any_cast<TDatabase*>(&component); d && *d)
        return **d;
    if (auto* m = std::any_cast<std::shared_ptr<TDataModule1>>(&component); m && *m)
        return *(*m)->AstaDB;
    throw EDatabaseError(QStringLiteral("The request's component is not a database."));
}

TDataModule1& sessionModule(TAstaThread& session)
{
    if (auto* m = std::any_cast<std::shared_ptr<TDataModule1>>(&session.ASession()); m && *m)
        return **m;
    throw EDatabaseError(QStringLiteral("The session has no database module."));
}

bool needsDatabase(TThreadDbAction action)
{
    return action == ttTransactionEnd || action == ttTransactionStart;
}

void bindParam(TParam& param, const TAstaParam& item)
{
    if (item.IsNull()) {
        param.DataType = db::TFieldType(item.DataType);
        param.Clear();
        return;
    }
    switch (item.DataType) {
    case ftString:
    case ftMemo:
        param.setAsString(item.AsString());
        break;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        param.setValue(item.AsBlob()); // bytes as they came, never decoded as text
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        param.setAsInteger(item.AsInteger());
        break;
    case ftBoolean:
        param.setAsBoolean(item.AsBoolean());
        break;
    case ftFloat:
        param.setAsFloat(item.AsFloat());
        break;
    case ftDate:
    case ftDateTime:
        param.setAsDateTime(item.AsDateTime());
        break;
    case ftTime:
        param.setValue(item.AsDateTime().time());
        break;
    default:
        return; // currency, BCD, auto-increment, bytes and the rest are not set
    }
    param.DataType = db::TFieldType(item.DataType);
}

QList<TAstaFieldDef> fieldDefs(const QList<db::FieldDef>& fields)
{
    QList<TAstaFieldDef> defs;
    for (const db::FieldDef& f : fields)
        defs.append({ f.name, db::fieldTypeName(f.type), f.size });
    return defs;
}

// The query's rows as a reply, written in the reply's wire form as the statement reads them:
// no row is held in any other form. A result larger than a client accepts (maxBytes) fails
// as soon as it passes that size: a careless select (a join without its condition) must not
// take the server's memory first. Text sizes and integer widths are known after the last row
// only: the fields are written again then.
void fillResult(TQuery& query, TAstaResultSet& result, qsizetype maxBytes)
{
    result.clear();
    TAstaResultWriter writer(maxBytes);
    TQueryCursor cursor(query);
    const QList<TAstaFieldDef> first = fieldDefs(cursor.fields());
    writer.setFields(first);
    while (cursor.next())
        writer.addRow(cursor.row());
    // Mostly the rows change nothing (sizes come from the table's own fields).
    if (QList<TAstaFieldDef> last = fieldDefs(cursor.fields()); last != first)
        writer.reviseFields(last);
    result = writer.take();
}

} // namespace

Q_LOGGING_CATEGORY(lcOfficeRequests, "kestrova.server.requests")

OfficeRequests::OfficeRequests(TAstaServerSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    createMetaDataSets();
    applyTransactionLimits();
}

qsizetype OfficeRequests::maxPayloadSize() const
{
    return m_socket ? m_socket->MaxPayloadSize : asta::defaultMaxPayloadSize;
}

void OfficeRequests::LogError(TCustomWinSocket* ClientSocket, const QString& Text, bool Send)
{
    if (Send && m_socket)
        m_socket->SendErrorReply(ClientSocket, Text);
    AddRequestLine(Text);
}

void OfficeRequests::ClientConnect(TCustomWinSocket* Socket)
{
    emit userActivity(Socket->RemoteAddress(), true);
}

void OfficeRequests::ClientDisconnect(TCustomWinSocket* Socket)
{
    emit userActivity(Socket->RemoteAddress(), false);
}

int OfficeRequests::ClientError(TCustomWinSocket*, TErrorEvent, int ErrorCode)
{
    // A connection aborted by the peer passes without a word.
    if (ErrorCode != asta::WSAECONNABORTED)
        emit socketError(ErrorCode);
    return 0;
}

bool OfficeRequests::ClientLogin(const QString&, const QString&, const QString&)
{
    // Every middleware log-in is accepted: the member logs in with the client itself.
    return true;
}

void OfficeRequests::ShowServerMessage(const QString& Msg)
{
    AddRequestLine(Msg);
}

void OfficeRequests::Exception(TCustomWinSocket* ClientSocket, const std::exception& E)
{
    // On a session thread the middleware answers with the plain message itself.
    if (QThread::currentThread() != thread())
        return;
    const QString message = exceptionMessage(E);
    qCWarning(lcOfficeRequests).noquote() << exceptionClassName(E) << message;
    emit failure(message);
    if (dynamic_cast<const ESocketError*>(&E)) {
        emit clientError(message);
        return;
    }
    LogError(ClientSocket, message, ClientSocket != nullptr);
}

TAstaComponent OfficeRequests::ThreadedDBSupplyQuery(QObject* Sender, TCustomWinSocket* ClientSocket,
    TThreadDbAction DBAction, const QString&, bool, TAstaSelectSQLOptions SQLOptions)
{
    TAstaComponent AQuery;
    // A transaction rolled back for being idle: its client's next request is told.
    if (const QString expired = ClientTransaction::resume(ClientSocket); !expired.isEmpty()) {
        LogError(ClientSocket, expired, true);
        return AQuery;
    }
    try {
        auto* session = qobject_cast<TAstaThread*>(Sender);
        // The module that serves the request: the session's, else the single session's.
        const auto serving = [&]() -> TDataModule1& {
            if (session)
                return sessionModule(*session);
            if (!m_module)
                throw EDatabaseError(QStringLiteral("The session data module does not exist."));
            return *m_module;
        };
        // The module of the client's transaction serves all its requests while it runs
        // (the component keeps the module alive until the request is done).
        std::shared_ptr<TDataModule1> own = ClientTransaction::module(ClientSocket);
        if (!own && DBAction == ttTransactionStart)
            own = ClientTransaction::create(ClientSocket, serving().AstaDB->Directory());
        if (own) {
            AQuery = own;
        } else if (session && (SQLOptions & soPackets)) {
            // A query of its own for every packet fetch, freed when the request ends.
            auto query = std::make_shared<TQuery>(serving().AstaDB.get());
            query->setRequestLive(true);
            AQuery = query;
        } else if (needsDatabase(DBAction)) {
            AQuery = serving().AstaDB.get();
        } else {
            AQuery = serving().Query.get();
        }
    } catch (const std::exception& e) {
        LogError(ClientSocket, QStringLiteral("DBSupplyQuery ") + exceptionMessage(e), true);
    }
    return AQuery;
}

TAstaComponent OfficeRequests::ThreadedDBSupplySession(
    QObject*, TCustomWinSocket* ClientSocket, const QString&)
{
    TAstaComponent ASession;
    // The middleware keeps the module with its session and frees it when the session ends.
    auto module = std::make_shared<TDataModule1>();
    try {
        if (!m_module)
            throw EDatabaseError(QStringLiteral("The session data module does not exist."));
        module->AstaDB->setDirectory(m_module->AstaDB->Directory());
        module->AstaDB->Open();
        ASession = module;
        AddRequestLine(module->AstaDB->Directory());
    } catch (const std::exception& e) {
        LogError(ClientSocket, QStringLiteral("DBSupplySession ") + exceptionMessage(e), true);
    }
    return ASession;
}

TAstaResultSet OfficeRequests::SubmitSQL(QObject*, TCustomWinSocket* ClientSocket, TAstaComponent& AQuery,
    const QString&, const QString& SQLString, TAstaSelectSQLOptions, const TAstaParamList&)
{
    TAstaResultSet Result;
    const auto run = [&](TQuery& query) {
        if (query.Active())
            query.Close();
        query.setSQL(SQLString);
        // The reply needs the rows only: a read-only result spares preparing the select's
        // live form. The query is handed back as it came.
        const bool live = query.RequestLive();
        query.setRequestLive(false);
        const auto restoreLive = qScopeGuard([&] { query.setRequestLive(live); });
        fillResult(query, Result, maxPayloadSize());
    };
    TDatabase* served = nullptr;
    std::shared_ptr<TDataModule1> own;
    try {
        const RequestQuery rq = takeQuery(AQuery);
        served = rq.query->Database();
        const QString database = served ? served->DatabaseName() : QString();
        const QString sql = logline::clip(SQLString);
        if (!TAstaServerSocket::Retrying(ClientSocket)) {
            AddRequestLine(rq.ownerName.isEmpty()
                    ? database + QStringLiteral("->") + sql
                    : rq.ownerName + u'.' + database + QStringLiteral("->") + sql);
            TrimRequestLog();
        }
        if (runLimited(ClientSocket, served, [&] { run(*rq.query); })) {
            ClientTransaction::settle(ClientSocket, served);
            return Result; // handed back: served again later
        }
        // A plain BEGIN or SAVEPOINT: the transaction goes on in a module of the client's own.
        if (served && (own = ClientTransaction::moveBegun(ClientSocket, *served)))
            run(*own->Query);
    } catch (const std::exception& e) {
        LogError(ClientSocket, exceptionMessage(e), true);
    }
    ClientTransaction::settle(ClientSocket, served);
    return Result;
}

TAstaExecResult OfficeRequests::ExecSQLParamList(QObject*, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString&, const QString& SQLString, const TAstaParamList& ParamList)
{
    TAstaExecResult outcome;
    const bool retrying = TAstaServerSocket::Retrying(ClientSocket);
    if (!retrying)
        AddRequestLine(QStringLiteral("Exec ParamList Call: ") + logline::clip(SQLString));
    for (int i = 0; i < ParamList.Count() && !retrying; ++i) {
        const TAstaParam& item = ParamList[i];
        const QString head
            = QStringLiteral(" Param ") + QString::number(i) + QStringLiteral("->") + item.Name;
        if (item.DataType == ftBlob)
            AddRequestLine(head + QStringLiteral(" Size ") + QString::number(item.AsBlob().size()));
        else
            AddRequestLine(head + u' ' + logline::clip(item.AsString()));
    }
    // Outside the guard: a query that cannot be taken fails with its plain message.
    TQuery& served = *takeQuery(AQuery).query;
    if (served.Active())
        served.Close();
    const auto run = [&](TQuery& query) {
        query.clearSQL();
        query.addSQL(SQLString);
        for (int i = 0; i < ParamList.Count(); ++i)
            bindParam(query.Params(i), ParamList[i]);
        query.ExecSQL();
    };
    std::shared_ptr<TDataModule1> own;
    try {
        if (runLimited(ClientSocket, served.Database(), [&] { run(served); })) {
            ClientTransaction::settle(ClientSocket, served.Database());
            return outcome; // handed back: served again later
        }
        // A plain BEGIN or SAVEPOINT: the transaction goes on in a module of the client's own.
        if (served.Database() && (own = ClientTransaction::moveBegun(ClientSocket, *served.Database())))
            run(*own->Query);
        outcome.Result = true;
    } catch (const std::exception& e) {
        LogError(ClientSocket, QStringLiteral("Exec SQL ") + exceptionMessage(e), true);
    }
    ClientTransaction::settle(ClientSocket, served.Database());
    return outcome;
}

void OfficeRequests::TransactionBegin(
    QObject*, TCustomWinSocket* ClientSocket, TAstaComponent& Session, const QString& TransActionName)
{
    try {
        takeDatabase(Session).StartTransaction();
        AddRequestLine(QStringLiteral("Start Transaction ") + TransActionName);
    } catch (const std::exception& e) {
        LogError(ClientSocket, exceptionMessage(e), true);
    }
    ClientTransaction::settle(ClientSocket);
}

void OfficeRequests::TransactionEnd(
    QObject*, TCustomWinSocket* ClientSocket, TAstaComponent& Session, bool Success)
{
    try {
        TDatabase& database = takeDatabase(Session);
        if (Success) {
            // A commit may wait for readers of the tables it wrote: it is handed back then.
            if (runLimited(ClientSocket, &database, [&] { database.Commit(true); }))
                return;
            AddRequestLine(QStringLiteral("Transaction Committed"));
        } else {
            database.Rollback();
            AddRequestLine(QStringLiteral("Transaction Rolled Back"));
        }
    } catch (const std::exception& e) {
        LogError(ClientSocket, exceptionMessage(e), true);
    }
    ClientTransaction::settle(ClientSocket);
}

qint32 OfficeRequests::InsertAutoIncrementFetch(QObject*, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString&, const QString& TheTable, const QString& TheAutoIncField)
{
    qint32 AutoIncrementValue = 0;
    if (!AQuery.has_value())
        return AutoIncrementValue;
    try {
        TQuery& query = *takeQuery(AQuery).query;
        query.clearSQL();
        query.addSQL(QStringLiteral("Select max(") + TheAutoIncField + QStringLiteral(") from ") + TheTable);
        if (runLimited(ClientSocket, query.Database(), [&] { query.Open(); }))
            return AutoIncrementValue;
        if (!query.IsEmpty()) {
            const TField* max = query.Fields(0);
            AutoIncrementValue = max->IsNull() ? 0 : qint32(max->AsInteger());
        }
    } catch (const std::exception& e) {
        LogError(ClientSocket, exceptionMessage(e), true);
    }
    return AutoIncrementValue;
}

QByteArray OfficeRequests::FetchBlob(QObject*, TCustomWinSocket* ClientSocket, TAstaComponent& AQuery,
    const QString&, const QString& TableName, const QString& FieldName, const QString& WhereString)
{
    QByteArray M;
    try {
        TQuery& query = *takeQuery(AQuery).query;
        if (query.Active())
            query.Close();
        query.clearSQL();
        QString statement = QStringLiteral("Select ") + TableName + u'.' + FieldName
            + QStringLiteral(" from ") + TableName + u' ' + WhereString;
        statement.remove(QStringLiteral("\r\n"));
        if (!TAstaServerSocket::Retrying(ClientSocket))
            AddRequestLine(QStringLiteral("Blob Request ") + logline::clip(statement));
        query.setSQL(statement);
        if (runLimited(ClientSocket, query.Database(), [&] { query.Open(); }))
            return M;
        if (query.IsEmpty())
            return M;
        const TField* field = query.FieldByName(FieldName);
        switch (field->DataType()) {
        case db::ftBlob:
        case db::ftTypedBinary:
        case db::ftMemo: {
            const QVariant value = field->Value();
            M = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            break;
        }
        case db::ftGraphic: {
            const QVariant value = field->Value();
            M = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : field->AsString().toUtf8();
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogError(ClientSocket, exceptionMessage(e), true);
    }
    return M;
}

void OfficeRequests::ProviderConvertParams(TDataSet& D, TAstaParamList& P)
{
    auto& query = dynamic_cast<TQuery&>(D);
    for (int i = 0; i < query.ParamCount(); ++i) {
        const TParam& param = query.Params(i);
        P.Add(param.Name, TFieldType(param.DataType)).ParamType = ptInput;
    }
}

void OfficeRequests::ProviderSetParams(TDataSet& D, const TAstaParamList& P)
{
    auto& query = dynamic_cast<TQuery&>(D);
    query.Close();
    query.Prepare();
    for (int i = 0; i < P.Count(); ++i)
        query.Params(i).setValue(P[i].Value());
}

TAstaParamList OfficeRequests::CodedParamList(TCustomWinSocket*, qint32 MsgID, const TAstaParamList& Request)
{
    TAstaParamList Params = Request;
    if (MsgID != office::ServerSettingsParamList || !m_config)
        return Params;
    const QString fileName = m_config->ServerSettingsFolder + TConfig::SettingsFileName;
    if (!QFileInfo::exists(fileName)) {
        const Outcome written = m_config->WriteServerFile();
        if (!written.text.isEmpty())
            emit settingsNotWritten(written.text);
    }
    if (!QFileInfo::exists(fileName))
        return Params;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // The file's lines, each ended by CR LF, as a string list gives them.
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QStringLiteral("\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString whole;
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        whole += line + QStringLiteral("\r\n");
    }
    Params[0].setValue(whole);
    return Params;
}

void OfficeRequests::CodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg)
{
    if (MsgID != office::ContactMessage || !m_socket)
        return;
    // Each UTF-16 unit takes a byte of UTF-8 at least: a longer text is not converted.
    if (Msg.size() > MaxContactMessageBytes || Msg.toUtf8().size() > MaxContactMessageBytes) {
        // Refused before it costs every listener its bytes; its sender is told.
        LogError(ClientSocket,
            QStringLiteral("Contact message refused: it is longer than %1 bytes.")
                .arg(MaxContactMessageBytes),
            true);
        return;
    }
    // The clients decide themselves whether a contact text concerns their member.
    m_socket->SendBroadcast(Msg);
}
