#include "ExtractFloat.h"

#include "FormatSettings.h"
#include "errors/Exceptions.h"

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double ExtractFloat(const QString& s)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    qsizetype i = b;
    while (i < e && !isDigit(s.at(i)) && s.at(i) != separator && s.at(i) != u'-')
        ++i;
    if (i == e)
        return 0;
    QString number;
    bool hasSeparator = false, hasDigit = false;
    for (; i < e; ++i) {
        const QChar c = s.at(i);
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
        if (hasSeparator)
            return 0;
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(number));
    }
    double value = 0;
    if (!TryStrToFloat(number, value, separator))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(number));
    return value;
}
