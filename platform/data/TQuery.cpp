#include "data/TQuery.h"
#include "data/QueryRowSource.h"
#include "data/TDatabase.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "errors/Exceptions.h"
#include <QRegularExpression>

TQuery::TQuery(TDatabase* database)
    : TDataSet(database)
{
}

TQuery::~TQuery()
{
    try {
        Close();
    } catch (...) {
    }
}

void TQuery::releaseStatements()
{
    m_statement.reset();
}

std::unique_ptr<db::Statement> TQuery::takeStatement()
{
    Prepare();
    if (m_statement)
        return std::move(m_statement);
    return session().prepare(m_sql);
}

void TQuery::setSQL(const QString& sql)
{
    Close();
    m_sql = sql;
    m_prepared = false;
    m_params.clear();
}

void TQuery::addSQL(const QString& line)
{
    setSQL(m_sql.isEmpty() ? line : m_sql + QLatin1Char('\n') + line);
}

void TQuery::Prepare()
{
    if (m_prepared)
        return;
    if (!Database())
        throw EDatabaseError(QStringLiteral("Dataset has no database"));
    if (!Database()->Connected())
        Database()->Open();
    m_statement = session().prepare(m_sql);
    const db::Statement* st = m_statement.get();
    std::vector<TParam> params(size_t(st->parameterCount()));
    for (int i = 0; i < int(params.size()); ++i) {
        params[size_t(i)].Name = st->parameterName(i);
        if (i < int(m_params.size()) && m_params[size_t(i)].Bound) // values set before stay
            params[size_t(i)] = m_params[size_t(i)];
    }
    m_params = std::move(params);
    m_prepared = true;
}

int TQuery::ParamCount()
{
    Prepare();
    return int(m_params.size());
}

TParam& TQuery::Params(int index)
{
    Prepare();
    if (index < 0 || index >= int(m_params.size()))
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_params[size_t(index)];
}

TParam& TQuery::ParamByName(const QString& name)
{
    Prepare();
    for (TParam& p : m_params) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

QVariantList TQuery::paramValues() const
{
    QVariantList values;
    for (const TParam& p : m_params)
        values << p.Value();
    return values;
}

bool TQuery::Live() const
{
    return CanModify();
}

namespace {
// "SELECT cols FROM ..." with the table's rowid put first, for a live result.
QString withRowid(const QString& sql, const QString& table)
{
    static const QRegularExpression select(
        QStringLiteral("^\\s*SELECT\\s+(?!DISTINCT\\b|ALL\\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression grouped(QStringLiteral("\\b(GROUP\\s+BY|UNION|INTERSECT|EXCEPT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = select.match(sql);
    if (!m.hasMatch() || grouped.match(sql).hasMatch())
        return {};
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return sql.left(m.capturedEnd()) + QStringLiteral("\"%1\".rowid AS kestrova_rowid, ").arg(quoted)
        + sql.mid(m.capturedEnd());
}
}

std::unique_ptr<RowSource> TQuery::createRowSource()
{
    auto st = takeStatement();
    db::Session& s = session();
    st->bindAll(paramValues());
    if (st->columnCount() == 0) { // not a select: run it, the result has no rows
        m_rowsAffected = st->run();
        return std::make_unique<QueryRowSource>(s, *st, -1, QString());
    }
    if (m_requestLive && st->isReadOnly()) {
        // Live when every column is a column of one table and the rows are that table's.
        QString table;
        bool single = true;
        for (int c = 0; c < st->columnCount() && single; ++c) {
            const QString t = st->columnTable(c);
            single = !t.isEmpty() && !st->columnOrigin(c).isEmpty() && (table.isEmpty() || t == table);
            table = t;
        }
        const QString liveSql = single ? withRowid(m_sql, table) : QString();
        if (!liveSql.isEmpty()) {
            try {
                auto live = s.prepare(liveSql);
                live->bindAll(paramValues());
                st.reset();
                return std::make_unique<QueryRowSource>(s, *live, 0, table);
            } catch (const EDBISAMEngineError&) {
                // Not expressible with the rowid (an aggregate, an alias clash): read-only.
            }
        }
    }
    return std::make_unique<QueryRowSource>(s, *st, -1, QString());
}

void TQuery::ExecSQL()
{
    if (Active())
        Close();
    auto st = takeStatement();
    st->bindAll(paramValues());
    m_rowsAffected = st->run();
}
