#pragma once
// The table file's layout (internal): an SQLite database holding the table itself and the
// engine's catalogue tables kestrova_meta (key/value: table name, password check value),
// kestrova_fields (field types, sizes, required flags) and kestrova_indexes (index names,
// fields, options); PRAGMA user_version holds the layout version. Every index of the table
// is an SQLite index named "kx_" + the index name (the primary index: "kx_").
#include "db/TableDef.h"
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;

namespace db {

struct TableMeta {
    QString table;
    FieldDefs fields;
    IndexDefs indexes;
    QString passwordSalt;
    QString passwordHash;
    int version = 0;

    bool hasPassword() const { return !passwordHash.isEmpty(); }
    int fieldIndex(const QString& name) const;
};

namespace tablefile {

constexpr int currentVersion = 2;

QString quoteId(const QString& name);
QString sqliteIndexName(const IndexDef& index);
QString fieldSqlType(TFieldType type);

// Statements that create the table, its indexes and its catalogue in `schema`.
QStringList createStatements(const QString& schema, const QString& table, const TableDef& def);
// Only the table and its catalogue (indexes come later, e.g. after a bulk copy).
QStringList createTableStatements(const QString& schema, const QString& table, const TableDef& def,
    const QString& salt, const QString& hash);
QStringList createIndexStatements(const QString& schema, const QString& table, const IndexDefs& indexes);
void makePasswordCheck(const QString& password, QString* salt, QString* hash);
bool passwordMatches(const TableMeta& meta, const QStringList& passwords);

// Checks the file's first page without SQLite: magic, page size, truncation. Raises
// ErrTableNotFound, ErrHeaderCorrupt or ErrReadError.
void checkFileHeader(const QString& path, const QString& table);
// Rewrites the fixed fields of a damaged file header; true when something was written.
bool fixFileHeader(const QString& path);

// Reads the catalogue of an attached table file (raises ErrHeaderCorrupt when it is
// missing or unreadable).
TableMeta readMeta(sqlite3* db, const QString& schema, const QString& table);
// The actual indexes must be those of the catalogue, on fields of the table.
void checkIndexes(sqlite3* db, const QString& schema, const TableMeta& meta);
// Runs integrity_check (or quick_check); 0 when fine, else the damage code, with the
// first problem in *message.
int integrityCode(sqlite3* db, const QString& schema, bool quick, QString* message);

// Internal SQL helpers: raise the mapped engine error on failure.
void exec(sqlite3* db, const QString& sql);
QList<QVariantList> query(sqlite3* db, const QString& sql, const QVariantList& params = {});
QVariant columnValue(void* stmt, int column);
void bindValue(void* stmt, int index, const QVariant& value);

} // namespace tablefile
} // namespace db
