#pragma once
// Field data types, named as the class library's field-type enumeration so that metadata
// answers ("ftString", 15) read the same everywhere.
#include <QString>

namespace db {

enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord, // unsigned 16-bit
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftTypedBinary,
    ftLargeint,
};

// "ftString" for ftString, and so on; "ftUnknown" for anything else.
QString fieldTypeName(TFieldType type);
// The reverse; ftUnknown for a name that is none of ours.
TFieldType fieldTypeFromName(const QString& name);
// True for the types stored as text of a declared size (ftString).
inline bool isSizedType(TFieldType type) { return type == ftString || type == ftBytes || type == ftVarBytes; }

} // namespace db
