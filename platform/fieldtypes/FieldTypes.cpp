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
    for (size_t i = 0; i < typeNames.size(); ++i) {
        if (name.compare(QLatin1String(typeNames[i]), Qt::CaseInsensitive) == 0)
            return TFieldType(i);
    }
    return ftUnknown;
}

} // namespace fieldtypes
