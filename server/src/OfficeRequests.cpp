// OfficeRequests' handlers of the clients' requests: which dataset serves a request in each
// threading model (each request chooses its own), SQL selects and statements, transactions, auto-increment
// and blob fetches, provider parameters, the shared settings and the person-to-person texts (the coded
// requests of OfficeContract.h). A database failure goes back to the client as an error reply through
// LogError, with the handler's prefix where it has one.
#include "OfficeRequests.h"

#include "ClientTransaction.h"
#include "Config.h"
#include "OfficeContract.h"
#include "TDataModule1.h"
#include "data/TQueryCursor.h"
#include "errors/Exceptions.h"
#include "middleware/AstaReplyMeter.h"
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
#include <array>
#include <memory>

using namespace asta;

namespace {

// The longest contact text passed on, in UTF-8 bytes: it holds two EmployeeIDs and a verb.
constexpr qsizetype MaxContactMessageBytes = 64 * 1024;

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

// The request log's line of a select ("DataModule1.<database>-><sql>"), made in one
// allocation: it is made for every select.
QString selectLine(const QString& owner, const QString& database, const QString& sql)
{
    QString line;
    line.reserve(owner.size() + 1 + database.size() + 2 + sql.size());
    if (!owner.isEmpty()) {
        line += owner;
        line += u'.';
    }
    line += database;
    line += QLatin1String("->");
    line += sql;
    return line;
}

// A reply's fields for a query's fields, encoded once. The columns of a prepared statement
// come as the same shared list from one execution to the next (TQueryColumns keeps it with
// the statement), so the list's identity finds them again: it is held here, and a list that
// a changed table gives is a new one.
struct ReplyFields {
    QList<db::FieldDef> fields;
    QList<TAstaFieldDef> defs;
    QByteArray encoded;
};

ReplyFields replyFields(const QList<db::FieldDef>& fields)
{
    thread_local std::array<ReplyFields, 4> recent;
    thread_local size_t nextSlot = 0;
    for (const ReplyFields& known : recent) {
        if (!known.encoded.isEmpty() && known.fields.constData() == fields.constData()
            && known.fields.size() == fields.size())
            return known;
    }
    ReplyFields& made = recent[nextSlot++ % recent.size()];
    made.fields = fields;
    made.defs = fieldDefs(fields);
    made.encoded = TAstaResultWriter::encodeFields(made.defs);
    return made;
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
    const QList<db::FieldDef> firstFields = cursor.fields();
    const ReplyFields first = replyFields(firstFields);
    writer.setEncodedFields(first.encoded, int(first.defs.size()));
    while (cursor.next())
        writer.addRow(cursor.row());
    // Mostly the rows change nothing (sizes come from the table's own fields): the very list.
    const QList<db::FieldDef> lastFields = cursor.fields();
    if (lastFields.constData() != firstFields.constData() || lastFields.size() != firstFields.size()) {
        if (QList<TAstaFieldDef> last = fieldDefs(lastFields); last != first.defs)
            writer.reviseFields(last);
    }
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
    attachContext(Socket);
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

std::shared_ptr<TDataModule1> OfficeRequests::sessionModule(QObject* session) const
{
    std::lock_guard lock(m_sessionsMutex);
    const auto it = m_sessions.find(session);
    return it == m_sessions.end() ? nullptr : it->second;
}

std::optional<OfficeRequests::RequestDataset> OfficeRequests::SupplyDataset(QObject* Sender,
    TCustomWinSocket* ClientSocket, TThreadDbAction DBAction, TAstaSelectSQLOptions SQLOptions)
{
    attachContext(ClientSocket);
    // A transaction rolled back for being idle: its client's next request is told.
    if (const QString expired = ClientTransaction::resume(ClientSocket); !expired.isEmpty()) {
        LogError(ClientSocket, expired, true);
        return std::nullopt;
    }
    try {
        RequestDataset served;
        const bool onSession = qobject_cast<TAstaThread*>(Sender) != nullptr;
        // The module that serves the request: the session's, else the single session's.
        const auto serving = [&]() -> TDataModule1& {
            if (onSession) {
                if (!served.module)
                    served.module = sessionModule(Sender);
                if (!served.module)
                    throw EDatabaseError(QStringLiteral("The session has no database module."));
                return *served.module;
            }
            if (!m_module)
                throw EDatabaseError(QStringLiteral("The session data module does not exist."));
            return *m_module;
        };
        // The module of the client's transaction serves all its requests while it runs
        // (held here until the request is done).
        std::shared_ptr<TDataModule1> own = ClientTransaction::module(ClientSocket);
        if (!own && DBAction == ttTransactionStart)
            own = ClientTransaction::create(ClientSocket, serving().AstaDB->Directory());
        served.ownerName = QStringLiteral("DataModule1");
        if (own) {
            served.module = own;
            served.query = own->Query.get();
            served.database = own->AstaDB.get();
        } else if (onSession && (SQLOptions & soPackets)) {
            // A query of its own for every packet fetch, freed when the request ends.
            TDataModule1& module = serving();
            served.ownQuery = std::make_shared<TQuery>(module.AstaDB.get());
            served.ownQuery->setRequestLive(true);
            served.query = served.ownQuery.get();
            served.database = module.AstaDB.get();
            served.ownerName.clear();
        } else {
            TDataModule1& module = serving();
            served.query = module.Query.get();
            served.database = module.AstaDB.get();
        }
        return served;
    } catch (const std::exception& e) {
        LogError(ClientSocket, QStringLiteral("DBSupplyQuery ") + exceptionMessage(e), true);
    }
    return std::nullopt;
}

void OfficeRequests::SessionStarted(QObject* Session, TCustomWinSocket* ClientSocket, const QString&)
{
    // Kept under the session until it ends; a session without one answers its requests
    // with an error.
    auto module = std::make_shared<TDataModule1>();
    try {
        if (!m_module)
            throw EDatabaseError(QStringLiteral("The session data module does not exist."));
        module->AstaDB->setDirectory(m_module->AstaDB->Directory());
        module->AstaDB->Open();
        {
            std::lock_guard lock(m_sessionsMutex);
            m_sessions[Session] = module;
        }
        AddRequestLine(module->AstaDB->Directory());
    } catch (const std::exception& e) {
        LogError(ClientSocket, QStringLiteral("DBSupplySession ") + exceptionMessage(e), true);
    }
}

void OfficeRequests::SessionEnded(QObject* Session)
{
    std::shared_ptr<TDataModule1> module;
    {
        std::lock_guard lock(m_sessionsMutex);
        const auto it = m_sessions.find(Session);
        if (it == m_sessions.end())
            return;
        module = std::move(it->second);
        m_sessions.erase(it);
    }
    // The module is freed here, outside the lock.
}

TAstaResultSet OfficeRequests::SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket, const QString&,
    const QString& SQLString, TAstaSelectSQLOptions Options, const TAstaParamList&)
{
    TAstaResultSet Result;
    const std::optional<RequestDataset> rq = SupplyDataset(Sender, ClientSocket, ttSelect, Options);
    if (!rq)
        return Result;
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
        served = rq->query->Database();
        const QString database = served ? served->DatabaseName() : QString();
        const QString sql = logline::clip(SQLString);
        if (!TAstaServerSocket::Retrying(ClientSocket)) {
            AddRequestLine(selectLine(rq->ownerName, database, sql));
            TrimRequestLog();
        }
        if (runLimited(ClientSocket, served, [&] { run(*rq->query); })) {
            ClientTransaction::settle(ClientSocket, served);
            return Result; // handed back: served again later
        }
        // A plain BEGIN or SAVEPOINT: the transaction goes on in a module of the client's own.
        if (served && (own = ClientTransaction::moveBegun(ClientSocket, *served)))
            run(*own->Query);
    } catch (const EReplyDeferred&) {
        // Made again once its client's output has room: nothing to log or answer now.
    } catch (const std::exception& e) {
        LogError(ClientSocket, exceptionMessage(e), true);
    }
    ClientTransaction::settle(ClientSocket, served);
    return Result;
}

TAstaExecResult OfficeRequests::ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
    const QString&, const QString& SQLString, const TAstaParamList& ParamList)
{
    TAstaExecResult outcome;
    const std::optional<RequestDataset> rq = SupplyDataset(Sender, ClientSocket, ttExecSQL, 0);
    if (!rq)
        return outcome;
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
    TQuery& served = *rq->query;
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
    QObject* Sender, TCustomWinSocket* ClientSocket, const QString&, const QString& TransActionName)
{
    const std::optional<RequestDataset> rq = SupplyDataset(Sender, ClientSocket, ttTransactionStart, 0);
    if (!rq)
        return;
    try {
        rq->database->StartTransaction();
        AddRequestLine(QStringLiteral("Start Transaction ") + TransActionName);
    } catch (const std::exception& e) {
        LogError(ClientSocket, exceptionMessage(e), true);
    }
    ClientTransaction::settle(ClientSocket);
}

void OfficeRequests::TransactionEnd(
    QObject* Sender, TCustomWinSocket* ClientSocket, const QString&, bool Success)
{
    const std::optional<RequestDataset> rq = SupplyDataset(Sender, ClientSocket, ttTransactionEnd, 0);
    if (!rq)
        return;
    try {
        TDatabase& database = *rq->database;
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

qint32 OfficeRequests::InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket,
    const QString&, const QString& TheTable, const QString& TheAutoIncField)
{
    qint32 AutoIncrementValue = 0;
    const std::optional<RequestDataset> rq = SupplyDataset(Sender, ClientSocket, ttAutoIncrement, 0);
    if (!rq)
        return AutoIncrementValue;
    try {
        TQuery& query = *rq->query;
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

QByteArray OfficeRequests::FetchBlob(QObject* Sender, TCustomWinSocket* ClientSocket, const QString&,
    const QString& TableName, const QString& FieldName, const QString& WhereString)
{
    QByteArray M;
    const std::optional<RequestDataset> rq = SupplyDataset(Sender, ClientSocket, ttBlobFetch, 0);
    if (!rq)
        return M;
    try {
        TQuery& query = *rq->query;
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
