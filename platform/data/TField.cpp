/*
 * Converts between a field's stored QVariant and text, integers, doubles, date-times and Booleans,
 * with every read and write going through the owning dataset's fieldValue and setFieldValue at the
 * field's index. Text for display uses the locale, with four-digit years. Text read back is tried
 * in the stored notation first, then in the locale's full-year and short date notations, each with
 * an optional time of day, and finally as a time alone. Decimal text is tried in the locale's
 * notation and then in C notation. Text that fits no form raises EConvertError.
 */
#include "data/TField.h"
#include "data/TDataSet.h"
#include "db/Values.h"
#include "errors/Exceptions.h"
#include <QLocale>
#include <QRegularExpression>

namespace {

// The locale's short date format with a four-digit year. Texts that are read back (the
// grid's editor, the clipboard, CSV files) must carry the century: a two-digit year reads
// back as 19yy.
QString fullYearDateFormat(const QLocale& locale)
{
    // Every run of y becomes yyyy, so "dd/MM/yy" gives "dd/MM/yyyy", and a format that already has
    // yyyy stays the same.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

// The time of day; milliseconds only when there are any, so that they survive a round trip.
QString timeText(const QTime& time)
{
    return time.toString(time.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
}

const QStringList& timeFormats()
{
    // These are appended to a date format in order, most precise first. Each starts with a space
    // so it follows the date, and the empty last entry matches a date with no time at all.
    static const QStringList formats { QStringLiteral(" hh:mm:ss.zzz"), QStringLiteral(" hh:mm:ss"),
        QStringLiteral(" hh:mm"), QString() };
    return formats;
}

QDateTime parseWithDateFormat(const QLocale& locale, const QString& text, const QString& dateFormat)
{
    // The first combination that parses wins: a text ending in hours and minutes fails both
    // seconds formats and then matches " hh:mm".
    for (const QString& time : timeFormats()) {
        const QDateTime dt = locale.toDateTime(text, dateFormat + time);
        if (dt.isValid())
            return dt;
    }
    return {};
}

// A date typed with the locale's two-digit year: the year is taken within fifty years of
// today, not in the 1900s.
QDateTime withCenturyWindow(QDateTime dt)
{
    const int thisYear = QDate::currentDate().year();
    // The last two digits are put into this century, then moved by a century to land after
    // thisYear-50 and no later than thisYear+49. With thisYear 2030, 75 gives 2075, while 85 gives
    // 2085, which is past 2079, so it becomes 1985.
    int year = (thisYear / 100) * 100 + dt.date().year() % 100;
    if (year > thisYear + 49)
        year -= 100;
    else if (year <= thisYear - 50)
        year += 100;
    const QDate d = dt.date();
    dt.setDate(QDate(year, d.month(), d.day()));
    return dt;
}

// A date-time typed or pasted in the locale's notation (four-digit or two-digit year) or in
// the stored notation; a time of day alone. Invalid when none fits.
QDateTime parseDateTimeText(const QString& text)
{
    // The stored notation is tried on the untrimmed text; the locale forms below get it trimmed.
    QDateTime dt = db::parseStoredDateTime(text);
    if (dt.isValid())
        return dt;
    const QString t = text.trimmed();
    const QLocale locale;
    dt = parseWithDateFormat(locale, t, fullYearDateFormat(locale));
    if (dt.isValid())
        return dt;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    dt = parseWithDateFormat(locale, t, shortFormat);
    if (dt.isValid()) {
        // The window applies only when the short format has a lone yy. A short format with yyyy
        // was already tried at full year and is returned as parsed.
        static const QRegularExpression twoDigitYear(QStringLiteral("(^|[^y])yy($|[^y])"));
        return shortFormat.contains(twoDigitYear) ? withCenturyWindow(dt) : dt;
    }
    // A time alone gets the fixed date below as its date part.
    for (const QString& format : { QStringLiteral("hh:mm:ss.zzz"), QStringLiteral("hh:mm:ss") }) {
        const QTime time = QTime::fromString(t, format);
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    return {};
}

} // namespace

TField::TField(TDataSet* dataSet, int index, const db::FieldDef& def)
    : m_dataSet(dataSet)
    , m_index(index)
    , m_def(def)
{
}

QVariant TField::Value() const
{
    // The dataset holds the current record; the field keeps only its column index.
    return m_dataSet->fieldValue(m_index);
}

bool TField::IsNull() const
{
    return Value().isNull();
}

QString TField::textOf(const QVariant& v, db::TFieldType type)
{
    // Null and invalid variants both give an empty text, which setAsString reads back as null.
    if (v.isNull() || !v.isValid())
        return {};
    const QLocale locale;
    switch (type) {
    case db::ftBoolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD:
        // Gives up to 15 significant digits in the locale's notation.
        return locale.toString(v.toDouble(), 'g', 15);
    case db::ftDate:
        return locale.toString(v.toDateTime().date(), fullYearDateFormat(locale));
    case db::ftTime:
        return timeText(v.toDateTime().time());
    case db::ftDateTime: {
        const QDateTime dt = v.toDateTime();
        QString s = locale.toString(dt.date(), fullYearDateFormat(locale));
        // Midnight counts as no time of day, so a value at exactly 00:00 shows as its date only.
        if (dt.time() != QTime(0, 0))
            s += QLatin1Char(' ') + timeText(dt.time());
        return s;
    }
    case db::ftBlob:
    case db::ftGraphic:
    case db::ftTypedBinary:
    case db::ftBytes:
    case db::ftVarBytes:
        // Binary types show their bytes decoded as UTF-8.
        return QString::fromUtf8(v.toByteArray());
    default:
        // A column of another type can still hold a double; it gets the same numeric form.
        if (v.metaType().id() == QMetaType::Double)
            return locale.toString(v.toDouble(), 'g', 15);
        return v.toString();
    }
}

qsizetype TField::characterCount(const QString& text)
{
    // Starts from the UTF-16 unit count and subtracts one for each high-low surrogate pair, so a
    // letter followed by an emoji has size 3 and counts 2.
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --count;
    return count;
}

QString TField::AsString() const
{
    return textOf(Value(), m_def.type);
}

qint64 TField::AsInteger() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Double:
        // A double is rounded to the nearest integer: 2.5 gives 3.
        return qRound64(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        // Text is trimmed and must be a whole integer in C notation: " 12 " gives 12, while "12.5"
        // raises.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return n;
    }
    default:
        return v.toLongLong();
    }
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0.0;
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        // The locale's notation is tried first, then C notation.
        double d = QLocale().toDouble(v.toString().trimmed(), &ok);
        if (!ok)
            d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return d;
    }
    return v.toDouble();
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    // Text is read only in the stored notation, not the locale's.
    const QDateTime dt = db::parseStoredDateTime(v.toString());
    if (!dt.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
    return dt;
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // Case is ignored, and an empty or blank text reads as false; any other word raises.
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s.isEmpty())
            return false;
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    }
    // Other types are true when their integer value is nonzero.
    return v.toLongLong() != 0;
}

void TField::setValue(const QVariant& value)
{
    m_dataSet->setFieldValue(m_index, value);
}

void TField::setAsString(const QString& text)
{
    if (text.isEmpty()) { // an empty text is no value
        Clear();
        return;
    }
    const QLocale locale;
    switch (m_def.type) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
    case db::ftLargeint: {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        setValue(n);
        return;
    }
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD: {
        bool ok = false;
        double d = locale.toDouble(text.trimmed(), &ok);
        if (!ok)
            d = text.trimmed().toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        setValue(d);
        return;
    }
    case db::ftBoolean:
        // The text is compared untrimmed. Only "true", "1", "false" and "0" are accepted, with
        // case ignored for the words.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            setValue(true);
        else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            setValue(false);
        else
            throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
        return;
    case db::ftDate:
    case db::ftTime:
    case db::ftDateTime: {
        // Date, time and date-time fields all store the parsed QDateTime, so a time alone carries
        // the fixed date from parseDateTimeText.
        const QDateTime dt = parseDateTimeText(text);
        if (!dt.isValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        setValue(dt);
        return;
    }
    default:
        // Any other type takes the text unchanged; the dataset decides whether it fits the field's
        // size.
        setValue(text);
    }
}

void TField::setAsInteger(qint64 value)
{
    setValue(value);
}
void TField::setAsFloat(double value)
{
    setValue(value);
}
void TField::setAsDateTime(const QDateTime& value)
{
    // An invalid date-time is stored as null, which AsDateTime reads back as an invalid QDateTime.
    setValue(value.isValid() ? QVariant(value) : QVariant());
}
void TField::setAsBoolean(bool value)
{
    setValue(value);
}
void TField::Clear()
{
    setValue(QVariant());
}
