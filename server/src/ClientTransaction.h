#pragma once
// A client's transaction runs in a session data module of its own, kept with the client's
// connection for as long as the transaction runs. So no other client's statement ever runs
// inside it (another client's write waits for the engine's lock retries and then gets the
// engine's lock error), one client's rollback never undoes another's rows, and when the
// client goes away the server socket releases the module, which rolls the transaction back.
//
// A transaction left idle (no request of its client) for longer than the idle time-out is
// rolled back, so that it cannot hold the tables it wrote for ever: the client's next
// request gets an error reply that says so. A transaction kept busy is rolled back the same
// way once it has run for the transaction time-out and keeps another client (or the server's
// own work) out of a table it holds; one that holds nobody back runs on. At most a bounded
// number of client transactions run at once; beginning one more fails with an error.
//
// All of these run on the thread that serves the client's database requests, or on a
// statement thread that runs one of the transaction's statements for it (so that a long one
// does not hold that thread); the transaction's timers stay on the serving thread.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TCustomWinSocket;
class TDatabase;
class TDataModule1;

class ClientTransaction {
public:
    // A transaction idle for this many milliseconds is rolled back (0: never); at most
    // maxOpen transactions run at once (0: any number); a transaction that has run for
    // holdTimeout milliseconds is rolled back as soon as it keeps another session
    // out of a table (0: never). report gets a line for the log of client errors when a
    // transaction is rolled back by one of these limits (on the serving thread).
    // One OfficeRequests holds them for all its clients, each of which carries them in its
    // context (ClientContext.h); open counts their transactions that run now.
    struct Limits {
        int idleTimeout = 30000;
        int maxOpen = 256;
        int holdTimeout = 50000;
        std::function<void(const QString&)> report;
        std::atomic<int> open { 0 };
    };

    // The module of the client's running transaction; null when it has none.
    static std::shared_ptr<TDataModule1> module(TCustomWinSocket* client);
    // A new module for a transaction the client begins, connected to that database folder.
    // Raises EDatabaseError when maxOpen transactions run already, or when the client has
    // no context.
    static std::shared_ptr<TDataModule1> create(TCustomWinSocket* client, const QString& folder);
    // After a client's statement on database: when the statement began a transaction on a
    // module that serves other clients as well (a plain BEGIN or SAVEPOINT), it is rolled
    // back there at once (it has written nothing yet) and the client gets a module of its
    // own, returned so that the statement runs again in it. Null otherwise.
    static std::shared_ptr<TDataModule1> moveBegun(TCustomWinSocket* client, TDatabase& database);
    // Before each database request of the client: its transaction is not idle while the
    // request runs. The text of the error reply when its transaction was rolled back for
    // being idle, or for holding others back too long, since its last request (once; empty
    // otherwise).
    static QString resume(TCustomWinSocket* client);
    // After each request: a database that is not the client's own keeps no transaction, and
    // the client's own module goes once its transaction has ended (committed, rolled back,
    // or undone by the engine after a failure); while it runs, its idle time starts.
    static void settle(TCustomWinSocket* client, TDatabase* database = nullptr);
};
