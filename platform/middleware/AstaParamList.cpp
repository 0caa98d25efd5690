/*
 * Implements access to TAstaParamList items by position and by name, and its equality. Every
 * position is checked against the list size, and an index out of range raises EDatabaseError
 * through indexError. Name lookups scan the items in order with letter case ignored, so when two
 * items share a name the first one is found.
 */
#include "middleware/AstaParamList.h"

#include "errors/Exceptions.h"

namespace {
[[noreturn]] void indexError(int index)
{
    throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
} // namespace

TAstaParam& TAstaParamList::operator[](int index)
{
    if (index < 0 || index >= m_items.size())
        indexError(index);
    return m_items[index];
}

const TAstaParam& TAstaParamList::operator[](int index) const
{
    if (index < 0 || index >= m_items.size())
        indexError(index);
    return m_items[index];
}

TAstaParam& TAstaParamList::Add(const QString& name, asta::TFieldType dataType, const QVariant& value)
{
    m_items.append(TAstaParam(name, dataType, value));
    // The reference stays valid only until the list changes, because QList may move its items when
    // it grows.
    return m_items.last();
}

void TAstaParamList::Delete(int index)
{
    if (index < 0 || index >= m_items.size())
        indexError(index);
    m_items.removeAt(index);
}

TAstaParam* TAstaParamList::FindParam(const QString& name)
{
    for (TAstaParam& p : m_items) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

const TAstaParam* TAstaParamList::FindParam(const QString& name) const
{
    // The const form reuses the search; nothing in the list is changed by it.
    return const_cast<TAstaParamList*>(this)->FindParam(name);
}

TAstaParam& TAstaParamList::ParamByName(const QString& name)
{
    if (TAstaParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

bool TAstaParamList::operator==(const TAstaParamList& other) const
{
    if (m_items.size() != other.m_items.size())
        return false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const TAstaParam& a = m_items[i];
        const TAstaParam& b = other.m_items[i];
        // Names are compared here with letter case, unlike FindParam, and the items must match in
        // the same order.
        if (a.Name != b.Name || a.DataType != b.DataType || a.ParamType != b.ParamType
            || a.Value() != b.Value() || a.IsNull() != b.IsNull())
            return false;
    }
    return true;
}
