#pragma once
// TAstaParamList: an ordered list of named, typed items (TAstaParam). Carries the
// parameters of SQL statements and the contents of coded parameter lists.
#include "middleware/AstaParam.h"

#include <QList>

class TAstaParamList {
public:
    int Count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }

    // Items by position; an index out of range raises EDatabaseError ("List index out of bounds").
    TAstaParam& operator[](int index);
    const TAstaParam& operator[](int index) const;
    TAstaParam& Items(int index) { return (*this)[index]; }

    TAstaParam& Add(
        const QString& name = {}, asta::TFieldType dataType = asta::ftUnknown, const QVariant& value = {});
    void Add(const TAstaParam& param) { m_items.append(param); }
    void Delete(int index);
    void Clear() { m_items.clear(); }

    // Items by name, letter case ignored: FindParam gives null when missing, ParamByName
    // raises EDatabaseError.
    TAstaParam* FindParam(const QString& name);
    const TAstaParam* FindParam(const QString& name) const;
    TAstaParam& ParamByName(const QString& name);

    QList<TAstaParam>::iterator begin() { return m_items.begin(); }
    QList<TAstaParam>::iterator end() { return m_items.end(); }
    QList<TAstaParam>::const_iterator begin() const { return m_items.begin(); }
    QList<TAstaParam>::const_iterator end() const { return m_items.end(); }

    bool operator==(const TAstaParamList& other) const;

private:
    QList<TAstaParam> m_items;
};
