/*
 * Converts field values between the QVariant types the application uses and the forms the engine
 * stores: integers as qint64, Booleans as 0 or 1, floats as double, blobs as bytes, and dates and
 * times as text such as "yyyy-MM-dd hh:mm:ss.zzz". toStorage picks the conversion by field type,
 * and for ftUnknown by the value's own type; fromStorage maps stored values back by field type.
 * Stored date texts go through parseStoredParts. It first tries an exact fixed-width reader that
 * also works on raw UTF-8 bytes, then a more lenient one.
 */
#include "db/Values.h"
#include "db/EngineErrors.h"
#include <QByteArray>
#include <QMetaType>
#include <optional>

namespace db {

// The date part is always yyyy-MM-dd. The time gains .zzz only when milliseconds are nonzero, so
// 10:05:00.250 keeps its fraction and 10:05:00.000 is written as 10:05:00.
QString dateTimeToStorage(const QDateTime& value, TFieldType type)
{
    const QTime t = value.time();
    const QString time
        = t.msec() ? t.toString(QStringLiteral("hh:mm:ss.zzz")) : t.toString(QStringLiteral("hh:mm:ss"));
    switch (type) {
    case ftDate:
        return value.date().toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime:
        return time;
    default:
        return value.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time;
    }
}

namespace {
char16_t ch(QStringView s, qsizetype i)
{
    return s[i].unicode();
}
char16_t ch(QByteArrayView s, qsizetype i)
{
    // Bytes are widened as unsigned, so bytes above 127 stay large and compare as non-digits.
    return char16_t(uchar(s[i]));
}

// Digits at s[at, at + n) as a number; -1 when one is not a digit.
template <typename View> int digits(View s, qsizetype at, int n)
{
    // For example, "0930" read from 0 with n = 4 gives 930, while "09x0" gives -1.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = ch(s, at + i);
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

struct DateAndTime {
    QDate date;
    QTime time;
};

// The forms the engine itself stores, read without the general parser: "yyyy-MM-dd",
// "yyyy-MM-dd hh:mm:ss" and "yyyy-MM-dd hh:mm:ss.zzz". Null for anything else (the general
// parser then decides).
template <typename View> std::optional<DateAndTime> parseStoredFast(View s)
{
    const qsizetype n = s.size();
    // Only exact lengths are taken: 10 is a date, 19 adds seconds and 23 adds milliseconds. There
    // is no trimming, no 'T' separator and no hh:mm form; parseStoredParts handles those.
    if ((n != 10 && n != 19 && n != 23) || ch(s, 4) != u'-' || ch(s, 7) != u'-')
        return std::nullopt;
    const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    if (y < 0 || mo < 0 || d < 0)
        return std::nullopt;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return std::nullopt;
    // A date alone means midnight.
    if (n == 10)
        return DateAndTime { date, QTime(0, 0) };
    if (ch(s, 10) != u' ' || ch(s, 13) != u':' || ch(s, 16) != u':' || (n == 23 && ch(s, 19) != u'.'))
        return std::nullopt;
    const int h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
    const int ms = n == 23 ? digits(s, 20, 3) : 0;
    if (h < 0 || mi < 0 || sec < 0 || ms < 0)
        return std::nullopt;
    const QTime time(h, mi, sec, ms);
    if (!time.isValid())
        return std::nullopt;
    return DateAndTime { date, time };
}

std::optional<DateAndTime> parseStoredParts(const QString& text)
{
    // The fast reader sees the untrimmed text; anything it rejects is trimmed and read below.
    if (const auto fast = parseStoredFast(QStringView(text)))
        return fast;
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // Time only.
    if (s.size() >= 5 && s.at(2) == QLatin1Char(':')) {
        // A text whose third character is ':' is a time alone. Its length picks the format:
        // "07:30" as hh:mm, "07:30:15" as hh:mm:ss, and longer texts with milliseconds. It is
        // paired with the fixed day that toDateTime also uses for times.
        QTime t = QTime::fromString(s,
            s.size() > 8 ? QStringLiteral("hh:mm:ss.zzz")
                         : (s.size() > 5 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm")));
        if (!t.isValid())
            return std::nullopt;
        return DateAndTime { QDate(1899, 12, 30), t };
    }
    // Otherwise the first ten characters must be a yyyy-MM-dd date.
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    if (s.size() == 10)
        return DateAndTime { d, QTime(0, 0) };
    const QChar sep = s.at(10);
    if (sep != QLatin1Char(' ') && sep != QLatin1Char('T'))
        return std::nullopt;
    QString rest = s.mid(11);
    // A trailing 'Z' is dropped without any conversion of the time.
    if (rest.endsWith(QLatin1Char('Z')))
        rest.chop(1);
    QTime t;
    // Times of length 5 or 8, or longer than 9, are read; any other length leaves t invalid and
    // fails.
    if (rest.size() == 5)
        t = QTime::fromString(rest, QStringLiteral("hh:mm"));
    else if (rest.size() == 8)
        t = QTime::fromString(rest, QStringLiteral("hh:mm:ss"));
    else if (rest.size() > 9) {
        // Fractions of any length: keep milliseconds.
        QString frac = rest.mid(9).left(3);
        // The fraction is cut or padded to three digits: ".5" becomes 500 ms and ".123456" becomes
        // 123 ms.
        while (frac.size() < 3)
            frac += QLatin1Char('0');
        t = QTime::fromString(rest.left(8) + QLatin1Char('.') + frac, QStringLiteral("hh:mm:ss.zzz"));
    }
    if (!t.isValid())
        return std::nullopt;
    return DateAndTime { d, t };
}
} // namespace

QDateTime parseStoredDateTime(const QString& text)
{
    const auto parts = parseStoredParts(text);
    // Returns an invalid QDateTime when the text matches no stored form.
    return parts ? QDateTime(parts->date, parts->time) : QDateTime();
}

QVariant wallClockFromStorage(const QVariant& stored)
{
    if (stored.isNull() || !stored.isValid())
        return {};
    const auto parts = parseStoredParts(stored.toString());
    // The parts are labelled UTC rather than local time, so the stored wall-clock fields are kept
    // as they are.
    return parts ? QVariant(QDateTime(parts->date, parts->time, Qt::UTC)) : QVariant();
}

QVariant wallClockFromStorage(QByteArrayView utf8)
{
    // Raw bytes in the fixed form are read without building a QString; other texts are decoded and
    // go through the general path.
    if (const auto parts = parseStoredFast(utf8))
        return QDateTime(parts->date, parts->time, Qt::UTC);
    return wallClockFromStorage(QVariant(QString::fromUtf8(utf8)));
}

namespace {
[[noreturn]] void invalid(const QVariant& value, TFieldType type)
{
    raiseEngineError(ErrInvalidValue,
        QStringLiteral("'%1' is not a valid %2 value").arg(value.toString(), fieldTypeName(type)));
}

QDateTime toDateTime(const QVariant& value, TFieldType type)
{
    // A QDate becomes midnight and a QTime goes on the fixed day; any other type is read as stored
    // text and raises when that fails.
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), value.toTime());
    default: {
        QDateTime dt = parseStoredDateTime(value.toString());
        if (!dt.isValid())
            invalid(value, type);
        return dt;
    }
    }
}

qint64 toInteger(const QVariant& value, TFieldType type)
{
    bool ok = false;
    qint64 n = 0;
    if (value.metaType().id() == QMetaType::Double) {
        const double d = value.toDouble();
        // A double counts only when it is whole: 3.0 gives 3, while 3.5 fails because converting
        // back does not equal it.
        n = qint64(d);
        ok = double(n) == d;
    } else if (value.metaType().id() == QMetaType::Bool) {
        n = value.toBool() ? 1 : 0;
        ok = true;
    } else {
        // Any other type is read as trimmed text, so " 12 " gives 12 and "12a" fails.
        n = value.toString().trimmed().toLongLong(&ok);
    }
    if (!ok)
        invalid(value, type);
    return n;
}
}

QVariant toStorage(const QVariant& value, TFieldType type)
{
    // Null or invalid values are stored as null.
    if (value.isNull() || !value.isValid())
        return {};
    const int id = value.metaType().id();
    switch (type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        // A date or time given for a text field is stored in its storage form, chosen by the
        // value's own type: a QDate is written without a time.
        if (id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime)
            return dateTimeToStorage(toDateTime(value, ftDateTime),
                id == QMetaType::QDate ? ftDate : (id == QMetaType::QTime ? ftTime : ftDateTime));
        return value.toString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return toInteger(value, type);
    case ftBoolean: {
        // Only string values may say "true" or "false", in any case. Everything else goes through
        // toInteger and counts as true when nonzero, so "2" stores 1 and "yes" raises.
        if (id == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return qint64(1);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return qint64(0);
        }
        return qint64(toInteger(value, type) != 0);
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        bool ok = false;
        // Strings are trimmed before conversion; a value that does not convert raises instead of
        // storing 0.
        const double d
            = id == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            invalid(value, type);
        return d;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        return dateTimeToStorage(toDateTime(value, type), type);
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
        // Byte arrays are kept as they are; other values are stored as the UTF-8 bytes of their
        // text.
        if (id == QMetaType::QByteArray)
            return value;
        return value.toString().toUtf8();
    case ftUnknown:
        break;
    }
    // By the value's own type.
    switch (id) {
    // ftUnknown, and any field type the first switch does not return for, is stored by the value's
    // own meta type.
    case QMetaType::QDateTime:
        return dateTimeToStorage(value.toDateTime(), ftDateTime);
    case QMetaType::QDate:
        return dateTimeToStorage(QDateTime(value.toDate(), QTime(0, 0)), ftDate);
    case QMetaType::QTime:
        return dateTimeToStorage(QDateTime(QDate(1899, 12, 30), value.toTime()), ftTime);
    case QMetaType::Bool:
        return qint64(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray:
        return value;
    default:
        return value.toString();
    }
}

QVariant fromStorage(const QVariant& stored, TFieldType type)
{
    // A null stored value comes back as a null QVariant for every field type.
    if (stored.isNull() || !stored.isValid())
        return {};
    switch (type) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        return stored.toString();
    case ftSmallint:
    case ftInteger:
        return int(stored.toLongLong());
    case ftWord:
        // Word fields come back as quint16, narrowed from the stored integer.
        return QVariant::fromValue<quint16>(quint16(stored.toLongLong()));
    case ftAutoInc:
        return int(stored.toLongLong());
    case ftLargeint:
        return stored.toLongLong();
    case ftBoolean:
        return stored.toLongLong() != 0;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return stored.toDouble();
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // Date, time and date-time fields all come back as a QDateTime; a text that does not parse
        // gives null rather than raising.
        const QDateTime dt = parseStoredDateTime(stored.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
        return stored.toByteArray();
    case ftUnknown:
        break;
    }
    // ftUnknown returns the stored value unchanged.
    return stored;
}

} // namespace db
