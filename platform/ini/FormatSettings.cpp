/*
 * Implements the process-wide format settings and the float text conversions that use their
 * decimal separator. FormatSettings is filled from the system locale on first call and returned by
 * reference, so later changes reach every FloatToStr and every two-argument TryStrToFloat.
 */
#include "ini/FormatSettings.h"
#include "ini/Blanks.h"

#include <QLocale>
#include <cmath>

namespace {

// The first character of a format that is neither a letter nor a blank: the separator.
QChar separatorIn(const QString& format, QChar fallback)
{
    // Apostrophes are skipped too, as they quote literal text in Qt formats: "dd.MM.yyyy" gives
    // '.', "h:mm" gives ':'.
    for (QChar c : format)
        if (!c.isLetter() && c.unicode() > 32 && c != u'\'')
            return c;
    return fallback;
}

} // namespace

TFormatSettings SystemFormatSettings()
{
    const QLocale locale = QLocale::system();
    TFormatSettings s;
    const QString point = locale.decimalPoint();
    // A decimal point of other than one character falls back to '.'.
    s.DecimalSeparator = point.size() == 1 ? point.at(0) : QChar(u'.');
    s.DateSeparator = separatorIn(locale.dateFormat(QLocale::ShortFormat), u'/');
    s.TimeSeparator = separatorIn(locale.timeFormat(QLocale::ShortFormat), u':');
    return s;
}

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = SystemFormatSettings();
    return settings;
}

QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // %g with 15 digits, then the exponent in the short form ("1E20", "1E-5").
    QString text = QString::number(value, 'g', 15);
    // Example: 1e20 prints as "1e+20"; the '+' is dropped and leading exponent zeros are removed
    // down to one digit, giving "1E20", while 1e-05 gives "1E-5".
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        QString sign;
        if (exponent.startsWith(u'-'))
            sign = QStringLiteral("-");
        if (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
            exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = mantissa + u'E' + sign + exponent;
    }
    // Only the mantissa can hold '.', so with a comma separator 12.5 becomes "12,5".
    text.replace(u'.', FormatSettings().DecimalSeparator);
    return text;
}

// Builds a C-notation copy while checking the shape, then converts it with the C locale; value is
// written only on success. Example with ',': " -1,5E3 " becomes "-1.5e3" and gives -1500, while
// "1.5", "1,5,2", "," and "1E" give false.
bool TryStrToFloat(const QString& untrimmed, double& value, QChar decimalSeparator)
{
    const QString text = trimBlanks(untrimmed);
    qsizetype i = 0, n = text.size();
    QByteArray c; // the number in C notation for strtod
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        c.append(char(text.at(i++).unicode()));
    int digits = 0;
    bool separator = false;
    for (; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch >= u'0' && ch <= u'9') {
            c.append(char(ch.unicode()));
            ++digits;
        } else if (ch == decimalSeparator && !separator) {
            c.append('.');
            separator = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        c.append('e');
        ++i;
        if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
            c.append(char(text.at(i++).unicode()));
        int expDigits = 0;
        for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i, ++expDigits)
            c.append(char(text.at(i).unicode()));
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    // The C locale, not strtod: the process's LC_NUMERIC may use another separator.
    bool ok = false;
    const double result = QLocale::c().toDouble(QString::fromLatin1(c), &ok);
    if (!ok || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

bool TryStrToFloat(const QString& text, double& value)
{
    return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}
