#pragma once
// The engine's error codes. Every failure of the engine is an EDBISAMEngineError
// (errors/Exceptions.h) carrying one of these codes; callers act on the codes (repair a
// damaged table, upgrade an old one, report a lock). docs/database-engine.md maps SQLite's
// own conditions onto them.
#include <QString>

namespace db {

enum EngineError : int {
    // Damage: OpenTableWithRepair repairs these.
    ErrBlobPremature = 8711, // end of BLOB data reached prematurely
    ErrHeaderCorrupt = 8961, // the file is no table file, or its header or catalogue is damaged
    ErrRecordsCorrupt = 8962, // the table's record pages are damaged
    ErrBlobBlocksCorrupt = 8963, // BLOB overflow pages are damaged
    ErrIndexCorrupt = 8965, // an index is damaged, missing, or no longer matches the records
    ErrReadError = 9217, // the file cannot be read (truncated, I/O error)
    ErrWriteError = 9218, // the file cannot be written (disk full, I/O error)
    ErrInvalidBlobOffset = 9998,
    ErrIndexFieldInvalid = 10023, // an index names a field the table does not have
    ErrInvalidBlobLength = 10029,
    // Table version: OpenTableWithRepair upgrades.
    ErrTableVersion = 12035, // the table's layout version is not the engine's current one

    // Access.
    ErrExclusiveAccess = 11013, // exclusive use refused: the table is open elsewhere, or no write access
    ErrTableNotFound = 11010, // no <Table>.DAT file in the database folder
    ErrFolderNotFound = 11011, // the database folder does not exist
    ErrTableExists = 11012, // create table: the file exists already
    ErrWrongPassword = 10497, // none of the session's passwords opens the table
    ErrLocked = 10258, // a lock could not be had within the session's retries
    ErrTooManyTables = 10259, // more tables in use at once than one session can attach

    // Transactions.
    ErrTransactionActive = 10253, // the database already has an active transaction
    ErrNoTransaction = 10254, // the database has no active transaction

    // Data.
    ErrRecordChanged = 8708, // the row was changed by another session since the edit began
    ErrKeyViolation = 9729, // a primary or unique index already holds the key
    ErrRequiredField = 9732, // a required field has no value
    ErrFieldTooLong = 9733, // a value is longer than its field's size
    ErrFieldRange = 9734, // a number outside its field's range (ftWord, ftSmallint)
    ErrFieldNotFound = 9735, // a field name the table does not have
    ErrInvalidValue = 9736, // a value that cannot be converted to its field's type
    ErrImport = 9737, // the text import failed (the message names the line); nothing was imported

    // SQL and everything else.
    ErrSql = 11949, // SQL text the engine does not accept (syntax, unknown column, ...)
    ErrEngine = 11000, // any other condition the engine reports
};

// True for the codes that report a damaged table file (those a repair mends).
constexpr bool isDamageCode(int code)
{
    switch (code) {
    case ErrBlobPremature:
    case ErrHeaderCorrupt:
    case ErrRecordsCorrupt:
    case ErrBlobBlocksCorrupt:
    case ErrIndexCorrupt:
    case ErrReadError:
    case ErrWriteError:
    case ErrInvalidBlobOffset:
    case ErrIndexFieldInvalid:
    case ErrInvalidBlobLength:
        return true;
    default:
        return false;
    }
}

// Throws EDBISAMEngineError(code, message).
[[noreturn]] void raiseEngineError(int code, const QString& message);

} // namespace db
