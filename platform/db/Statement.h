#pragma once
// A prepared SQL statement of a session. While it exists the tables it names stay
// attached and count as open in its session. When it is destroyed, the session keeps the
// prepared form for a while (a small cache by SQL text): preparing the same text again
// then costs nothing. Use it on the session's thread only, and
// destroy it before its session.
#include "db/FieldDef.h"
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3_stmt;

namespace db {

class Session;

// What a user of a statement derives once from its result columns (a query's column layout):
// kept with the prepared form in the session's statement cache, so that the next execution
// of the same text takes it instead of deriving it again. It goes with the prepared form
// when a table the statement reads is detached, replaced or re-read, and it no longer counts
// once SQLite has compiled the statement again for a changed table structure.
class StatementMemo {
public:
    virtual ~StatementMemo() = default;

private:
    friend class Statement;
    int m_compiled = -1; // the statement's compilation it was derived from
};

// The form of the values Statement::value gives.
enum class ValueForm {
    Dataset, // as datasets show them: date-times as a QDateTime in local time (null when
             // invalid there), texts as QString
    // For a caller that passes the values on to the wire: date-times as a QDateTime in UTC
    // holding the stored date and time as they are (never converted through the local time
    // zone), plain ASCII texts of text fields as fieldtypes::WireText (their bytes as stored).
    Wire,
};

class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    QString sql() const;
    // Parameters by position, from 0. A null QVariant binds NULL; QDateTime, QDate and
    // QTime bind as the engine's date-time text, bool as 0/1, QByteArray as a blob.
    int parameterCount() const;
    QString parameterName(int index) const; // ":name" without the colon; empty for "?"
    void bind(int index, const QVariant& value);
    void bindAll(const QVariantList& values);
    void clearBindings();

    // Runs one step: true when a row is available. Raises the mapped engine error.
    bool step();
    // Runs to the end; rows changed by the statement.
    int run();
    void reset(); // back to the start; bindings stay
    bool isReadOnly() const; // a statement that changes nothing (a select)

    // Result columns.
    int columnCount() const;
    QString columnName(int column) const;
    // The field behind a column: a table's own column gives that field's definition (type,
    // size, required); an expression gives a type taken from its declared type or, when
    // there is none, ftUnknown (see valueType).
    FieldDef columnField(int column) const;
    QString columnTable(int column) const; // the table a column comes from, or empty
    QString columnOrigin(int column) const; // the table's column name, or empty
    // The current row's value, converted for the column's field type: dates and times as
    // QDateTime, ftWord as quint16, ftBoolean as bool, text as QString, blobs as
    // QByteArray; NULL as a null QVariant.
    QVariant value(int column, ValueForm form = ValueForm::Dataset) const;
    // The field type of a column (as columnField gives it, without copying the field).
    TFieldType columnType(int column) const;
    // The SQLite storage class of the current value mapped to a field type (for expressions).
    TFieldType valueType(int column) const;
    qint64 int64Value(int column) const;
    QString textValue(int column) const;
    bool isNull(int column) const;

    int changes() const; // rows changed by the last run
    qint64 lastInsertRowId() const;
    sqlite3_stmt* handle() const { return m_stmt; }

    // The memo of the statement's current compilation, or null (see StatementMemo).
    std::shared_ptr<const StatementMemo> memo() const;
    void setMemo(std::shared_ptr<StatementMemo> memo) const;

private:
    friend class Session;
    friend class SessionPrivate;
    Statement(Session* session, sqlite3_stmt* stmt, QString sql, QStringList tables);
    // A select whose WHERE literals became parameters (SqlLiterals.h): sql is the rewritten
    // text, original the caller's; literals are bound now and after every clearBindings.
    Statement(Session* session, sqlite3_stmt* stmt, QString sql, QStringList tables, QString original,
        QList<QByteArray> literals);
    void ensureFields() const;
    void bindLiterals();
    int compilations() const; // times SQLite compiled the statement again (a changed table)

    Session* m_session;
    sqlite3_stmt* m_stmt;
    QString m_sql; // the text it was prepared from (the session's cache key)
    QStringList m_tables; // attached tables the statement uses (pinned while it lives)
    QString m_original; // the caller's text when m_sql is its rewritten form
    QList<QByteArray> m_literals; // the values of the rewritten literals: parameters 1..n
    mutable QList<FieldDef> m_fields;
    mutable bool m_fieldsKnown = false;
    mutable int m_fieldsCompiled = 0; // the compilation m_fields were read from
    mutable std::shared_ptr<const StatementMemo> m_memo;
    int m_changes = 0;
};

} // namespace db
