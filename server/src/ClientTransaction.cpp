#include "ClientTransaction.h"

#include "ClientContext.h"
#include "TDataModule1.h"
#include "errors/Exceptions.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/CustomWinSocket.h"

#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <utility>

#include "ServerLogging.h"

namespace {

TAstaClientContext* contextOf(TCustomWinSocket* client)
{
    return client ? client->Context().get() : nullptr;
}

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 4);
}

QString idleText(int timeoutMs)
{
    return QStringLiteral("The transaction was rolled back because it was idle for more than %1 s.")
        .arg(seconds(timeoutMs));
}

QString heldText(int timeoutMs)
{
    return QStringLiteral("The transaction was rolled back because it ran for more than %1 s "
                          "while another client waited for a table it held.")
        .arg(seconds(timeoutMs));
}

// A long transaction looks this often whether it keeps someone out, and counts a lock
// refused to another session within the last heldWindowMs: a client that gave up waiting
// (after the engine's lock retries, 1.5 s) and tries again still counts as waiting.
constexpr int holdCheckMs = 250;
constexpr int heldWindowMs = 3000;

// The module's timers belong to the thread that serves the client, while its statements
// may run on a statement thread: what they do to the timers is done on the serving thread.
template <typename F> void onModuleThread(TDataModule1* module, F&& f)
{
    if (QThread::currentThread() == module->thread())
        f();
    else
        QMetaObject::invokeMethod(module, std::forward<F>(f), Qt::QueuedConnection);
}

// On the serving thread, from the event loop (never inside one of the client's requests).
// While a statement of the client runs on a statement thread, the transaction is not idle
// and is left alone: the hold check looks again later.
void expire(TCustomWinSocket* client, TDataModule1* module, const QString& text)
{
    if (TAstaServerSocket::ServedAside(client))
        return;
    const std::shared_ptr<TDataModule1> own = ClientTransaction::module(client);
    if (own.get() != module || !own->AstaDB->InTransaction())
        return;
    try {
        own->AstaDB->Rollback();
    } catch (const std::exception& e) {
        qCWarning(lcClientTransaction) << "rolling back a transaction past its limit failed:" << e.what();
    }
    TAstaClientContext& context = *client->Context();
    const std::shared_ptr<ClientTransaction::Limits> limits = context.limits;
    context.rolledBack = text;
    context.transaction.reset();
    const QString line = QStringLiteral("%1 (%2): %3").arg(client->RemoteAddress(), client->UserName(), text);
    qCWarning(lcClientTransaction).noquote() << line;
    if (limits->report)
        limits->report(line);
}

// From holdTimeout on, the transaction is looked at every holdCheckMs.
void watchHold(TCustomWinSocket* client, TDataModule1* module, int timeout)
{
    if (timeout <= 0)
        return;
    auto* timer = new QTimer(module);
    QObject::connect(timer, &QTimer::timeout, module, [client, module, timer, timeout] {
        timer->setInterval(holdCheckMs);
        if (module->AstaDB->InTransaction() && module->AstaDB->Session().holdsBackOthers(heldWindowMs))
            QTimer::singleShot(
                0, module, [client, module, timeout] { expire(client, module, heldText(timeout)); });
    });
    timer->start(timeout);
}

} // namespace

std::shared_ptr<TDataModule1> ClientTransaction::module(TCustomWinSocket* client)
{
    const TAstaClientContext* context = contextOf(client);
    return context ? context->transaction : nullptr;
}

std::shared_ptr<TDataModule1> ClientTransaction::create(TCustomWinSocket* client, const QString& folder)
{
    TAstaClientContext* context = contextOf(client);
    if (!context || !context->limits)
        throw EDatabaseError(QStringLiteral("A transaction needs a client connection."));
    const std::shared_ptr<Limits> limits = context->limits;
    const int open = ++limits->open;
    if (limits->maxOpen > 0 && open > limits->maxOpen) {
        --limits->open;
        throw EDatabaseError(
            QStringLiteral("Too many transactions are open (%1): try again later.").arg(limits->maxOpen));
    }
    std::shared_ptr<TDataModule1> own;
    try {
        // Freed on its own thread (its timers run there), also when a statement thread lets
        // go of it last.
        own = std::shared_ptr<TDataModule1>(new TDataModule1(), [limits](TDataModule1* m) {
            if (QThread::currentThread() == m->thread())
                delete m;
            else
                m->deleteLater();
            --limits->open;
        });
    } catch (...) {
        --limits->open;
        throw;
    }
    own->AstaDB->setDirectory(folder);
    own->AstaDB->Open();
    // The idle time-out ends the transaction from the event loop of this thread, through a
    // queued call so that the module may go while the timer's signal is delivered.
    own->IdleTimer.setSingleShot(true);
    TDataModule1* raw = own.get();
    const int idleTimeout = limits->idleTimeout;
    QObject::connect(&own->IdleTimer, &QTimer::timeout, raw, [client, raw, idleTimeout] {
        QTimer::singleShot(
            0, raw, [client, raw, idleTimeout] { expire(client, raw, idleText(idleTimeout)); });
    });
    watchHold(client, raw, limits->holdTimeout);
    context->transaction = own;
    context->rolledBack.clear();
    return own;
}

std::shared_ptr<TDataModule1> ClientTransaction::moveBegun(TCustomWinSocket* client, TDatabase& database)
{
    if (!client || !database.InTransaction() || module(client))
        return nullptr;
    database.Rollback();
    return create(client, database.Directory());
}

QString ClientTransaction::resume(TCustomWinSocket* client)
{
    TAstaClientContext* context = contextOf(client);
    if (!context)
        return QString();
    if (!context->rolledBack.isEmpty())
        return std::exchange(context->rolledBack, QString());
    if (TDataModule1* own = context->transaction.get())
        onModuleThread(own, [own] { own->IdleTimer.stop(); });
    return QString();
}

void ClientTransaction::settle(TCustomWinSocket* client, TDatabase* database)
{
    const std::shared_ptr<TDataModule1> own = module(client);
    if (database && (!own || database != own->AstaDB.get()) && database->InTransaction()) {
        qCWarning(lcClientTransaction) << "a shared database was left in a transaction: rolled back";
        try {
            database->Rollback();
        } catch (const std::exception& e) {
            qCWarning(lcClientTransaction) << "rolling back failed:" << e.what();
        }
    }
    if (!own)
        return;
    TAstaClientContext& context = *client->Context();
    if (!own->AstaDB->InTransaction())
        context.transaction.reset();
    else if (const int idle = context.limits->idleTimeout; idle > 0)
        onModuleThread(own.get(), [module = own.get(), idle] { module->IdleTimer.start(idle); });
}
