#pragma once
// The columns of a select as a query result shows them, decided while its rows are read:
// duplicate names get a suffix, an untyped column takes the type of its first value, a text
// column without a size gets its longest text's length, and an integer expression reads as a
// 32-bit integer unless one of its values needs 64 bits. Rows pass through one at a time;
// fields() is final after the last row.
#include "db/FieldDef.h"
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Statement;
}

class TQueryColumns {
public:
    // rowidColumn: the statement column holding the rowid, left out of the fields (-1: none).
    TQueryColumns(const db::Statement& statement, int rowidColumn);

    // The statement's current row into row, one value per field, as the statement gives them
    // (row's memory is used again: a caller passing rows on allocates none per row).
    void read(const db::Statement& statement, QVariantList& row);
    // The fields as the rows read so far decide them.
    QList<db::FieldDef> fields() const;
    const QStringList& origins() const { return m_origins; }
    // Field i is an integer expression: its values are converted for the final type.
    bool integerExpression(int i) const;

private:
    QList<db::FieldDef> m_fields;
    QList<int> m_columns; // the statement column of each field
    QStringList m_origins;
    std::vector<int> m_maxLength;
    std::vector<bool> m_wide; // an integer expression with a value beyond 32 bits
};
