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
    // Writes the fields whose values differ from original. When the row's edit began with
    // readForEdit the row is written only when it is still as it was then: otherwise
    // ErrRecordChanged, and nothing is written. A write (or nothing to write) ends the edit.
    void update(qint64 rowid, const QVariantList& values, const QVariantList& original);
    void remove(qint64 rowid);
    // Deletes the row while its stored values equal shown (the fields' values as read); a
    // row that is gone counts as deleted. False when the row differs: nothing is deleted and
    // fresh (when given) receives the row as stored now.
    bool removeAsShown(qint64 rowid, const QVariantList& shown, QVariantList* fresh = nullptr);
    // Whether the row is stored as shown (a row that is gone has nothing to differ in);
    // fresh as above.
    bool storedAsShown(qint64 rowid, const QVariantList& shown, QVariantList* fresh = nullptr);
    // Rows by rowid (in the order asked; a missing rowid gives an empty list).
    QList<QVariantList> read(const QList<qint64>& rowids);
    // Begins the row's edit: the row as stored now (empty when it is gone). An image of its
    // stored values is kept for update to compare byte for byte.
    QVariantList readForEdit(qint64 rowid);
    QString selectList() const; // "rowid, col, ..." for the fields
    const QString& table() const { return m_table; }
    const QStringList& columns() const { return m_columns; }

private:
    QString imageExpression() const;
    bool sameValues(const QVariantList& stored, const QVariantList& shown) const;
    void endEdit() noexcept;

    db::Session& m_session;
    QString m_table;
    db::FieldDefs m_fields;
    QStringList m_columns;
    qint64 m_editRowId = -1; // the row whose edit began, and its stored image then
    QByteArray m_editImage;
};

QString quoteIdentifier(const QString& name);
