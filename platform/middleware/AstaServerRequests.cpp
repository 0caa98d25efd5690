// How the server socket serves one request: which handler it calls with what, and what it
// answers.
#include "errors/Exceptions.h"
#include "middleware/AstaOutputMeter.h"
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaServerSocket.h"

#include <QDeadlineTimer>
#include <utility>

using namespace asta;
using K = TAstaMessageKind;

// True only for the six kinds that are served on session threads in the session models; Login,
// MetaData and the coded kinds give false.
bool TAstaServerSocket::isDatabaseRequest(TAstaMessageKind kind)
{
    switch (kind) {
    case K::Select:
    case K::ExecSQL:
    case K::TransactionBegin:
    case K::TransactionEnd:
    case K::AutoIncFetch:
    case K::BlobFetch:
        return true;
    default:
        return false;
    }
}

// A raw kind byte counts as a client request when it is one of the four non-database kinds or any
// database kind; every other kind, such as a reply or a broadcast, gives false.
bool TAstaServerSocket::isClientRequest(quint8 kind)
{
    switch (TAstaMessageKind(kind)) {
    case K::Login:
    case K::MetaData:
    case K::CodedMessage:
    case K::CodedParamList:
        return true;
    default:
        return isDatabaseRequest(TAstaMessageKind(kind));
    }
}

std::optional<TAstaMessage> TAstaServerSocket::serve(
    QObject* sender, const ClientPtr& client, const TAstaMessage& request)
{
    // The per-request state is reset before the handler runs because SendErrorReply stamps
    // m_currentRequest on its frame, and a stale m_replyDeferred would make it drop the error.
    client->m_currentRequest = request.RequestId;
    client->m_errorReplied = false;
    client->m_retryIn = 0;
    client->m_replyDeferred = false;
    // A large reply is charged to the output budget as it is made, and waits for room.
    const bool woken = std::exchange(client->m_replyWoken, false);
    TAstaOutputMeter meter(m_flow->outputBudget(), client->m_makingCharged, MaxQueuedOutput, MaxUnreadOutput,
        m_flow->repliesWaiting(), woken, client->m_replyDeferred, MaySetAside(client.get()));
    // metered lives until serve returns, so the meter covers all of serveRequest and the checks
    // below.
    TAstaReplyMeter::Scope metered(&meter);
    std::optional<TAstaMessage> reply;
    QString failure;
    try {
        reply = serveRequest(sender, client, request);
    } catch (const EReplyDeferred&) {
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // m_errorReplied is checked again before sending, because Exception may itself have called
        // SendErrorReply; the client then gets only one error.
        if (!client->m_errorReplied)
            reportException(client.get(), e);
        if (!client->m_errorReplied)
            SendErrorReply(client.get(), failure);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
        if (!client->m_errorReplied)
            SendErrorReply(client.get(), failure);
    }
    // m_replyDeferred is cleared first so that the error reply below, if one is needed, is not
    // dropped by SendErrorReply.
    if (meter.setAside()) {
        // A large reply is made on a statement thread, not here.
        client->m_replyDeferred = false;
        // When SetAside refuses, the limit of long statements is reached: the client gets the
        // error instead, and m_retrySince is cleared because no retry follows.
        if (SetAside(client.get())) {
            client->m_replyWoken = woken; // it keeps its turn there
            return std::nullopt;
        }
        SendErrorReply(client.get(),
            QStringLiteral("The server runs as many long statements as it may (%1): try again later.")
                .arg(MaxLongStatements));
        client->m_retrySince = -1;
        return std::nullopt;
    }
    // The reply stopped partway: the point it reached is kept, m_retryIn -1 marks the request to
    // be served again, and m_retrySince keeps its first value, so repeated deferrals do not
    // restart that clock.
    if (meter.deferredAt() >= 0) {
        // Served again once the output budget has room for what it had made.
        client->m_deferredAt = meter.deferredAt();
        client->m_retryIn = -1;
        if (client->m_retrySince < 0)
            client->m_retrySince = QDeadlineTimer::current().deadline();
        return std::nullopt;
    }
    if (client->m_retryIn != 0)
        return std::nullopt; // handed back or set aside: served again later
    // Any outcome from here on ends the retry.
    client->m_retrySince = -1;
    // After an error reply nothing more is sent, even if the handler also returned a value.
    if (client->m_errorReplied)
        return std::nullopt;
    // The reply takes the request's id, so the client can match it to its request.
    if (reply)
        reply->RequestId = request.RequestId;
    return reply;
}

std::optional<TAstaMessage> TAstaServerSocket::serveRequest(
    QObject* sender, const ClientPtr& client, const TAstaMessage& request)
{
    TCustomWinSocket* c = client.get();
    TAstaMessage reply;
    reply.Kind = K::Ack;

    // Login is the only kind served before the logged-in check; the user and application names are
    // stored even when the log-in is refused.
    if (request.Kind == K::Login) {
        const bool verified = m_handler->ClientLogin(request.UserName, request.Password, request.AppName);
        {
            std::lock_guard lock(m_clientsMutex); // ClientList reads them on other threads
            c->m_userName = request.UserName;
            c->m_appName = request.AppName;
        }
        c->m_loggedIn = verified;
        reply.Kind = K::LoginReply;
        reply.Flag = verified;
        if (!verified) {
            logOwn(QStringLiteral("Log-in of %1 from %2 refused").arg(request.UserName, c->m_address));
            // The refusal is written first; then the connection closes.
            c->m_closeAfterReply = true;
        }
        return reply;
    }
    // Any other request before a successful log-in throws, which serve turns into an error reply.
    if (!c->m_loggedIn)
        throw ESocketError(QStringLiteral("Not logged in."));

    switch (request.Kind) {
    case K::Select:
        reply.Kind = K::ResultSet;
        reply.Result
            = m_handler->SubmitSQL(sender, c, request.DataBase, request.SQL, request.Options, request.Params);
        return reply;
    case K::ExecSQL: {
        const TAstaExecResult result
            = m_handler->ExecSQLParamList(sender, c, request.DataBase, request.SQL, request.Params);
        reply.Kind = K::ExecReply;
        reply.Flag = result.Result;
        reply.Text = result.ErrorMsg;
        return reply;
    }
    case K::MetaData: {
        logOwn(QStringLiteral("Meta Data Request"));
        reply.Kind = K::ResultSet;
        reply.Result = m_handler->FetchMetaData(
            c, TAstaMetaData(request.Code), request.DataBase, request.TableName, request.FieldName);
        return reply;
    }
    // The transaction requests answer with the plain Ack set above.
    case K::TransactionBegin:
        m_handler->TransactionBegin(sender, c, request.DataBase, request.Text);
        return reply;
    case K::TransactionEnd:
        m_handler->TransactionEnd(sender, c, request.DataBase, request.Flag);
        return reply;
    case K::AutoIncFetch:
        reply.Kind = K::AutoIncReply;
        reply.Code = m_handler->InsertAutoIncrementFetch(
            sender, c, request.DataBase, request.TableName, request.FieldName);
        return reply;
    case K::BlobFetch:
        reply.Kind = K::BlobReply;
        reply.Blob = m_handler->FetchBlob(
            sender, c, request.DataBase, request.TableName, request.FieldName, request.Where);
        return reply;
    case K::CodedMessage:
        m_handler->CodedMessage(c, request.Code, request.Text);
        // A coded message has no reply: the client does not wait for one.
        return std::nullopt;
    case K::CodedParamList: {
        reply.Kind = K::CodedParamListReply;
        // The reply repeats the request's code.
        reply.Code = request.Code;
        reply.Params = m_handler->CodedParamList(c, request.Code, request.Params);
        return reply;
    }
    // Any other kind, for example a reply kind sent by a client, throws, and serve turns that into
    // an error reply.
    default:
        throw ESocketError(
            QStringLiteral("Unexpected %1 message from a client").arg(TAstaMessage::kindName(request.Kind)));
    }
}
