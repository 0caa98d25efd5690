#pragma once
// Enumerations shared by the middleware's server and client side and by its wire format.
#include "fieldtypes/FieldTypes.h"
#include <QString>

namespace asta {

// Data types of parameters and result fields: the database layer's field types, so that
// the server converts with a cast; result fields travel by type name ("ftString"),
// parameters by value.
using fieldtypes::ftLastType;
using fieldtypes::TFieldType;
using enum fieldtypes::TFieldType;
using fieldtypes::fieldTypeFromName;
using fieldtypes::fieldTypeName;

// Parameter kinds.
enum TParamType : int { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// Kinds of metadata request. The server's handler tells mdFields and mdDBMSName apart and
// answers every other kind with the table list.
enum TAstaMetaData : int {
    mdNormalQuery = 0,
    mdTables = 1,
    mdIndexes = 2,
    mdFields = 3,
    mdViews = 4,
    mdStoredProcs = 5,
    mdForeignKeys = 6,
    mdSystemTables = 7,
    mdDBMSName = 8,
    mdPrimeKeys = 9,
};

// What a database request asks of the dataset that serves it.
// The transaction actions need the database itself rather than a query.
enum TThreadDbAction : int {
    ttSelect = 0,
    ttExecSQL = 1,
    ttMetaData = 2,
    ttBlobFetch = 3,
    ttAutoIncrement = 4,
    ttTransactionEnd = 5,
    ttTransactionStart = 6,
};

// Select options sent with a query (a bit set).
enum TAstaSelectSQLOption : unsigned { soNone = 0, soPackets = 0x1, soFieldProperties = 0x2 };
using TAstaSelectSQLOptions = unsigned;

// Threading models of the server socket.
enum TAstaSessionModel : int { smSingleSession, smPooledSessions, smPersistentSessions };

// Where a socket error arose.
enum TErrorEvent : int { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept };

} // namespace asta
