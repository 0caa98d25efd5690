#include "ClientTransaction.h"

#include "TDataModule1.h"
#include "errors/Exceptions.h"
#include "middleware/CustomWinSocket.h"

#include <QLoggingCategory>

#include "ServerLogging.h"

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
    auto own = std::make_shared<TDataModule1>();
    own->AstaDB->setDirectory(folder);
    own->AstaDB->Open();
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
    if (own && !own->AstaDB->InTransaction())
        client->ClientData().reset();
}
