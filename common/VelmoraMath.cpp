/*
 * Parses numbers written with '.' as the decimal point whatever the process locale, by copying the
 * accepted characters into C notation and handing them to the C locale's parser.
 */
#include "VelmoraMath.h"

#include "errors/Exceptions.h"

#include <QLocale>
#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

[[noreturn]] void invalid(const QString& s)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
}

} // namespace

double StrToFloatDot(const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Only the space character is skipped here, not tabs or other blanks.
    while (i < n && s.at(i) == u' ')
        ++i;
    QString c; // the number in C notation
    if (i < n && (s.at(i) == u'+' || s.at(i) == u'-'))
        c += s.at(i++);
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        if (isDigit(s.at(i)))
            ++digits;
        else if (s.at(i) == u'.' && !point)
            point = true;
        else
            break;
        c += s.at(i);
    }
    // A sign alone, or the empty text, has neither digits nor a point, so both "+" and "" throw.
    if (digits == 0 && !point)
        invalid(s);
    if (digits == 0)
        c += u'0'; // a lone point reads as 0
    if (i < n && (s.at(i) == u'e' || s.at(i) == u'E')) {
        c += u'e';
        ++i;
        if (i < n && (s.at(i) == u'+' || s.at(i) == u'-'))
            c += s.at(i++);
        const qsizetype start = i;
        for (; i < n && isDigit(s.at(i)); ++i)
            c += s.at(i);
        // An exponent marker needs digits after it: "1e" and "1e+" throw.
        if (i == start)
            invalid(s);
    }
    while (i < n && s.at(i) == u' ')
        ++i;
    if (i != n)
        invalid(s);
    bool ok = false;
    const double value = QLocale::c().toDouble(c, &ok);
    // A value too large for a double, such as 1e400, is refused by one test or the other.
    if (!ok || !std::isfinite(value))
        invalid(s);
    return value;
}
