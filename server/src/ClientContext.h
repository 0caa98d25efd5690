#pragma once
// What the server keeps with each client connection (TCustomWinSocket::Context): the
// limits of the OfficeRequests that serves it, and its transaction. It is made at the
// client's connect, or at its first database request; the server socket frees it on the
// thread that serves the client's database requests when the connection ends, which rolls
// back a transaction left open.
#include "ClientTransaction.h"

#include <QString>
#include <memory>

class TDataModule1;

struct TAstaClientContext {
    // Shared by all the clients of one OfficeRequests.
    std::shared_ptr<ClientTransaction::Limits> limits;
    // The module of the client's running transaction; null when it has none.
    std::shared_ptr<TDataModule1> transaction;
    // Why its transaction was rolled back, until its next request is told; empty otherwise.
    QString rolledBack;
};
