#include "data/TQueryCursor.h"
#include "data/TQuery.h"
#include "db/Statement.h"

TQueryCursor::TQueryCursor(TQuery& query)
{
    if (query.Active())
        query.Close();
    const bool live = query.RequestLive();
    query.setRequestLive(false); // the plain text: a live form's rowid is not wanted
    QString liveTable;
    try {
        m_statement = query.takeStatement(liveTable);
    } catch (...) {
        query.setRequestLive(live);
        throw;
    }
    query.setRequestLive(live);
    m_statement->bindAll(query.paramValues());
    if (m_statement->columnCount() == 0) {
        query.m_rowsAffected = m_statement->run();
        return;
    }
    // The first step compiles the statement again where a table's structure changed since
    // it was cached: its columns are read after it.
    m_pending = m_statement->step();
    m_done = !m_pending;
    m_columns.emplace(*m_statement, -1, db::ValueForm::Wire);
}

TQueryCursor::~TQueryCursor() = default;

QList<db::FieldDef> TQueryCursor::fields() const
{
    return m_columns ? m_columns->fields() : QList<db::FieldDef>();
}

bool TQueryCursor::next()
{
    // Never stepped past its end: SQLite would run the statement again.
    const bool row = m_columns && (m_pending || (!m_done && m_statement->step()));
    m_pending = false;
    if (!row) {
        m_done = true;
        m_row.clear();
        return false;
    }
    m_columns->read(*m_statement, m_row);
    for (int i = 0; i < m_row.size(); ++i) {
        if (m_columns->integerExpression(i) && !m_row[i].isNull())
            m_row[i] = m_row[i].toLongLong();
    }
    return true;
}
