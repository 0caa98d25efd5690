/*
 * Derives the fields of a select result from its statement and revises them while rows are read.
 * The Shape holds the suffixed names, the statement column and origin of each field, and whether
 * any field can still change. It is built once and stored as the statement's memo, and a later
 * TQueryColumns over the same statement and rowid column reuses it. When the shape is settled,
 * read copies values straight through. Otherwise read records each untyped column's first type,
 * each unsized text column's longest length and each integer expression needing 64 bits, and
 * fields() applies these to a copy.
 */
#include "data/TQueryColumns.h"
#include "fieldtypes/WireText.h"
#include <QHash>
#include <climits>
#include <typeinfo>

struct TQueryColumns::Shape : db::StatementMemo {
    // This is part of the memo's key: a shape built for another rowid column is rebuilt.
    int rowidColumn = -1;
    QList<db::FieldDef> fields;
    QList<int> columns; // the statement column of each field
    // An empty origin marks a column that is no table column; with ftInteger it makes the field an
    // integer expression.
    QStringList origins;
    // No field's type, size or width depends on the rows (every column a typed, sized
    // column of a table): the rows are passed on without looking at them.
    bool settled = false;
};

namespace {
std::shared_ptr<TQueryColumns::Shape> shapeOf(const db::Statement& st, int rowidColumn)
{
    auto shape = std::make_shared<TQueryColumns::Shape>();
    shape->rowidColumn = rowidColumn;
    const int n = st.columnCount();
    QStringList bases; // the columns' own names, before a suffix
    QHash<QString, int> names; // for results of many columns
    // Up to this many columns, duplicates are counted by scanning earlier names; above it, a
    // lowercase hash keeps the count. Both give "x", "X", "x" the names "x", "X_1" and "x_2".
    constexpr int fewColumns = 32;
    shape->fields.reserve(n);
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
        shape->fields << f;
        shape->columns << c;
        shape->origins << st.columnOrigin(c);
    }
    shape->settled = true;
    // The shape is settled only while no field is untyped, no text field lacks a size and no
    // integer lacks an origin.
    for (qsizetype i = 0; i < shape->fields.size() && shape->settled; ++i) {
        const db::FieldDef& f = shape->fields.at(i);
        shape->settled = f.type != db::ftUnknown && !(f.type == db::ftString && f.size == 0)
            && !(f.type == db::ftInteger && shape->origins.at(i).isEmpty());
    }
    return shape;
}
} // namespace

TQueryColumns::TQueryColumns(const db::Statement& st, int rowidColumn, db::ValueForm form)
    : m_form(form)
{
    std::shared_ptr<const db::StatementMemo> memo = st.memo();
    // The memo is reused only when it is exactly a Shape built for this rowid column; otherwise a
    // new shape replaces the statement's memo.
    if (memo && typeid(*memo) == typeid(Shape)
        && static_cast<const Shape&>(*memo).rowidColumn == rowidColumn) {
        m_shape = std::static_pointer_cast<const Shape>(std::move(memo));
    } else {
        auto shape = shapeOf(st, rowidColumn);
        st.setMemo(shape);
        m_shape = std::move(shape);
    }
    m_fields = m_shape->fields;
    // The tracking vectors exist only for an unsettled shape; integerExpression and fields()
    // return before indexing them when it is settled.
    if (!m_shape->settled) {
        m_maxLength.assign(size_t(m_fields.size()), 0);
        m_wide.assign(size_t(m_fields.size()), false);
    }
}

const QStringList& TQueryColumns::origins() const
{
    return m_shape->origins;
}

void TQueryColumns::read(const db::Statement& st, QVariantList& row)
{
    row.clear();
    row.reserve(m_fields.size());
    const QList<int>& columns = m_shape->columns;
    if (m_shape->settled) {
        for (const int column : columns)
            row << st.value(column, m_form);
        return;
    }
    for (int i = 0; i < columns.size(); ++i) {
        QVariant v = st.value(columns[i], m_form);
        if (!v.isNull()) {
            // The first non-null value decides an untyped column's type, and later values keep it.
            if (std::as_const(m_fields)[i].type == db::ftUnknown)
                m_fields[i].type = st.valueType(columns[i]);
            const db::FieldDef& f = std::as_const(m_fields)[i];
            // Sizes only matter for a text column without one; widths for integer expressions.
            if (f.type == db::ftString && f.size == 0) {
                int length = -1;
                // The length is counted in UTF-16 units for a QString and in bytes for WireText.
                // Any other type gives -1, which leaves the maximum unchanged.
                if (v.metaType().id() == QMetaType::QString)
                    length = int(static_cast<const QString*>(v.constData())->size());
                else if (v.metaType() == QMetaType::fromType<fieldtypes::WireText>()) // ASCII
                    length = int(static_cast<const fieldtypes::WireText*>(v.constData())->utf8.size());
                m_maxLength[size_t(i)] = qMax(m_maxLength[size_t(i)], length);
            }
            // A value outside the 32-bit range marks the field wide, and fields() then gives it
            // ftLargeint.
            if (integerExpression(i) && (v.toLongLong() > INT_MAX || v.toLongLong() < INT_MIN))
                m_wide[size_t(i)] = true;
        }
        row << std::move(v);
    }
}

bool TQueryColumns::integerExpression(int i) const
{
    if (m_shape->settled)
        return false;
    return m_fields[i].type == db::ftInteger && m_shape->origins[i].isEmpty();
}

QList<db::FieldDef> TQueryColumns::fields() const
{
    if (m_shape->settled)
        return m_fields;
    const auto revised = [&](const db::FieldDef& f, int i) {
        return f.type == db::ftUnknown || (f.type == db::ftString && f.size == 0)
            || (integerExpression(i) && m_wide[size_t(i)]);
    };
    // When nothing needs revising, the unchanged list is returned.
    bool same = true;
    for (int i = 0; i < m_fields.size() && same; ++i)
        same = !revised(m_fields[i], i);
    if (same)
        return m_fields;
    QList<db::FieldDef> fields = m_fields;
    for (int i = 0; i < fields.size(); ++i) {
        db::FieldDef& f = fields[i];
        // A column whose values were all null stays untyped; it becomes a text field and is sized
        // below.
        if (f.type == db::ftUnknown)
            f.type = db::ftString;
        if (f.type == db::ftString && f.size == 0)
            f.size = qMax(1, m_maxLength[size_t(i)]);
        if (integerExpression(i) && m_wide[size_t(i)])
            f.type = db::ftLargeint;
    }
    return fields;
}
