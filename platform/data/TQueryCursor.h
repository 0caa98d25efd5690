#pragma once
// Reads a query's select row by row straight from its statement, for a caller that passes
// each row on and keeps none (a server writing a reply): no row is held beyond the current
// one, and the query itself stays closed. The values are the ones a read-only result of the
// query shows, except that integer expressions read as 64-bit integers and the values come
// in the wire's form (db::ValueForm::Wire): date-times as their stored date and time (a
// QDateTime in UTC, never passed through the local time zone), plain ASCII texts as their
// stored bytes (fieldtypes::WireText). The fields are final once the last row has been read.
#include "data/TQueryColumns.h"
#include <memory>
#include <optional>

class TQuery;

class TQueryCursor {
public:
    // Prepares the query's text with its parameters and starts it; a statement that is not a
    // select runs here and gives no fields and no rows.
    explicit TQueryCursor(TQuery& query);
    ~TQueryCursor();
    TQueryCursor(const TQueryCursor&) = delete;
    TQueryCursor& operator=(const TQueryCursor&) = delete;

    QList<db::FieldDef> fields() const;
    bool next(); // the next row; false after the last
    const QVariantList& row() const { return m_row; }

private:
    void readRow();

    std::unique_ptr<db::Statement> m_statement;
    std::optional<TQueryColumns> m_columns;
    bool m_pending = false; // the first row, stepped to before the columns were read
    bool m_done = false; // the last row has been read
    QVariantList m_row;
};
