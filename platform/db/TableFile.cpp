/*
 * Keeps each table as its own SQLite database file, attached to a session under a schema name.
 * createStatements builds the SQL that makes the table, its named constraints, its autoincrement
 * triggers, meta tables holding its name, password check and field and index definitions, and its
 * indexes. When a table is opened, checkFileHeader inspects the raw header of the file, readMeta
 * reads the definitions back, and checkIndexes compares them with the indexes SQLite actually
 * holds. integrityCode maps SQLite's integrity checks onto engine codes. query, exec, bindValue
 * and columnValue move values between QVariant and SQLite and raise engine errors through
 * raiseSqlite.
 */
#include "db/TableFile.h"
#include "db/EngineErrors.h"
#include "db/SqliteError.h"
#include "db/Values.h"
#include "errors/Exceptions.h"
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstddef>
#include <sqlite3.h>
#include <vector>

namespace db {

int TableMeta::fieldIndex(const QString& name) const
{
    // Linear and case-insensitive; the first match wins and -1 means no such field.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace tablefile {

namespace {
// An SQL text literal with inner quotes doubled, e.g. O'Neil gives 'O''Neil'.
QString literal(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The options are stored as ';'-joined words that readMeta reads back, e.g. a primary unique index
// gives "primary;unique" and an index with no options an empty text.
QString indexOptions(const IndexDef& index)
{
    QStringList o;
    if (index.primary)
        o << QStringLiteral("primary");
    if (index.unique)
        o << QStringLiteral("unique");
    if (index.descending)
        o << QStringLiteral("descending");
    if (index.caseInsensitive)
        o << QStringLiteral("nocase");
    return o.join(QLatin1Char(';'));
}

// Big-endian read of four bytes starting at at; the caller keeps at + 3 inside the 100-byte
// header.
quint32 be32(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16)
        | (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

void putBe32(QByteArray& b, int at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// sizeof magic counts the terminating NUL, so the header is compared and written over the text
// plus that zero byte.
const char magic[] = "SQLite format 3";

int pageSizeOf(const QByteArray& header)
{
    // Two bytes at offset 16, big-endian; the value 1 stands for 65536, which two bytes cannot
    // hold.
    const int raw = (quint8(header[16]) << 8) | quint8(header[17]);
    const int size = raw == 1 ? 65536 : raw;
    // (size & (size - 1)) is zero only for powers of two: 4096 & 4095 is 0, 3000 & 2999 is not;
    // any other size gives 0.
    if (size < 512 || size > 65536 || (size & (size - 1)) != 0)
        return 0;
    return size;
}
}

// Double-quoted identifier with inner quotes doubled, e.g. a"b gives "a""b".
QString quoteId(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString sqliteIndexName(const IndexDef& index)
{
    // The prefix separates the engine's indexes from others; checkIndexes lists only names
    // starting with kx_.
    return QStringLiteral("kx_") + index.name;
}

QString fieldSqlType(TFieldType type)
{
    // Date, time, memo and every other type not listed are stored as TEXT.
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftAutoInc:
    case ftLargeint:
        return QStringLiteral("INTEGER");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return QStringLiteral("REAL");
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

void makePasswordCheck(const QString& password, QString* salt, QString* hash)
{
    // An empty password stores an empty salt and hash.
    if (password.isEmpty()) {
        salt->clear();
        hash->clear();
        return;
    }
    // 16 random bytes from the system generator give a 32-character hex salt; the hash is SHA-256
    // over the salt's hex text followed by the password's UTF-8, hex-encoded.
    QByteArray s(16, Qt::Uninitialized);
    for (char& c : s)
        c = char(QRandomGenerator::system()->bounded(256));
    *salt = QString::fromLatin1(s.toHex());
    *hash = QString::fromLatin1(
        QCryptographicHash::hash(salt->toLatin1() + password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool passwordMatches(const TableMeta& meta, const QStringList& passwords)
{
    // Each given password is hashed with the table's stored salt; any match is enough.
    if (!meta.hasPassword())
        return true;
    for (const QString& p : passwords) {
        const QString h = QString::fromLatin1(
            QCryptographicHash::hash(meta.passwordSalt.toLatin1() + p.toUtf8(), QCryptographicHash::Sha256)
                .toHex());
        if (h == meta.passwordHash)
            return true;
    }
    return false;
}

QStringList createTableStatements(const QString& schema, const QString& table, const TableDef& def,
    const QString& salt, const QString& hash)
{
    const QString s = quoteId(schema);
    const QString t = quoteId(table);
    QStringList columns;
    QStringList out;
    // Each constraint's name is "kind:field", which SqliteError parses back to pick the error. A
    // sized field Name of size 30 gives "Name" TEXT CONSTRAINT "size:Name" CHECK (length("Name")
    // <= 30).
    for (const FieldDef& f : def.fields) {
        const QString q = quoteId(f.name);
        QString col = q + QLatin1Char(' ') + fieldSqlType(f.type);
        if (f.required)
            col += QStringLiteral(" NOT NULL");
        if (isSizedType(f.type) && f.size > 0)
            col += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)")
                       .arg(quoteId(QStringLiteral("size:") + f.name), q)
                       .arg(f.size);
        if (f.type == ftWord)
            col += QStringLiteral(" CONSTRAINT %1 CHECK (%2 BETWEEN 0 AND 65535)")
                       .arg(quoteId(QStringLiteral("range:") + f.name), q);
        if (f.type == ftSmallint)
            col += QStringLiteral(" CONSTRAINT %1 CHECK (%2 BETWEEN -32768 AND 32767)")
                       .arg(quoteId(QStringLiteral("range:") + f.name), q);
        // NULL passes; any other value must be accepted by date() or datetime() and start with
        // four digits and '-', so numbers that those functions also accept are refused.
        if (f.type == ftDate || f.type == ftDateTime)
            col += QStringLiteral(" CONSTRAINT %1 CHECK (%2 IS NULL OR (%3(%2) IS NOT NULL AND %2 GLOB "
                                  "'[0-9][0-9][0-9][0-9]-*'))")
                       .arg(quoteId(QStringLiteral("value:") + f.name), q,
                           f.type == ftDate ? QStringLiteral("date") : QStringLiteral("datetime"));
        if (f.type == ftTime)
            col += QStringLiteral(" CONSTRAINT %1 CHECK (%2 IS NULL OR (time(%2) IS NOT NULL AND %2 GLOB "
                                  "'[0-9][0-9]:*'))")
                       .arg(quoteId(QStringLiteral("value:") + f.name), q);
        columns << col;
    }
    out << QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(s, t, columns.join(QStringLiteral(", ")));
    // After an insert that left the autoincrement field NULL, the trigger sets it to the table's
    // maximum plus 1; with values 1, 2 and 5 present the new row gets 6, and an empty table gives
    // 1.
    for (const FieldDef& f : def.fields) {
        if (f.type != ftAutoInc)
            continue;
        const QString q = quoteId(f.name);
        out << QStringLiteral("CREATE TRIGGER %1.%2 AFTER INSERT ON %3 WHEN NEW.%4 IS NULL BEGIN "
                              "UPDATE %3 SET %4 = (SELECT coalesce(max(%4), 0) + 1 FROM %3) "
                              "WHERE rowid = NEW.rowid; END")
                   .arg(s, quoteId(QStringLiteral("kestrova_autoinc_") + f.name), t, q);
    }
    // The meta tables live in the same schema as the table, so they stay in its file.
    out << QStringLiteral("CREATE TABLE %1.kestrova_meta (key TEXT PRIMARY KEY, value TEXT)").arg(s);
    out << QStringLiteral(
        "CREATE TABLE %1.kestrova_fields (position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "type TEXT NOT NULL, size INTEGER NOT NULL, required INTEGER NOT NULL)")
               .arg(s);
    out << QStringLiteral(
        "CREATE TABLE %1.kestrova_indexes (position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "fields TEXT NOT NULL, options TEXT NOT NULL)")
               .arg(s);
    // Salt and hash are stored even when empty.
    out << QStringLiteral("INSERT INTO %1.kestrova_meta VALUES ('table', %2), ('password_salt', %3), "
                          "('password_hash', %4)")
               .arg(s, literal(table), literal(salt), literal(hash));
    for (int i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        // A field's position is its index in def.fields, so readMeta's ORDER BY position gives
        // back the defined order.
        out << QStringLiteral("INSERT INTO %1.kestrova_fields VALUES (%2, %3, %4, %5, %6)")
                   .arg(s)
                   .arg(i)
                   .arg(literal(f.name), literal(fieldTypeName(f.type)))
                   .arg(f.size)
                   .arg(f.required ? 1 : 0);
    }
    for (int i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& x = def.indexes[i];
        out << QStringLiteral("INSERT INTO %1.kestrova_indexes VALUES (%2, %3, %4, %5)")
                   .arg(s)
                   .arg(i)
                   .arg(literal(x.name), literal(x.fields), literal(indexOptions(x)));
    }
    // user_version records the format version; readMeta reads it back as meta.version.
    out << QStringLiteral("PRAGMA %1.user_version = %2").arg(s).arg(currentVersion);
    return out;
}

QStringList createIndexStatements(const QString& schema, const QString& table, const IndexDefs& indexes)
{
    QStringList out;
    for (const IndexDef& x : indexes) {
        QStringList cols;
        // Index fields are ';'-separated, trimmed, with empty parts skipped; the index's NOCASE
        // and DESC options apply to every column.
        for (const QString& f : x.fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString c = quoteId(f.trimmed());
            if (x.caseInsensitive)
                c += QStringLiteral(" COLLATE NOCASE");
            if (x.descending)
                c += QStringLiteral(" DESC");
            cols << c;
        }
        // A primary index is made as a UNIQUE index; the table itself gets no SQL primary key.
        out << QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
                   .arg(x.primary || x.unique ? QStringLiteral("UNIQUE ") : QString(), quoteId(schema),
                       quoteId(sqliteIndexName(x)), quoteId(table), cols.join(QStringLiteral(", ")));
    }
    return out;
}

QStringList createStatements(const QString& schema, const QString& table, const TableDef& def)
{
    // Every table creation gets a fresh salt.
    QString salt, hash;
    makePasswordCheck(def.password, &salt, &hash);
    return createTableStatements(schema, table, def, salt, hash)
        + createIndexStatements(schema, table, def.indexes);
}

namespace {
// The first 100 bytes and the size of a table file, read through SQLite's own file layer.
// Closing any descriptor of a file drops every POSIX lock the process holds on it, those of
// sessions in the middle of a statement included, and another process could then write
// under them; SQLite's layer keeps its descriptor open until the file's locks are gone. An
// empty header: the file could not be opened (errno says why).
QByteArray readHeader(const QString& path, qint64& size)
{
    // A null name finds the default VFS.
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return {};
    QByteArray name = QFile::encodeName(path);
    name.append('\0'); // SQLite's file names end in two NULs (no URI parameters follow)
    // The file object takes szOsFile bytes; rounding up in max_align_t units aligns it for any
    // type, e.g. 120 bytes with a 16-byte max_align_t gives 8 units, 128 bytes.
    std::vector<std::max_align_t> memory(size_t(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
    auto* file = reinterpret_cast<sqlite3_file*>(memory.data());
    int flags = 0;
    if (vfs->xOpen(vfs, name.constData(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags)
        != SQLITE_OK) {
        // errno is saved before xClose can change it; a zero errno becomes EIO, so the caller's
        // message always names a cause.
        const int error = errno;
        // A failed xOpen may still have set pMethods, and the file must then be closed.
        if (file->pMethods)
            file->pMethods->xClose(file);
        errno = error ? error : EIO;
        return {};
    }
    QByteArray header(100, '\0');
    const int rc = file->pMethods->xRead(file, header.data(), int(header.size()), 0);
    sqlite3_int64 bytes = 0;
    // An unknown size counts as 0.
    if (file->pMethods->xFileSize(file, &bytes) != SQLITE_OK)
        bytes = 0;
    file->pMethods->xClose(file);
    size = bytes;
    if (rc != SQLITE_OK) // a short read fills with zeros: the magic check refuses it
        header.fill('\0');
    return header;
}
} // namespace

void checkFileHeader(const QString& path, const QString& table)
{
    // A missing file is reported as a missing table, before any read.
    if (!QFileInfo::exists(path))
        raiseEngineError(ErrTableNotFound, QStringLiteral("Table '%1' does not exist").arg(table));
    qint64 size = 0;
    const QByteArray header = readHeader(path, size);
    if (header.isEmpty())
        raiseEngineError(ErrReadError,
            QStringLiteral("Cannot read the file of table '%1' (%2)").arg(table, qt_error_string(errno)));
    // The comparison includes the magic's NUL, so a longer text at the start fails.
    if (!header.startsWith(QByteArray(magic, sizeof magic)))
        raiseEngineError(
            ErrHeaderCorrupt, QStringLiteral("Header information of table '%1' is corrupt").arg(table));
    const int pageSize = pageSizeOf(header);
    // Besides a valid page size, the bytes at 21, 22 and 23 must be exactly 64, 32 and 32;
    // anything else is a corrupt header.
    if (!pageSize || quint8(header[21]) != 64 || quint8(header[22]) != 32 || quint8(header[23]) != 32)
        raiseEngineError(
            ErrHeaderCorrupt, QStringLiteral("Header information of table '%1' is corrupt").arg(table));
    // A hot journal restores the file on first use: sizes are not final until then.
    if (QFileInfo(path + QLatin1String("-journal")).size() > 0)
        return;
    // The page count at offset 28 is used only when nonzero and when the four bytes at 24 and at
    // 92 agree. At 4096 bytes a page and 10 pages, a 36864-byte file raises, and a 40962-byte file
    // fails the multiple test.
    const quint32 pages = be32(header, 28);
    const bool pagesValid = be32(header, 24) == be32(header, 92) && pages > 0;
    if (size % pageSize != 0 || (pagesValid && size < qint64(pages) * pageSize))
        raiseEngineError(
            ErrReadError, QStringLiteral("Error reading table '%1': the file is truncated").arg(table));
}

bool fixFileHeader(const QString& path)
{
    // Repairs the header in place: the magic, the page size (4096 when invalid) and the fixed
    // bytes 18 to 23 are rewritten. It returns true only when the header was changed; an
    // unreadable or too-short file gives false.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray header = file.read(100);
    if (header.size() < 100)
        return false;
    const QByteArray before = header;
    header.replace(0, int(sizeof magic), QByteArray(magic, sizeof magic));
    int pageSize = pageSizeOf(header);
    if (!pageSize) {
        pageSize = 4096;
        // 0x10 followed by 0 reads big-endian as 4096.
        header[16] = char(0x10);
        header[17] = 0;
    }
    header[18] = 1;
    header[19] = 1;
    header[20] = 0;
    header[21] = 64;
    header[22] = 32;
    header[23] = 32;
    const qint64 size = file.size();
    const qint64 pages = size / pageSize;
    bool changed = header != before;
    // A partial last page, or a count larger than the file holds, cuts the file to whole pages and
    // sets the count. Bytes 92 are copied from 24 so that checkFileHeader uses the new count; e.g.
    // 10000 bytes at 4096 gives 2 pages and an 8192-byte file.
    if (size % pageSize != 0 || qint64(be32(header, 28)) > pages) {
        // Truncated: make the header agree with what is there.
        putBe32(header, 28, quint32(pages));
        putBe32(header, 92, be32(header, 24));
        changed = true;
        file.resize(pages * pageSize);
    }
    if (changed) {
        file.seek(0);
        file.write(header);
    }
    return changed;
}

QVariant columnValue(void* stmtPtr, int column)
{
    auto* stmt = static_cast<sqlite3_stmt*>(stmtPtr);
    // INTEGER gives qint64, FLOAT double, TEXT QString, BLOB QByteArray and NULL a null QVariant.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
    }
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return {};
    }
}

void bindValue(void* stmtPtr, int index, const QVariant& value)
{
    auto* stmt = static_cast<sqlite3_stmt*>(stmtPtr);
    int rc = SQLITE_OK;
    // A value is bound in its stored form: an integer, a real, a blob or a text (date-times
    // as the engine's text).
    const QVariant stored = (value.isNull() || !value.isValid()) ? QVariant() : toStorage(value, ftUnknown);
    switch (stored.metaType().id()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(stmt, index);
        break;
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(stmt, index, stored.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(stmt, index, stored.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = stored.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since b, like t below, dies at the end of
        // its block.
        rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    // Any other stored type, date-time texts included, binds as UTF-8 text.
    default: {
        const QByteArray t = stored.toString().toUtf8();
        rc = sqlite3_bind_text64(
            stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK)
        raiseSqlite(sqlite3_db_handle(stmt), rc, QStringLiteral("Binding parameter %1").arg(index));
}

QList<QVariantList> query(sqlite3* db, const QString& sql, const QVariantList& params)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // sqlite3_prepare_v2 compiles only the first statement of the text; its tail is not asked for.
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(db, rc);
    QList<QVariantList> rows;
    // Any throw finalises the handle before it is rethrown unchanged, so it does not outlive the
    // call.
    try {
        for (int i = 0; i < params.size(); ++i)
            bindValue(stmt, i + 1, params[i]);
        const int n = sqlite3_column_count(stmt);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(n);
            for (int c = 0; c < n; ++c)
                row << columnValue(stmt, c);
            rows << row;
        }
        // A step ending in anything but SQLITE_DONE raises the connection's error.
        if (rc != SQLITE_DONE)
            raiseSqlite(db, rc);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    sqlite3_finalize(stmt);
    return rows;
}

void exec(sqlite3* db, const QString& sql)
{
    // Runs the statement for its effect and discards any rows.
    query(db, sql);
}

TableMeta readMeta(sqlite3* db, const QString& schema, const QString& table)
{
    TableMeta meta;
    const QString s = quoteId(schema);
    // Lock, read and write errors pass unchanged; any other failure, such as a missing meta table,
    // is reported as a corrupt header carrying the first error's message.
    try {
        for (const QVariantList& row :
            query(db, QStringLiteral("SELECT key, value FROM %1.kestrova_meta").arg(s))) {
            const QString key = row[0].toString();
            if (key == QLatin1String("table"))
                meta.table = row[1].toString();
            else if (key == QLatin1String("password_salt"))
                meta.passwordSalt = row[1].toString();
            else if (key == QLatin1String("password_hash"))
                meta.passwordHash = row[1].toString();
        }
        for (const QVariantList& row : query(db,
                 QStringLiteral("SELECT name, type, size, required FROM %1.kestrova_fields ORDER BY position")
                     .arg(s))) {
            FieldDef f;
            f.name = row[0].toString();
            f.type = fieldTypeFromName(row[1].toString());
            f.size = row[2].toInt();
            f.required = row[3].toInt() != 0;
            meta.fields << f;
        }
        for (const QVariantList& row : query(db,
                 QStringLiteral("SELECT name, fields, options FROM %1.kestrova_indexes ORDER BY position")
                     .arg(s))) {
            IndexDef x;
            x.name = row[0].toString();
            x.fields = row[1].toString();
            // Options are found by word in any order; unknown words are ignored.
            const QStringList o = row[2].toString().split(QLatin1Char(';'));
            x.primary = o.contains(QLatin1String("primary"));
            x.unique = o.contains(QLatin1String("unique"));
            x.descending = o.contains(QLatin1String("descending"));
            x.caseInsensitive = o.contains(QLatin1String("nocase"));
            meta.indexes << x;
        }
        // Without a row, value(0).value(0) is an invalid QVariant, which gives 0.
        meta.version = query(db, QStringLiteral("PRAGMA %1.user_version").arg(s)).value(0).value(0).toInt();
    } catch (const EDBISAMEngineError& e) {
        if (e.errorCode() == ErrLocked || e.errorCode() == ErrReadError || e.errorCode() == ErrWriteError)
            throw;
        raiseEngineError(ErrHeaderCorrupt,
            QStringLiteral("Header information of table '%1' is corrupt (%2)").arg(table, e.message()));
    }
    // A table needs its stored name and at least one field; otherwise the header counts as
    // corrupt.
    if (meta.table.isEmpty() || meta.fields.isEmpty())
        raiseEngineError(
            ErrHeaderCorrupt, QStringLiteral("Header information of table '%1' is corrupt").arg(table));
    return meta;
}

void checkIndexes(sqlite3* db, const QString& schema, const TableMeta& meta)
{
    const QString s = quoteId(schema);
    QStringList actual;
    // In LIKE '_' matches any one character; the ESCAPE makes it literal, so only names starting
    // with "kx_" are listed.
    for (const QVariantList& row : query(db,
             QStringLiteral(
                 "SELECT name FROM %1.sqlite_master WHERE type = 'index' AND name LIKE 'kx\\_%' ESCAPE '\\'")
                 .arg(s)))
        actual << row[0].toString();
    for (const IndexDef& x : meta.indexes) {
        const QStringList fields = x.fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& f : fields) {
            // Every index field must name one of the table's fields.
            if (meta.fieldIndex(f.trimmed()) < 0)
                raiseEngineError(ErrIndexFieldInvalid,
                    QStringLiteral("Invalid field number in index '%1' of table '%2'")
                        .arg(x.name, meta.table));
        }
        const QString name = sqliteIndexName(x);
        // removeOne takes each found name out, so whatever is left afterwards is an index that no
        // definition claims.
        if (!actual.removeOne(name))
            raiseEngineError(ErrIndexCorrupt,
                QStringLiteral("Index page buffers of table '%1' are corrupt (index '%2' is missing)")
                    .arg(meta.table, x.name));
        QStringList cols;
        // Column 2 of index_info is the column name; the index's columns must match the
        // definition's fields in order, case-insensitively, e.g. fields "Name; City" want
        // "Name;City".
        for (const QVariantList& row :
            query(db, QStringLiteral("PRAGMA %1.index_info(%2)").arg(s, quoteId(name))))
            cols << row.value(2).toString();
        QStringList want;
        for (const QString& f : fields)
            want << f.trimmed();
        if (cols.join(QLatin1Char(';')).compare(want.join(QLatin1Char(';')), Qt::CaseInsensitive) != 0)
            raiseEngineError(ErrIndexCorrupt,
                QStringLiteral("Index page buffers of table '%1' are corrupt (index '%2' does not match)")
                    .arg(meta.table, x.name));
    }
    // Only the first unclaimed index is named.
    if (!actual.isEmpty())
        raiseEngineError(ErrIndexCorrupt,
            QStringLiteral("Index page buffers of table '%1' are corrupt (unknown index '%2')")
                .arg(meta.table, actual.first()));
}

int integrityCode(sqlite3* db, const QString& schema, bool quick, QString* message)
{
    const QString s = quoteId(schema);
    QList<QVariantList> rows;
    try {
        // Reports at most 20 problems; a single "ok" row means the file is sound.
        rows = query(db,
            QStringLiteral("PRAGMA %1.%2(20)")
                .arg(s, quick ? QStringLiteral("quick_check") : QStringLiteral("integrity_check")));
    } catch (const EDBISAMEngineError& e) {
        if (message)
            *message = e.message();
        if (e.errorCode() == ErrLocked)
            throw;
        // A lock is rethrown; an SQL error from the check itself counts as corrupt records, and
        // other codes pass on.
        return e.errorCode() == ErrSql ? ErrRecordsCorrupt : e.errorCode();
    }
    if (rows.size() == 1 && rows[0].value(0).toString() == QLatin1String("ok"))
        return 0;
    const QString first = rows.value(0).value(0).toString();
    if (message)
        *message = first;
    // Only the first reported problem decides: a mention of an index gives a corrupt index, a
    // mention of overflow corrupt blob blocks.
    if (first.contains(QLatin1String("index"), Qt::CaseInsensitive))
        return ErrIndexCorrupt;
    if (first.contains(QLatin1String("overflow"), Qt::CaseInsensitive))
        return ErrBlobBlocksCorrupt;
    // "Tree N page" names a b-tree by its root page, which sqlite_master maps to a table or an
    // index; e.g. "Tree 5 page ..." where an index has root page 5 gives a corrupt index.
    static const QRegularExpression tree(QStringLiteral("Tree (\\d+) page"));
    const auto m = tree.match(first);
    if (m.hasMatch()) {
        const auto kinds
            = query(db, QStringLiteral("SELECT type FROM %1.sqlite_master WHERE rootpage = ?").arg(s),
                { m.captured(1).toLongLong() });
        if (kinds.value(0).value(0).toString() == QLatin1String("index"))
            return ErrIndexCorrupt;
    }
    // Everything else counts as corrupt records.
    return ErrRecordsCorrupt;
}

} // namespace tablefile
} // namespace db
