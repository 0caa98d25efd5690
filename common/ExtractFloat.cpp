/*
 * Pulls the first number out of free text. It skips characters until a digit, the current decimal
 * separator or a minus sign. It then gathers digits, at most one separator and a leading minus,
 * and converts that run with TryStrToFloat.
 */
#include "ExtractFloat.h"

#include "FormatSettings.h"
#include "errors/Exceptions.h"
#include "ini/Blanks.h"

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double ExtractFloat(const QString& s)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    const QString text = trimBlanks(s);
    const qsizetype e = text.size();
    qsizetype i = 0;
    while (i < e && !isDigit(text.at(i)) && text.at(i) != separator && text.at(i) != u'-')
        ++i;
    // No such character at all, as in "abc", gives 0.
    if (i == e)
        return 0;
    QString number;
    bool hasSeparator = false, hasDigit = false;
    for (; i < e; ++i) {
        const QChar c = text.at(i);
        if (isDigit(c)) {
            hasDigit = true;
        } else if (c == separator && !hasSeparator) {
            hasSeparator = true;
        } else if (!(c == u'-' && number.isEmpty())) {
            break;
        }
        number += c;
    }
    if (!hasDigit) {
        // A separator with no digit, as in "." or "-.", gives 0, whereas "-" alone throws below.
        if (hasSeparator)
            return 0;
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(number));
    }
    double value = 0;
    if (!TryStrToFloat(number, value, separator))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(number));
    return value;
}
