#include "data/TQuery.h"
#include "data/QueryRowSource.h"
#include "data/TDatabase.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "errors/Exceptions.h"
#include <QRegularExpression>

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

// The table of a select that reads one table without join or sub-select, as written in the
// text ("SELECT ... FROM t WHERE ..."); empty for anything else.
QString singleTableOf(const QString& sql)
{
    static const QRegularExpression single(
        QStringLiteral(
            "^\\s*SELECT\\s[^(]*?\\bFROM\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:$|;|\\bWHERE\\b|\\bORDER\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = single.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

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

std::unique_ptr<db::Statement> TQuery::prepareLive(QString& table)
{
    if (!m_requestLive)
        return {};
    const QString named = singleTableOf(m_sql);
    const QString liveSql = named.isEmpty() ? QString() : withRowid(m_sql, named);
    if (liveSql.isEmpty())
        return {};
    try {
        auto st = session().prepare(liveSql);
        // Live when every column is a column of that table (the rowid comes first).
        if (!st->isReadOnly() || st->columnCount() < 2)
            return {};
        for (int c = 1; c < st->columnCount(); ++c) {
            if (st->columnTable(c).compare(named, Qt::CaseInsensitive) != 0 || st->columnOrigin(c).isEmpty())
                return {};
        }
        table = st->columnTable(1);
        return st;
    } catch (const EDBISAMEngineError&) {
        return {}; // the plain text is prepared instead and reports what is wrong
    }
}

std::unique_ptr<db::Statement> TQuery::takeStatement(QString& liveTable)
{
    Prepare();
    if (m_statement && !m_liveTable.isEmpty() && !m_requestLive)
        m_statement.reset(); // prepared live, no longer wanted live
    if (m_statement) {
        liveTable = m_liveTable;
        return std::move(m_statement);
    }
    if (auto live = prepareLive(liveTable))
        return live;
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
    // A live select of one table is prepared with its rowid at once: one preparation.
    m_liveTable.clear();
    m_statement = prepareLive(m_liveTable);
    if (!m_statement)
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

std::unique_ptr<RowSource> TQuery::createRowSource()
{
    QString liveTable;
    auto st = takeStatement(liveTable);
    db::Session& s = session();
    st->bindAll(paramValues());
    if (!liveTable.isEmpty())
        return std::make_unique<QueryRowSource>(s, *st, 0, liveTable);
    if (st->columnCount() == 0) { // not a select: reading its empty result runs it, once
        auto rows = std::make_unique<QueryRowSource>(s, *st, -1, QString());
        m_rowsAffected = st->changes();
        return rows;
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
    QString liveTable;
    auto st = takeStatement(liveTable);
    st->bindAll(paramValues());
    m_rowsAffected = st->run();
}
