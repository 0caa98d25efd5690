#pragma once
// One field of a table: name, type, size (the declared length of a text field, 0 for most
// other types) and whether a value is required.
#include "db/FieldType.h"
#include <QList>
#include <QString>

namespace db {

struct FieldDef {
    QString name;
    TFieldType type = ftString;
    int size = 0;
    bool required = false;

    bool operator==(const FieldDef&) const = default;
};

using FieldDefs = QList<FieldDef>;

} // namespace db
