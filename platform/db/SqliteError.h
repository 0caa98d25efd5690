#pragma once
// Maps SQLite's result codes and messages onto the engine's error codes (internal).
#include <QString>

struct sqlite3;

namespace db {

// The engine error code for an SQLite result code (extended codes understood) and message.
int engineCodeFor(int sqliteCode, const QString& message);
// The engine's message for it: SQLite's own text, rephrased for constraint failures.
QString engineMessageFor(int sqliteCode, const QString& message);
// Throws the engine error for the connection's last error (or for rc with its message).
[[noreturn]] void raiseSqlite(sqlite3* db, int rc, const QString& context = QString());

} // namespace db
