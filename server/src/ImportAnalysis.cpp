/*
 * Guesses how a delimited text file is laid out for the import: which delimiter its lines use, and
 * which date order and time format its values fit. Candidates are kept as comma-terminated lists.
 * InferDateTimeFormats reads the fields line by line, and StrikeDateOrders and StrikeTimeFormats
 * strike every candidate a value rules out; reading stops once one of each is left. The remaining
 * routines turn locale settings and the user's choices into delimiters, date formats and scratch
 * file names.
 */
#include "ImportAnalysis.h"

#include "VelmoraFile.h"
#include "VelmoraStrings.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>

namespace ImportAnalysis {

namespace {

const QChar Comma = QLatin1Char(',');
const QChar Blank = QLatin1Char(' ');

// A time-format list entry: the format in double quotes, then a comma.
QString timeEntry(const char* format)
{
    // "h:m" gives "h:m" in quotes followed by a comma; the closing quote keeps "h:m" from matching
    // the start of "h:m:s" when an entry is struck.
    return QLatin1Char('"') + QLatin1String(format) + QStringLiteral("\",");
}

QString strikeDate(const QString& orders, const char* order)
{
    return RemoveFirst(orders, QLatin1String(order) + Comma);
}

QString strikeTime(const QString& formats, const char* format)
{
    return RemoveFirst(formats, timeEntry(format));
}

// Trim as the value tests do: every character up to and including the blank goes at
// both ends.
QString trimmed(const QString& s)
{
    // Every code unit at or below 32 counts, so tabs and line ends go with blanks: " \t12/5 "
    // becomes "12/5".
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && s.at(start).unicode() <= 32)
        ++start;
    while (end > start && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(start, end - start);
}

// A cursor over a value, 1-based as the text routines count.
struct Cursor {
    const QString& s;
    int pos = 1;

    bool beforeLast() const { return pos < s.size(); }
    QChar current() const { return s.at(pos - 1); }
    QString digits()
    {
        QString out;
        TakeDigits(s, pos, out);
        return out;
    }
    // Takes any character as a separator when the cursor stands before the last one.
    bool separator(QChar* taken = nullptr, bool blankAllowed = true)
    {
        // With blankAllowed false a blank is left in place, so the time test keeps " pm" for the
        // am/pm word instead of taking the blank as a seconds separator.
        if (!beforeLast() || (!blankAllowed && current() == Blank))
            return false;
        if (taken)
            *taken = current();
        ++pos;
        return true;
    }
};

void replaceFirst(QString& s, const QString& find, const QString& by)
{
    const qsizetype at = s.indexOf(find, 0, Qt::CaseSensitive);
    if (at >= 0)
        s.replace(at, find.size(), by);
}

// The first character that is no letter: the separator a date or time format uses.
QChar separatorOf(const QString& format, QChar fallback)
{
    // Apostrophes are skipped as well as letters, since they quote literal text in Qt formats:
    // "dd.MM.yyyy" gives '.'.
    for (const QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\''))
            return c;
    return fallback;
}

} // namespace

QString allDateOrders()
{
    return QStringLiteral("MDY,YMD,DMY,DYM,MYD,YDM,");
}

QString allTimeFormats()
{
    return timeEntry("h:m:s.zzz ampm") + timeEntry("h:m:s ampm") + timeEntry("h:m ampm")
        + timeEntry("h:m:s.zzz") + timeEntry("h:m:s") + timeEntry("h:m");
}

int GuessDelimiter(const QStringList& lines)
{
    return GuessDelimiterOf(lines.join(QLatin1Char('\n')).toUtf8());
}

int GuessDelimiterOf(QByteArrayView text)
{
    // Quotes are counted as the field routines count them: each one opens or closes quoting.
    bool inQuotes = false, semicolon = false, comma = false, blank = false;
    // Priority is Tab, then semicolon, comma and blank; nothing inside quotes counts, so "x y",1
    // hides its blank and gives dcComma.
    for (const char c : text) {
        if (c == '"')
            inQuotes = !inQuotes;
        else if (inQuotes)
            continue;
        else if (c == '\t')
            return dcTab; // one Tab wins over everything else
        else if (c == ';')
            semicolon = true;
        else if (c == ',')
            comma = true;
        else if (c == ' ')
            blank = true;
    }
    if (semicolon)
        return dcSemicolon;
    if (comma)
        return dcComma;
    if (blank)
        return dcSpace;
    return dcOther;
}

bool DelimiterOf(int choice, const QString& otherText, QChar& delimiter)
{
    switch (choice) {
    case dcTab:
        delimiter = QLatin1Char('\t');
        return true;
    case dcSemicolon:
        delimiter = QLatin1Char(';');
        return true;
    case dcComma:
        delimiter = Comma;
        return true;
    case dcSpace:
        delimiter = Blank;
        return true;
    case dcOther:
        // An empty other text gives false and leaves delimiter as it was, as any choice outside
        // the five does; otherwise only its first character is used.
        if (otherText.isEmpty())
            return false;
        delimiter = otherText.at(0);
        return true;
    default:
        return false;
    }
}

void TakeDigits(const QString& s, int& position, QString& out)
{
    // position is 1-based and is left on the first character that is no digit; out is appended to,
    // never cleared.
    while (position >= 1 && position <= s.size() && IsDigitChar(s.at(position - 1))) {
        out += s.at(position - 1);
        ++position;
    }
}

QString StrikeDateOrders(const QString& value, QString orders)
{
    // A value counts only as three groups of one to four digits parted by the same separator, with
    // at most one group longer than two digits; anything else returns orders unchanged. Text after
    // the third group is not looked at.
    const QString v = trimmed(value);
    Cursor c { v };
    const QString g1 = c.digits();
    if (g1.isEmpty() || g1.size() > 4)
        return orders;
    QChar s1;
    if (!c.separator(&s1))
        return orders;
    const QString g2 = c.digits();
    if (g2.isEmpty() || g2.size() > 4 || (g1.size() > 2 && g2.size() > 2))
        return orders;
    QChar s2;
    if (!c.separator(&s2) || s2 != s1)
        return orders;
    const QString g3 = c.digits();
    if (g3.isEmpty() || g3.size() > 4 || (g3.size() > 2 && (g1.size() > 2 || g2.size() > 2)))
        return orders;

    // For "25/12/2023": 25 strikes MDY and MYD, 2023 strikes DYM and YDM above 12 and YMD above
    // 31, leaving "DMY,".
    const int a = g1.toInt();
    const int b = g2.toInt();
    const int cc = g3.toInt();
    // Above 12 no month, above 31 neither day nor month.
    if (a > 12)
        for (const char* o : { "MDY", "MYD" })
            orders = strikeDate(orders, o);
    if (b > 12)
        for (const char* o : { "DMY", "YMD" })
            orders = strikeDate(orders, o);
    if (cc > 12)
        for (const char* o : { "DYM", "YDM" })
            orders = strikeDate(orders, o);
    if (a > 31)
        for (const char* o : { "DMY", "DYM", "MDY", "MYD" })
            orders = strikeDate(orders, o);
    if (b > 31)
        for (const char* o : { "DMY", "MDY", "YDM", "YMD" })
            orders = strikeDate(orders, o);
    if (cc > 31)
        for (const char* o : { "DYM", "MYD", "YDM", "YMD" })
            orders = strikeDate(orders, o);
    return orders;
}

QString StrikeTimeFormats(const QString& value, QString formats)
{
    // Reads hours and minutes of one or two digits with any separator, then optional seconds and
    // up to three fraction digits after separators that are not blank, then an optional word of at
    // most two characters; a value breaking these limits changes nothing.
    const QString v = trimmed(value);
    Cursor c { v };
    const QString h = c.digits();
    if (h.isEmpty() || h.size() > 2)
        return formats;
    if (!c.separator())
        return formats;
    const QString m = c.digits();
    if (m.isEmpty() || m.size() > 2)
        return formats;
    const bool sep2 = c.separator(nullptr, false);
    const QString s = c.digits();
    if (s.size() > 2)
        return formats;
    const bool sep3 = c.separator(nullptr, false);
    const QString z = c.digits();
    if (z.size() > 3)
        return formats;
    const bool sep4 = c.separator();
    const QString w = c.pos > v.size() ? QString() : NextWord(v, c.pos);
    if (w.size() > 2)
        return formats;

    // Each part found or missing rules out the formats that lack or need it: "9:05" has no
    // seconds, fraction or word, so only "h:m" is left.
    if (!sep2 && s.isEmpty())
        for (const char* f : { "h:m:s.zzz ampm", "h:m:s ampm", "h:m:s.zzz", "h:m:s" })
            formats = strikeTime(formats, f);
    if (!sep3 && z.isEmpty())
        for (const char* f : { "h:m:s.zzz ampm", "h:m:s.zzz" })
            formats = strikeTime(formats, f);
    if (!sep4 && w.isEmpty())
        for (const char* f : { "h:m:s.zzz ampm", "h:m:s ampm", "h:m ampm" })
            formats = strikeTime(formats, f);
    if (sep4 && !w.isEmpty())
        for (const char* f : { "h:m:s.zzz", "h:m:s", "h:m" })
            formats = strikeTime(formats, f);
    if (sep3 && !z.isEmpty())
        for (const char* f : { "h:m:s ampm", "h:m ampm", "h:m:s", "h:m" })
            formats = strikeTime(formats, f);
    if (sep2 && !s.isEmpty())
        for (const char* f : { "h:m ampm", "h:m" })
            formats = strikeTime(formats, f);
    return formats;
}

bool HasOneCandidate(const QString& list)
{
    return CountFields(list, Comma) == 2;
}

Inference InferDateTimeFormats(const QStringList& lines, QChar delimiter)
{
    return InferDateTimeFormats(
        lines.size(), [&lines](qsizetype i) { return lines.at(i); }, delimiter);
}

Inference InferDateTimeFormats(qsizetype count, const std::function<QString(qsizetype)>& lineAt,
    QChar delimiter, const std::function<void(qsizetype done)>& progress)
{
    // The field count comes from the first line only, so any further fields of later lines are
    // never read.
    Inference result;
    QString orders = allDateOrders();
    QString formats = allTimeFormats();
    const int fieldCount = count == 0 ? 0 : CountFields(lineAt(0), delimiter);
    bool done = false;
    for (qsizetype line = 0; line < count && !done; ++line) {
        ++result.linesExamined;
        const QString text = lineAt(line);
        for (int index = 0; index < fieldCount && !done; ++index) {
            const QString f = GetField(text, delimiter, index);
            ++result.fieldsExamined;
            // Every test starts with a digit: a field without one strikes nothing.
            if (std::none_of(f.begin(), f.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                continue;
            // A field is also split at its first blank, so "25/12/2023 09:05" tests its date part
            // in w and its time part in r besides the whole.
            const QString w = GetField(f, Blank, 0);
            const QString r = RemoveFirst(f, w + Blank);
            orders = StrikeDateOrders(f, orders);
            formats = StrikeTimeFormats(f, formats);
            orders = StrikeDateOrders(w, orders);
            formats = StrikeTimeFormats(r, formats);
            // Down to one candidate each; or none left in either, when nothing can change.
            done = (HasOneCandidate(orders) && HasOneCandidate(formats))
                || (orders.isEmpty() && formats.isEmpty());
        }
        if (progress && (line & 0xFFFF) == 0xFFFF)
            progress(line + 1);
    }
    result.dateOrder = GetField(orders, Comma, 0);
    result.timeFormat = GetField(formats, Comma, 0);
    return result;
}

QString DateOrderFromShortDateFormat(const QString& shortDateFormat, QChar dateSeparator)
{
    // Expects lowercase parts: "dd/mm/yyyy" with '/' becomes "ddmmyyyy", then "DMY". Each longer
    // run is collapsed before its single letter is raised, so one letter stays per part.
    QString order = shortDateFormat;
    order.remove(dateSeparator, Qt::CaseSensitive);
    replaceFirst(order, QStringLiteral("mm"), QStringLiteral("m"));
    replaceFirst(order, QStringLiteral("m"), QStringLiteral("M"));
    replaceFirst(order, QStringLiteral("dd"), QStringLiteral("d"));
    replaceFirst(order, QStringLiteral("d"), QStringLiteral("D"));
    replaceFirst(order, QStringLiteral("yyyy"), QStringLiteral("y"));
    replaceFirst(order, QStringLiteral("yy"), QStringLiteral("y"));
    replaceFirst(order, QStringLiteral("y"), QStringLiteral("Y"));
    return order;
}

LocaleFormats CurrentLocaleFormats()
{
    const QLocale locale;
    LocaleFormats formats;
    formats.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    formats.dateSeparator = separatorOf(formats.shortDateFormat, QLatin1Char('/'));
    formats.timeSeparator = separatorOf(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    const QString point = locale.decimalPoint();
    // Only the first character of the locale's decimal point is kept, and '.' when it is empty.
    formats.decimalSeparator = point.isEmpty() ? QLatin1Char('.') : point.at(0);
    return formats;
}

bool IsValidDateOrder(const QString& order)
{
    const QString o = order.toLower();
    return o.size() == 3 && o.count(QLatin1Char('d')) == 1 && o.count(QLatin1Char('m')) == 1
        && o.count(QLatin1Char('y')) == 1;
}

QString MakeDateFormat(const QString& dateOrder, bool leadingZeros, bool fourDigitYears, QChar dateDelimiter)
{
    const QChar slash = QLatin1Char('/');
    // Built with '/' first, and dateDelimiter is put in at the end. The letters are matched in
    // lowercase, so "dmy" with leading zeros, four-digit years and '.' gives "dd.mm.yyyy".
    QString format = dateOrder.left(1) + slash + dateOrder.mid(1, 1) + slash + dateOrder.mid(2, 1);
    if (leadingZeros) {
        replaceFirst(format, QStringLiteral("d"), QStringLiteral("dd"));
        replaceFirst(format, QStringLiteral("m"), QStringLiteral("mm"));
        if (fourDigitYears)
            replaceFirst(format, QStringLiteral("y"), QStringLiteral("yyyy"));
    } else if (fourDigitYears) {
        replaceFirst(format, QStringLiteral("y"), QStringLiteral("yyyy"));
    }
    format.replace(slash, dateDelimiter);
    return format;
}

QString MakeTempFileName(int number)
{
    const QString folder = GetTempFolder();
    // The low 16 bits of the number in uppercase hex: 300 gives "_TC12C.TMP" in the temp folder,
    // and for a nonzero number no file is made.
    auto nameOf = [&folder](int n) {
        return folder + QStringLiteral("_TC") + QString::number(n, 16).toUpper() + QStringLiteral(".TMP");
    };
    if (number != 0)
        return nameOf(number & 0xFFFF);
    // Number 0: a name not in use yet, created empty so that it stays ours.
    const int start = int(QDateTime::currentMSecsSinceEpoch() & 0xFFFF);
    for (int i = 0; i < 0x10000; ++i) {
        // Walks all 65536 names from a clock-based start, with 0 taken as 1; NewOnly opens only a
        // file that did not exist yet.
        const int n = ((start + i) & 0xFFFF) == 0 ? 1 : (start + i) & 0xFFFF;
        QFile file(nameOf(n));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
    }
    return nameOf(1);
}

} // namespace ImportAnalysis
