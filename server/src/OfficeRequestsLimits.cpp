// The limits OfficeRequests puts on what a client asks for: its statements stop after a
// time-out and as soon as the client disconnects; a statement that meets a lock another
// client holds is handed back to the server socket and tried again later, so the thread
// serves the other clients meanwhile; and the settings of those limits and of the clients'
// transactions.
#include "OfficeRequests.h"

#include "ClientContext.h"
#include "ClientTransaction.h"
#include "TDataModule1.h"
#include "data/TDatabase.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "errors/Exceptions.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/CustomWinSocket.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>

namespace {

// The switch's value when it is a number >= 0.
std::optional<int> switchValue(const QStringList& parameters, const QString& name)
{
    const std::optional<int> n = TAstaServerSocket::SwitchNumber(parameters, name);
    return n && *n >= 0 ? n : std::nullopt;
}

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 4);
}

} // namespace

void OfficeRequests::ParseCommandLine(const QStringList& parameters)
{
    if (const auto n = switchValue(parameters, QStringLiteral("StatementTimeout")))
        StatementTimeout = *n;
    if (const auto n = switchValue(parameters, QStringLiteral("IdleTransactionTimeout")))
        IdleTransactionTimeout = *n;
    if (const auto n = switchValue(parameters, QStringLiteral("TransactionHoldTimeout")))
        TransactionHoldTimeout = *n;
    if (const auto n = switchValue(parameters, QStringLiteral("MaxTransactions")))
        MaxTransactions = *n;
    applyTransactionLimits();
}

void OfficeRequests::applyTransactionLimits()
{
    // Clients that run already see the new limits (they share this object's).
    m_limits->idleTimeout = IdleTransactionTimeout;
    m_limits->maxOpen = MaxTransactions;
    m_limits->holdTimeout = TransactionHoldTimeout;
    m_limits->report = [self = QPointer<OfficeRequests>(this)](const QString& line) {
        if (self)
            emit self->clientError(line);
    };
}

TAstaClientContext* OfficeRequests::attachContext(TCustomWinSocket* ClientSocket)
{
    if (!ClientSocket)
        return nullptr;
    if (!ClientSocket->Context()) {
        auto context = std::make_shared<TAstaClientContext>();
        context->limits = m_limits;
        ClientSocket->setContext(std::move(context));
    }
    return ClientSocket->Context().get();
}

bool OfficeRequests::runLimited(
    TCustomWinSocket* ClientSocket, TDatabase* database, const std::function<void()>& statement)
{
    if (!database || !ClientSocket) {
        statement();
        return false;
    }
    // A statement inside the client's own transaction cannot be stopped after the slice
    // without undoing the transaction: it runs on a statement thread from its start, so that
    // the thread that serves the other clients is not held.
    if (m_socket && !TAstaServerSocket::ServedAside(ClientSocket) && database == ownDatabase(ClientSocket)
        && m_socket->SetAsideWhole(ClientSocket))
        return true;
    db::Session& session = database->Session();
    // A statement outside a transaction of the client's own may be stopped after the slice
    // and run again from the start on a statement thread: stopping it undoes all it did. In
    // a transaction, stopping a write could undo the whole transaction: it runs on.
    const bool sliced = m_socket && m_socket->MaySetAside(ClientSocket) && !session.inTransaction()
        && database != ownDatabase(ClientSocket);
    QElapsedTimer running;
    running.start();
    bool overSlice = false;
    if (StatementTimeout > 0 || m_socket) {
        const int slice = m_socket ? m_socket->StatementSlice : 0;
        session.setStatementLimit(
            StatementTimeout > 0 ? QDeadlineTimer(StatementTimeout) : QDeadlineTimer(QDeadlineTimer::Forever),
            [&] {
                if (sliced && running.elapsed() >= slice) {
                    overSlice = true;
                    return true;
                }
                return ClientSocket->PeerClosed();
            },
            sliced ? qBound(10, slice / 4, 100) : 100);
    }
    session.setLockWaitsHandedBack(m_socket != nullptr);
    const auto restore = qScopeGuard([&] {
        session.clearStatementLimit();
        session.setLockWaitsHandedBack(false);
    });
    const bool inTransaction = session.inTransaction();
    try {
        statement();
    } catch (const std::exception& e) {
        const auto* engine = dynamic_cast<const EDBISAMEngineError*>(&e);
        // Tried again only as it was: a transaction the engine undid is reported now.
        if (engine && engine->errorCode() == db::ErrLocked && m_socket
            && session.inTransaction() == inTransaction) {
            // Tried again every tenth of the lock wait, for the session's whole retry budget.
            const int wait = session.lockWaitTime();
            const int budget = session.lockRetryCount() * wait;
            if (m_socket->RetryLater(ClientSocket, qBound(2, wait / 10, 50), budget))
                return true;
        }
        if (overSlice && session.interruption() == db::Session::Interruption::Cancelled
            && !ClientSocket->PeerClosed()) {
            if (m_socket->SetAside(ClientSocket))
                return true;
            throw EDatabaseError(
                QStringLiteral("The server runs as many long statements as it may (%1): try again later.")
                    .arg(m_socket->MaxLongStatements));
        }
        switch (session.interruption()) {
        case db::Session::Interruption::TimedOut:
            throw EDatabaseError(
                QStringLiteral("The statement was stopped because it ran for more than %1 s.")
                    .arg(seconds(StatementTimeout)));
        case db::Session::Interruption::Cancelled:
            throw EDatabaseError(
                QStringLiteral("The statement was stopped because its client disconnected."));
        case db::Session::Interruption::None:
            break;
        }
        throw;
    }
    return false;
}

TDatabase* OfficeRequests::ownDatabase(TCustomWinSocket* ClientSocket)
{
    const std::shared_ptr<TDataModule1> own = ClientTransaction::module(ClientSocket);
    return own ? own->AstaDB.get() : nullptr;
}

bool OfficeRequests::MayServeAside(TCustomWinSocket* ClientSocket)
{
    return !ClientTransaction::module(ClientSocket);
}
