/*
 * Parses delimited fields with double-quote quoting and offers small searches and number tests.
 * Positions are 1-based and are converted to QString's 0-based indexes at each call. Digits are
 * the ASCII '0' to '9' only.
 */
#include "VelmoraStrings.h"

#include "ini/Blanks.h"

namespace {

constexpr QChar Quote = u'"';

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Upper-cases the letters a to z and nothing else.
QString upperAsciiLetters(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

} // namespace

QString GetField(const QString& s, QChar delimiter, int index)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool inQuotes = false;
    // Pass over index delimiters that stand outside quotes; a doubled quote changes nothing.
    for (int passed = 0; passed < index && i < n; ++i) {
        const QChar c = s.at(i);
        if (c == Quote) {
            if (i + 1 < n && s.at(i + 1) == Quote)
                ++i;
            else
                inQuotes = !inQuotes;
        } else if (c == delimiter && !inQuotes) {
            ++passed;
        }
    }
    // Collect up to the next delimiter outside quotes.
    QString field;
    inQuotes = false;
    for (; i < n; ++i) {
        const QChar c = s.at(i);
        if (c == Quote) {
            if (i + 1 < n && s.at(i + 1) == Quote) {
                ++i; // a doubled quote stands for one
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == delimiter && !inQuotes) {
            break;
        }
        // Quotes stay in the collected text, one for a doubled pair. Only an enclosing pair is
        // stripped below, so index 1 of x,"y,z" yields y,z.
        field += c;
    }
    if (!field.isEmpty() && field.front() == Quote && field.back() == Quote)
        field = field.size() == 1 ? QString() : field.mid(1, field.size() - 2);
    return trimBlanks(field);
}

int CountFields(const QString& s, QChar delimiter)
{
    if (s.isEmpty())
        return 0;
    int count = 1;
    bool inQuotes = false;
    for (QChar c : s) {
        // A doubled quote toggles twice and so changes nothing, as in GetField. The text "a,b,"
        // counts 3, the last field being empty.
        if (c == Quote)
            inQuotes = !inQuotes;
        else if (c == delimiter && !inQuotes)
            ++count;
    }
    return count;
}

QString FlattenLines(const QString& s)
{
    QString out = s;
    // Pairs are replaced first so that CR LF gives one blank, not two; a lone CR stays.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\n', u' ');
    return out;
}

bool IsDigitChar(QChar c)
{
    return isDigit(c);
}

bool IsAllDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

int PosFrom(const QString& sub, const QString& s, int from)
{
    if (from < 1)
        from = 1;
    if (sub.isEmpty() || from > s.size())
        return 0;
    const qsizetype at = s.indexOf(sub, from - 1, Qt::CaseSensitive);
    // PosFrom("b", "abcb", 3) searches from index 2, finds 3 and returns 4.
    return at < 0 ? 0 : int(at + 1);
}

bool IsBlank(const QString& s)
{
    for (QChar c : s)
        if (!isBlank(c))
            return false;
    return true;
}

QString ReplaceFirstText(const QString& s, const QString& find, const QString& repl, int from)
{
    // The upper-cased copies keep the length of the originals, so the position found applies to s.
    // For example, ReplaceFirstText("Hello hello", "HELLO", "X", 2) gives "Hello X".
    const int at = PosFrom(upperAsciiLetters(find), upperAsciiLetters(s), from);
    if (at == 0)
        return s;
    return s.left(at - 1) + repl + s.mid(at - 1 + find.size());
}

QString RemoveFirst(const QString& s, const QString& sub)
{
    if (sub.isEmpty())
        return s;
    const qsizetype at = s.indexOf(sub, 0, Qt::CaseSensitive);
    if (at < 0)
        return s;
    return s.left(at) + s.mid(at + sub.size());
}

QString NextWord(const QString& s, int from)
{
    qsizetype i = from < 1 ? 0 : from - 1;
    while (i < s.size() && isBlank(s.at(i)))
        ++i;
    const qsizetype start = i;
    while (i < s.size() && !isBlank(s.at(i)))
        ++i;
    return start < s.size() ? s.mid(start, i - start) : QString();
}

bool IsNumber(const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && s.at(i) == u' ')
        ++i;
    if (i < n && (s.at(i) == u'+' || s.at(i) == u'-'))
        ++i;
    if (i == n)
        return false; // nothing after the spaces and the sign
    while (i < n && isDigit(s.at(i)))
        ++i;
    // A lone "." passes, as StrToFloatDot reads it as 0. Unlike that function, trailing spaces
    // make the result false here.
    if (i < n && s.at(i) == u'.') {
        ++i;
        while (i < n && isDigit(s.at(i)))
            ++i;
    }
    if (i < n && (s.at(i) == u'e' || s.at(i) == u'E')) {
        ++i;
        if (i < n && (s.at(i) == u'+' || s.at(i) == u'-'))
            ++i;
        const qsizetype digits = i;
        while (i < n && isDigit(s.at(i)))
            ++i;
        if (i == digits)
            return false;
    }
    return i == n;
}
