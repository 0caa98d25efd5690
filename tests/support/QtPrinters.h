/*
 * Overloads of PrintTo, which GoogleTest looks up next to the printed type, so failures show Qt
 * strings, byte arrays, lists, times and variants as readable text.
 */
#pragma once
// Lets GoogleTest print Qt values readably in failure messages and test names.
// Included into every test source by kestrova_add_test.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << "QByteArray(\"" << b.toStdString() << "\")";
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    // A separator goes before every element but the first, so a list of a and b prints as {"a",
    // "b"}.
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *os << '}';
}

// ISO format with milliseconds, so two times under a second apart still print differently.
inline void PrintTo(const QDateTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString();
}

inline void PrintTo(const QVariant& v, std::ostream* os)
{
    if (v.isNull())
        *os << "QVariant(null " << v.typeName() << ')';
    else
        *os << "QVariant(" << (v.typeName() ? v.typeName() : "invalid") << ", " << v.toString().toStdString()
            << ')';
}
