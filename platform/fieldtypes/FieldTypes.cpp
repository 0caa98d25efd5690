#include "fieldtypes/FieldTypes.h"

#include <QHash>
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
    // Result sets name the type of every column of every reply: the exact names are looked
    // up in a table, any other spelling by a scan that ignores letter case.
    static const QHash<QString, TFieldType> exact = [] {
        QHash<QString, TFieldType> table;
        for (size_t i = 0; i < typeNames.size(); ++i)
            table.insert(QString::fromLatin1(typeNames[i]), TFieldType(i));
        return table;
    }();
    const auto it = exact.constFind(name);
    if (it != exact.cend())
        return *it;
    for (size_t i = 0; i < typeNames.size(); ++i) {
        if (name.compare(QLatin1String(typeNames[i]), Qt::CaseInsensitive) == 0)
            return TFieldType(i);
    }
    return ftUnknown;
}

} // namespace fieldtypes
