#pragma once
// Field data types, named as the class library's field-type enumeration so that metadata
// answers ("ftString", 15) read the same everywhere.
#include "fieldtypes/FieldTypes.h"
#include <QString>

namespace db {

using fieldtypes::TFieldType;
using enum fieldtypes::TFieldType;
using fieldtypes::fieldTypeFromName;
using fieldtypes::fieldTypeName;
// True for the types stored as text of a declared size (ftString).
inline bool isSizedType(TFieldType type)
{
    return type == ftString || type == ftBytes || type == ftVarBytes;
}

} // namespace db
