#include "data/TQueryColumns.h"
#include "db/Statement.h"
#include <QHash>
#include <climits>

TQueryColumns::TQueryColumns(const db::Statement& st, int rowidColumn)
{
    const int n = st.columnCount();
    QStringList bases; // the columns' own names, before a suffix
    QHash<QString, int> names; // for results of many columns
    constexpr int fewColumns = 32;
    m_fields.reserve(n);
    for (int c = 0; c < n; ++c) {
        if (c == rowidColumn)
            continue;
        db::FieldDef f = st.columnField(c);
        // Duplicate names get a suffix, as the class library does ("x", "x_1").
        const QString base = f.name;
        int seen = 0;
        if (n <= fewColumns) {
            for (const QString& earlier : std::as_const(bases))
                seen += earlier.compare(base, Qt::CaseInsensitive) == 0 ? 1 : 0;
        } else {
            seen = names[base.toLower()]++;
        }
        if (seen > 0)
            f.name = base + QLatin1Char('_') + QString::number(seen);
        bases << base;
        m_fields << f;
        m_columns << c;
        m_origins << st.columnOrigin(c);
    }
    m_maxLength.assign(size_t(m_fields.size()), 0);
    m_wide.assign(size_t(m_fields.size()), false);
}

void TQueryColumns::read(const db::Statement& st, QVariantList& row)
{
    row.clear();
    row.reserve(m_fields.size());
    for (int i = 0; i < m_columns.size(); ++i) {
        QVariant v = st.value(m_columns[i]);
        db::FieldDef& f = m_fields[i];
        if (!v.isNull()) {
            if (f.type == db::ftUnknown)
                f.type = st.valueType(m_columns[i]);
            if (v.metaType().id() == QMetaType::QString)
                m_maxLength[size_t(i)] = qMax(m_maxLength[size_t(i)], int(v.toString().size()));
            if (integerExpression(i) && (v.toLongLong() > INT_MAX || v.toLongLong() < INT_MIN))
                m_wide[size_t(i)] = true;
        }
        row << std::move(v);
    }
}

bool TQueryColumns::integerExpression(int i) const
{
    return m_fields[i].type == db::ftInteger && m_origins[i].isEmpty();
}

QList<db::FieldDef> TQueryColumns::fields() const
{
    QList<db::FieldDef> fields = m_fields;
    for (int i = 0; i < fields.size(); ++i) {
        db::FieldDef& f = fields[i];
        if (f.type == db::ftUnknown)
            f.type = db::ftString;
        if (f.type == db::ftString && f.size == 0)
            f.size = qMax(1, m_maxLength[size_t(i)]);
        if (integerExpression(i) && m_wide[size_t(i)])
            f.type = db::ftLargeint;
    }
    return fields;
}
