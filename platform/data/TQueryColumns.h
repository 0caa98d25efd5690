#pragma once
// The columns of a select as a query result shows them, decided while its rows are read:
// duplicate names get a suffix, an untyped column takes the type of its first value, a text
// column without a size gets its longest text's length, and an integer expression reads as a
// 32-bit integer unless one of its values needs 64 bits. Rows pass through one at a time;
// fields() is final after the last row.
//
// What the statement's columns alone decide (names, suffixes, origins, which statement column
// each field reads) is derived once per prepared statement and kept with it in the session's
// statement cache: the next execution of the same text takes it as it is.
#include "db/FieldDef.h"
#include "db/Statement.h"
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TQueryColumns {
public:
    // rowidColumn: the statement column holding the rowid, left out of the fields (-1: none).
    // The statement has been stepped once already where it may have been compiled again for
    // a changed table (its columns are read as they are now).
    TQueryColumns(
        const db::Statement& statement, int rowidColumn, db::ValueForm form = db::ValueForm::Dataset);

    // The statement's current row into row, one value per field, as the statement gives them
    // (row's memory is used again: a caller passing rows on allocates none per row).
    void read(const db::Statement& statement, QVariantList& row);
    // The fields as the rows read so far decide them. While the rows change nothing, the same
    // list (shared, not copied) as every other execution of the statement.
    QList<db::FieldDef> fields() const;
    const QStringList& origins() const;
    // Field i is an integer expression: its values are converted for the final type.
    bool integerExpression(int i) const;

    struct Shape; // what the statement's columns alone decide (kept with the statement)

private:
    std::shared_ptr<const Shape> m_shape;
    QList<db::FieldDef> m_fields; // the shape's, until a row decides an untyped column's type
    db::ValueForm m_form;
    std::vector<int> m_maxLength;
    std::vector<bool> m_wide; // an integer expression with a value beyond 32 bits
};
