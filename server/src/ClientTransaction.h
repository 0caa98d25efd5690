#pragma once
// A client's transaction runs in a session data module of its own, kept with the client's
// connection for as long as the transaction runs. So no other client's statement ever runs
// inside it (another client's write waits for the engine's lock retries and then gets the
// engine's lock error), one client's rollback never undoes another's rows, and when the
// client goes away the server socket releases the module, which rolls the transaction back.
//
// All of these run on the thread that serves the client's database requests.
#include <QString>
#include <memory>

class TCustomWinSocket;
class TDatabase;
class TDataModule1;

class ClientTransaction {
public:
    // The module of the client's running transaction; null when it has none.
    static std::shared_ptr<TDataModule1> module(TCustomWinSocket* client);
    // A new module for a transaction the client begins, connected to that database folder.
    static std::shared_ptr<TDataModule1> create(TCustomWinSocket* client, const QString& folder);
    // After a client's statement on database: when the statement began a transaction on a
    // module that serves other clients as well (a plain BEGIN or SAVEPOINT), it is rolled
    // back there at once (it has written nothing yet) and the client gets a module of its
    // own, returned so that the statement runs again in it. Null otherwise.
    static std::shared_ptr<TDataModule1> moveBegun(TCustomWinSocket* client, TDatabase& database);
    // After each request: a database that is not the client's own keeps no transaction, and
    // the client's own module goes once its transaction has ended (committed, rolled back,
    // or undone by the engine after a failure).
    static void settle(TCustomWinSocket* client, TDatabase* database = nullptr);
};
