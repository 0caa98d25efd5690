#pragma once
// Writes a dataset's rows to one table by rowid (internal), and reads rows back.
#include "db/FieldDef.h"
#include <QStringList>
#include <QVariant>

namespace db {
class Session;
}

class TableWriter {
public:
    // columns: the table column of each dataset field (empty: not a table column).
    TableWriter(
        db::Session& session, const QString& table, const db::FieldDefs& fields, const QStringList& columns);

    qint64 insert(const QVariantList& values); // the new rowid
    void update(qint64 rowid, const QVariantList& values, const QVariantList& original);
    void remove(qint64 rowid);
    // Rows by rowid (in the order asked; a missing rowid gives an empty list).
    QList<QVariantList> read(const QList<qint64>& rowids);
    QString selectList() const; // "rowid, col, ..." for the fields
    const QString& table() const { return m_table; }
    const QStringList& columns() const { return m_columns; }

private:
    db::Session& m_session;
    QString m_table;
    db::FieldDefs m_fields;
    QStringList m_columns;
};

QString quoteIdentifier(const QString& name);
