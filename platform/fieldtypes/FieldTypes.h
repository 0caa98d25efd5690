#pragma once
// Field data types, named as the class library's field-type enumeration, so that a field
// reads the same in the engine's metadata, in a dataset and on the wire ("ftString", 15).
#include <QString>

namespace fieldtypes {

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
constexpr int ftLastType = ftLargeint;

// "ftString" for ftString, and so on; "ftUnknown" for a value out of range.
QString fieldTypeName(TFieldType type);
// The reverse (letter case ignored); ftUnknown for a name that is none of ours.
TFieldType fieldTypeFromName(const QString& name);

} // namespace fieldtypes
