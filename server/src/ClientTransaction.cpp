#include "ClientTransaction.h"

#include "TDataModule1.h"
#include "errors/Exceptions.h"
#include "middleware/CustomWinSocket.h"

#include <QLoggingCategory>
#include <QTimer>
#include <atomic>

#include "ServerLogging.h"

namespace {

ClientTransaction::Limits g_limits;
std::atomic<int> g_open { 0 };

// What stays with a client whose transaction was rolled back by a limit, until its next
// request is told.
struct IdleRollback {
    QString text;
};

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

// On the serving thread, from the event loop (never inside one of the client's requests).
void expire(TCustomWinSocket* client, TDataModule1* module, const QString& text);

// From holdTimeout on, the transaction is looked at every holdCheckMs.
void watchHold(TCustomWinSocket* client, TDataModule1* module)
{
    const int timeout = g_limits.holdTimeout;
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

void expire(TCustomWinSocket* client, TDataModule1* module, const QString& text)
{
    const std::shared_ptr<TDataModule1> own = ClientTransaction::module(client);
    if (own.get() != module || !own->AstaDB->InTransaction())
        return;
    try {
        own->AstaDB->Rollback();
    } catch (const std::exception& e) {
        qCWarning(lcClientTransaction) << "rolling back a transaction past its limit failed:" << e.what();
    }
    client->ClientData() = IdleRollback { text };
    const QString line = QStringLiteral("%1 (%2): %3").arg(client->RemoteAddress(), client->UserName(), text);
    qCWarning(lcClientTransaction).noquote() << line;
    if (g_limits.report)
        g_limits.report(line);
}

} // namespace

void ClientTransaction::setLimits(Limits limits)
{
    g_limits = std::move(limits);
}

const ClientTransaction::Limits& ClientTransaction::limits()
{
    return g_limits;
}

int ClientTransaction::openCount()
{
    return g_open.load();
}

std::shared_ptr<TDataModule1> ClientTransaction::module(TCustomWinSocket* client)
{
    if (!client)
        return nullptr;
    if (auto* m = std::any_cast<std::shared_ptr<TDataModule1>>(&client->ClientData()))
        return *m;
    return nullptr;
}

std::shared_ptr<TDataModule1> ClientTransaction::create(TCustomWinSocket* client, const QString& folder)
{
    if (!client)
        throw EDatabaseError(QStringLiteral("A transaction needs a client connection."));
    const int open = ++g_open;
    if (g_limits.maxOpen > 0 && open > g_limits.maxOpen) {
        --g_open;
        throw EDatabaseError(
            QStringLiteral("Too many transactions are open (%1): try again later.").arg(g_limits.maxOpen));
    }
    std::shared_ptr<TDataModule1> own;
    try {
        own = std::shared_ptr<TDataModule1>(new TDataModule1(), [](TDataModule1* m) {
            delete m;
            --g_open;
        });
    } catch (...) {
        --g_open;
        throw;
    }
    own->AstaDB->setDirectory(folder);
    own->AstaDB->Open();
    // The idle time-out ends the transaction from the event loop of this thread, through a
    // queued call so that the module may go while the timer's signal is delivered.
    own->IdleTimer.setSingleShot(true);
    TDataModule1* raw = own.get();
    QObject::connect(&own->IdleTimer, &QTimer::timeout, raw, [client, raw] {
        QTimer::singleShot(0, raw, [client, raw] { expire(client, raw, idleText(g_limits.idleTimeout)); });
    });
    watchHold(client, raw);
    client->ClientData() = own;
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
    if (!client)
        return QString();
    if (auto* rolledBack = std::any_cast<IdleRollback>(&client->ClientData())) {
        const QString text = rolledBack->text;
        client->ClientData().reset();
        return text;
    }
    if (const std::shared_ptr<TDataModule1> own = module(client))
        own->IdleTimer.stop();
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
    if (!own->AstaDB->InTransaction())
        client->ClientData().reset();
    else if (g_limits.idleTimeout > 0)
        own->IdleTimer.start(g_limits.idleTimeout);
}
