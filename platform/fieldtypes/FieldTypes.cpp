#include "fieldtypes/FieldTypes.h"

#include <array>

namespace fieldtypes {

namespace {
constexpr std::array<const char*, ftLastType + 1> typeNames = {
    "ftUnknown",
    "ftString",
    "ftSmallint",
    "ftInteger",
    "ftWord",
    "ftBoolean",
    "ftFloat",
    "ftCurrency",
    "ftBCD",
    "ftDate",
    "ftTime",
    "ftDateTime",
    "ftBytes",
    "ftVarBytes",
    "ftAutoInc",
    "ftBlob",
    "ftMemo",
    "ftGraphic",
    "ftFmtMemo",
    "ftTypedBinary",
    "ftLargeint",
};
}

QString fieldTypeName(TFieldType type)
{
    if (type < 0 || type > ftLastType)
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(typeNames[size_t(type)]);
}

TFieldType fieldTypeFromName(const QString& name)
{
    // Result sets name the type of every column of every reply: the exact names are compared
    // first (length, then characters, no hashing), any other spelling by a scan that ignores
    // letter case.
    for (size_t i = 0; i < typeNames.size(); ++i) {
        if (name == QLatin1StringView(typeNames[i]))
            return TFieldType(i);
    }
    for (size_t i = 0; i < typeNames.size(); ++i) {
        if (name.compare(QLatin1StringView(typeNames[i]), Qt::CaseInsensitive) == 0)
            return TFieldType(i);
    }
    return ftUnknown;
}

} // namespace fieldtypes
