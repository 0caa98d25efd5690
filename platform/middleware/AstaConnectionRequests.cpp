// How a connection serves one request: which handler of the server socket it calls with
// what, and what it answers.
#include "middleware/AstaServerConnection.h"

#include "errors/Exceptions.h"
#include "middleware/AstaOutputMeter.h"
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaStatementPool.h"
#include "middleware/AstaThread.h"
#include "middleware/StreamSocket.h"

#include <mutex>

#include <QDeadlineTimer>
#include <QTimer>
#include <utility>

using namespace asta;
using K = TAstaMessageKind;

// Serves one request under an output meter and decides what becomes of it. It may be set aside for
// a statement thread, deferred until the output budget has room, handed back (m_retryIn non-zero),
// or answered by an error reply already sent. Otherwise the reply comes back with the request's
// id, or std::nullopt when there is none.
std::optional<TAstaMessage> TAstaServerConnection::serve(QObject* sender, const TAstaMessage& request)
{
    TAstaServerSocket& server = m_server;
    TAstaServerConnection* client = this;
    client->m_currentRequest = request.RequestId;
    client->m_errorReplied = false;
    client->m_retryIn = 0;
    client->m_replyDeferred = false;
    // A large reply is charged to the output budget as it is made, and waits for room.
    const bool woken = std::exchange(client->m_replyWoken, false);
    TAstaOutputMeter meter(server.m_flow->outputBudget(), client->m_makingCharged, server.MaxQueuedOutput,
        server.MaxUnreadOutput, server.m_flow->repliesWaiting(), woken, client->m_replyDeferred,
        server.MaySetAside(client));
    TAstaReplyMeter::Scope metered(&meter);
    std::optional<TAstaMessage> reply;
    QString failure;
    try {
        reply = serveRequest(sender, request);
    } catch (const EReplyDeferred&) {
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // Both checks keep the request to at most one error reply, whether the handler, the
        // reporting or this catch sends it.
        if (!client->m_errorReplied)
            server.reportException(client, e);
        if (!client->m_errorReplied)
            server.SendErrorReply(client, failure);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
        if (!client->m_errorReplied)
            server.SendErrorReply(client, failure);
    }
    // The meter found a reply too large to make here. If no statement slot is free, the client
    // gets a refusal naming MaxLongStatements instead.
    if (meter.setAside()) {
        // A large reply is made on a statement thread, not here.
        client->m_replyDeferred = false;
        if (server.SetAside(client)) {
            client->m_replyWoken = woken; // it keeps its turn there
            return std::nullopt;
        }
        server.SendErrorReply(client,
            QStringLiteral("The server runs as many long statements as it may (%1): try again later.")
                .arg(server.MaxLongStatements));
        // A refused request no longer counts as waiting, so the next deferral starts a fresh wait
        // time.
        client->m_retrySince = -1;
        return std::nullopt;
    }
    if (meter.deferredAt() >= 0) {
        // Served again once the output budget has room for what it had made.
        client->m_deferredAt = meter.deferredAt();
        // -1 tells park to wait for output room rather than a timer. m_retrySince keeps the time
        // of the first deferral across repeated ones.
        client->m_retryIn = -1;
        if (client->m_retrySince < 0)
            client->m_retrySince = QDeadlineTimer::current().deadline();
        return std::nullopt;
    }
    // The handler set m_retryIn: park reads -2 as serve aside, -1 as wait for output room, and a
    // positive value as a delay in ms.
    if (client->m_retryIn != 0)
        return std::nullopt; // handed back or set aside: served again later
    client->m_retrySince = -1;
    if (client->m_errorReplied)
        return std::nullopt;
    // The reply carries the request's id so the waiting client call can match it.
    if (reply)
        reply->RequestId = request.RequestId;
    return reply;
}

// Dispatches a decoded request to the server handler by kind and builds the reply; transaction
// requests answer with a bare Ack. Exceptions thrown here are turned into error replies by serve.
std::optional<TAstaMessage> TAstaServerConnection::serveRequest(QObject* sender, const TAstaMessage& request)
{
    TAstaServerSocket& server = m_server;
    TAstaServerHandler* const handler = server.m_handler;
    TCustomWinSocket* c = this;
    TAstaMessage reply;
    reply.Kind = K::Ack;

    // Login is the one kind served before the client is logged in. A refused log-in still records
    // the names and is answered before the connection closes.
    if (request.Kind == K::Login) {
        const bool verified = handler->ClientLogin(request.UserName, request.Password, request.AppName);
        {
            std::lock_guard lock(server.m_clientsMutex); // ClientList reads them on other threads
            c->m_userName = request.UserName;
            c->m_appName = request.AppName;
        }
        c->m_loggedIn = verified;
        reply.Kind = K::LoginReply;
        reply.Flag = verified;
        if (!verified) {
            server.logOwn(QStringLiteral("Log-in of %1 from %2 refused").arg(request.UserName, c->m_address));
            // The refusal is written first; then the connection closes.
            c->m_closeAfterReply = true;
        }
        return reply;
    }
    // Any other request before a successful log-in fails, and serve sends its error reply.
    if (!c->m_loggedIn)
        throw ESocketError(QStringLiteral("Not logged in."));

    switch (request.Kind) {
    case K::Select:
        reply.Kind = K::ResultSet;
        reply.Result
            = handler->SubmitSQL(sender, c, request.DataBase, request.SQL, request.Options, request.Params);
        return reply;
    case K::ExecSQL: {
        const TAstaExecResult result
            = handler->ExecSQLParamList(sender, c, request.DataBase, request.SQL, request.Params);
        reply.Kind = K::ExecReply;
        reply.Flag = result.Result;
        reply.Text = result.ErrorMsg;
        return reply;
    }
    case K::MetaData: {
        server.logOwn(QStringLiteral("Meta Data Request"));
        reply.Kind = K::ResultSet;
        reply.Result = handler->FetchMetaData(
            c, TAstaMetaData(request.Code), request.DataBase, request.TableName, request.FieldName);
        return reply;
    }
    case K::TransactionBegin:
        handler->TransactionBegin(sender, c, request.DataBase, request.Text);
        return reply;
    case K::TransactionEnd:
        handler->TransactionEnd(sender, c, request.DataBase, request.Flag);
        return reply;
    case K::AutoIncFetch:
        reply.Kind = K::AutoIncReply;
        reply.Code = handler->InsertAutoIncrementFetch(
            sender, c, request.DataBase, request.TableName, request.FieldName);
        return reply;
    case K::BlobFetch:
        reply.Kind = K::BlobReply;
        reply.Blob = handler->FetchBlob(
            sender, c, request.DataBase, request.TableName, request.FieldName, request.Where);
        return reply;
    case K::CodedMessage:
        handler->CodedMessage(c, request.Code, request.Text);
        // A coded message has no reply: the client does not wait for one.
        return std::nullopt;
    case K::CodedParamList: {
        reply.Kind = K::CodedParamListReply;
        reply.Code = request.Code;
        reply.Params = handler->CodedParamList(c, request.Code, request.Params);
        return reply;
    }
    // Kinds no client sends end here, including those takeRequest passes on undecoded.
    default:
        throw ESocketError(
            QStringLiteral("Unexpected %1 message from a client").arg(TAstaMessage::kindName(request.Kind)));
    }
}

// m_retryIn is read and cleared at once, so each hand-back is acted on once. -2 sends the request
// to a statement thread; any other value parks it on the I/O thread.
void TAstaServerConnection::park(TAstaMessage message)
{
    const int delay = std::exchange(m_retryIn, 0);
    if (delay == -2) {
        serveAside(std::move(message));
        return;
    }
    m_currentRequest = 0;
    // The lambda holds the connection alive until it runs. It stores the request in m_resume,
    // where takeRequest finds it before any pending frame.
    auto park = [self = shared_from_this(), delay, message = std::move(message)]() mutable {
        if (!self->Valid())
            return;
        self->m_resume = std::move(message);
        if (delay < 0) {
            self->m_server.m_flow->waitForOutputRoom(self);
            return;
        }
        // Only a weak pointer waits on the timer, so a connection that closes meanwhile is not
        // kept. m_busy is cleared so pump serves m_resume again.
        QTimer::singleShot(delay, self->ioContext(), [weak = self->weak_from_this()] {
            const auto c = weak.lock();
            if (!c || !c->Valid() || !c->m_resume)
                return;
            c->m_busy = false;
            c->m_server.pump(c);
        });
    };
    if (onIoThread())
        park();
    else
        QMetaObject::invokeMethod(ioContext(), std::move(park), Qt::QueuedConnection);
}

// On the thread that set the request aside.
void TAstaServerConnection::serveAside(TAstaMessage message)
{
    // Runs serve on a statement worker, then hands the encoded reply to the connection's I/O
    // thread to write. An empty frame stands for no reply.
    m_server.m_statements->run(
        [self = shared_from_this(), message = std::move(message)](TAstaThread* worker) {
            TAstaServerSocket& server = self->m_server;
            std::optional<TAstaMessage> reply;
            if (self->Valid())
                reply = self->serve(worker, message);
            // Validity is checked again after serving, since the connection may have ended while
            // the statement ran.
            if (!self->Valid()) {
                // The connection ended meanwhile: what its request held is let go here, while the
                // connection's own thread leaves it alone (m_aside is still set).
                server.m_flow->releaseMaking(self);
                server.releaseContext(self);
                self->m_aside = false;
                return;
            }
            self->m_aside = false;
            // Clearing m_aside before park lets the request be parked or set aside afresh.
            if (self->m_retryIn != 0) {
                // Handed back again (a lock, or no room for its reply): served later, as usual.
                self->park(message);
                return;
            }
            QByteArray frame = reply ? encodeFrame(*reply) : QByteArray();
            QMetaObject::invokeMethod(
                self->ioContext(),
                [self, frame = std::move(frame)] { self->m_server.completeRequest(self, frame); },
                Qt::QueuedConnection);
        });
}
