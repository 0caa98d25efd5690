#include "db/SqlLiterals.h"

namespace db {

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
}

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiLetter(u) || u == u'_' || u > 127;
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiLetter(u) || (u >= u'0' && u <= u'9') || u == u'_' || u == u'$' || u > 127;
}

// The word is the keyword (letters only), in any letter case.
bool isWord(QStringView word, const char* keyword)
{
    qsizetype i = 0;
    for (; i < word.size() && keyword[i]; ++i) {
        // Setting bit 5 lowers an ASCII letter's case and turns nothing else into a letter.
        if ((word[i].unicode() | 0x20) != (char16_t(keyword[i]) | 0x20))
            return false;
    }
    return i == word.size() && !keyword[i];
}

// The keywords by their first letter: a word is compared with those only.
bool endsWhereClause(QStringView word)
{
    switch (word.isEmpty() ? 0 : word[0].unicode() | 0x20) {
    case u'g':
        return isWord(word, "GROUP");
    case u'o':
        return isWord(word, "ORDER");
    case u'l':
        return isWord(word, "LIMIT");
    case u'h':
        return isWord(word, "HAVING");
    case u'w':
        return isWord(word, "WINDOW");
    case u'u':
        return isWord(word, "UNION");
    case u'i':
        return isWord(word, "INTERSECT");
    case u'e':
        return isWord(word, "EXCEPT");
    default:
        return false;
    }
}

// Words after which a quoted text may be read as a name or is not a plain value.
bool namesNext(QStringView word)
{
    switch (word.isEmpty() ? 0 : word[0].unicode() | 0x20) {
    case u'c':
        return isWord(word, "COLLATE");
    case u'i':
        return isWord(word, "IN");
    case u'a':
        return isWord(word, "AS");
    case u'e':
        return isWord(word, "ESCAPE");
    default:
        return false;
    }
}

// The end (one past the closing quote) of the quoted token starting at i, or -1 when it is
// not closed. A doubled closing character stands for itself.
qsizetype quotedEnd(const QString& sql, qsizetype i, QChar close)
{
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql.at(j) != close)
            continue;
        if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return -1;
}

} // namespace

std::optional<ParameterisedSql> parameteriseWhereLiterals(const QString& sql)
{
    enum Region { BeforeWhere, InWhere, AfterWhere };
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n && sql.at(i).isSpace())
        ++i;
    if (n - i < 7 || !isWord(QStringView(sql).mid(i, 6), "SELECT") || isNameChar(sql.at(i + 6)))
        return std::nullopt;
    if (!sql.contains(u'\'')) // no text literal: nothing to rewrite
        return std::nullopt;

    // The text is copied as it is (leading blanks included) up to each rewritten literal.
    i = 0;
    qsizetype copied = 0;
    ParameterisedSql out;
    Region region = BeforeWhere;
    int depth = 0;
    bool nameMayFollow = false; // the last token reads a quoted text after it as a name
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'\'') {
            const qsizetype end = quotedEnd(sql, i, u'\'');
            if (end < 0)
                return std::nullopt;
            if (region == InWhere) {
                if ((i > 0 && isNameChar(sql.at(i - 1))) || (end < n && isNameChar(sql.at(end)))
                    || nameMayFollow)
                    return std::nullopt;
                qsizetype k = end;
                while (k < n && sql.at(k).isSpace())
                    ++k;
                if (k < n && (sql.at(k) == u'.' || sql.at(k) == u'('))
                    return std::nullopt;
                const QStringView quoted = QStringView(sql).mid(i + 1, end - i - 2);
                if (quoted.contains(u'\''))
                    out.values.append(
                        quoted.toString().replace(QLatin1String("''"), QLatin1String("'")).toUtf8());
                else
                    out.values.append(quoted.toUtf8());
                if (out.text.isEmpty())
                    out.text.reserve(n);
                out.text.append(QStringView(sql).mid(copied, i - copied));
                out.text.append(u'?');
                copied = end;
            }
            nameMayFollow = false;
            i = end;
            continue;
        }
        if (c == u'"' || c == u'`' || c == u'[') {
            const qsizetype end = quotedEnd(sql, i, c == u'[' ? QChar(u']') : c);
            if (end < 0)
                return std::nullopt;
            nameMayFollow = false;
            i = end;
            continue;
        }
        if (isNameStart(c)) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            const QStringView word = QStringView(sql).mid(i, end - i);
            if (depth == 0) {
                if (region == BeforeWhere && isWord(word, "WHERE"))
                    region = InWhere;
                else if (region == InWhere && endsWhereClause(word))
                    region = AfterWhere;
            }
            nameMayFollow = namesNext(word);
            i = end;
            continue;
        }
        if (c.isDigit()) { // a number, with its exponent, hex digits or a suffix
            qsizetype end = i + 1;
            while (end < n && (isNameChar(sql.at(end)) || sql.at(end) == u'.'))
                ++end;
            nameMayFollow = false;
            i = end;
            continue;
        }
        // Parameters, comments and several statements are not rewritten.
        if (c == u'?' || c == u':' || c == u'@' || c == u'$' || c == u';' || c == u'#')
            return std::nullopt;
        if ((c == u'-' && i + 1 < n && sql.at(i + 1) == u'-')
            || (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*'))
            return std::nullopt;
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            return std::nullopt;
        nameMayFollow = c == u'.';
        ++i;
    }
    if (out.values.isEmpty() || depth != 0)
        return std::nullopt;
    out.text.append(QStringView(sql).mid(copied));
    return out;
}

} // namespace db
