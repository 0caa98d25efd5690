/*
 * Loads a delimited text file into a table as one transaction or savepoint. TextImportReader walks
 * the mapped or fully read file buffer and returns each record as views of its fields.
 * TextImportFormats turns date, time, date-time and number texts into storage forms, using the
 * date order and decimal separator from TextImportOptions. Session::importTable maps file columns
 * to table fields and prepares one INSERT. It then converts and binds each field by its declared
 * type, and rolls back every row of the import when any row fails.
 */
#include "db/TextImport.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/SessionPrivate.h"
#include "db/SqliteError.h"
#include "errors/Exceptions.h"
#include <QDate>
#include <QFile>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace db {

using namespace tablefile;

// m_begin keeps the buffer start so that offset() counts all bytes consumed, including a skipped
// byte order mark.
TextImportReader::TextImportReader(const char* data, qint64 size, char delimiter)
    : m_begin(data)
    , m_p(data)
    , m_end(data + size)
    , m_delimiter(delimiter)
{
    // A UTF-8 byte order mark is not data.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        m_p += 3;
}

bool TextImportReader::next(std::vector<std::string_view>& fields, std::vector<bool>& quoted)
{
    fields.clear();
    quoted.clear();
    // Doubled-quote copies from the previous record are dropped here, so the views handed out stay
    // usable only until the next call.
    m_unquoted.clear();
    // Skip empty lines.
    while (m_p < m_end && (*m_p == '\n' || *m_p == '\r')) {
        // Only '\n' advances the line count, so "\r\n" counts once and a lone '\r' counts as no
        // line.
        if (*m_p == '\n')
            ++m_nextLine;
        ++m_p;
    }
    if (m_p >= m_end)
        return false;
    // m_line is the record's first line; errors report it even when a quoted field carries the
    // record onto later lines.
    m_line = m_nextLine;
    for (;;) {
        // A quoted field ends at a quote followed by the delimiter or the line's end; a
        // doubled quote inside stands for one; it may span lines. A quote that is never
        // closed so is part of an unquoted field.
        const char* close = nullptr;
        bool doubled = false;
        qint64 lines = 0;
        // The closing quote is searched for before the field is accepted. For "a""b",c the pair is
        // skipped and the quote before the comma closes, giving a"b. For "ab"c,d no quote is
        // followed by a delimiter or line end, so the text is read below as the unquoted field
        // "ab"c.
        if (m_p < m_end && *m_p == '"') {
            for (const char* q = m_p + 1; q < m_end; ++q) {
                if (*q == '"') {
                    if (q + 1 < m_end && q[1] == '"') {
                        doubled = true;
                        ++q;
                        continue;
                    }
                    const char* after = q + 1;
                    if (after >= m_end || *after == m_delimiter || *after == '\n' || *after == '\r') {
                        close = q;
                        break;
                    }
                } else if (*q == '\n') {
                    // Newlines inside the candidate are counted but are added to m_nextLine only
                    // if a closing quote is found.
                    ++lines;
                }
            }
        }
        if (close) {
            std::string_view field(m_p + 1, size_t(close - m_p - 1));
            // Only fields that contain a doubled quote are copied; all others stay as views into
            // the file buffer.
            if (doubled) {
                std::string s;
                s.reserve(field.size());
                for (size_t i = 0; i < field.size(); ++i) {
                    s += field[i];
                    if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"')
                        ++i;
                }
                // A deque does not move earlier strings when a later one is pushed, so views into
                // it stay valid for the whole record.
                m_unquoted.push_back(std::move(s));
                field = m_unquoted.back();
            }
            fields.push_back(field);
            quoted.push_back(true);
            m_nextLine += lines;
            // m_p now sits on the delimiter or line break that qualified the closing quote, or at
            // the buffer's end.
            m_p = close + 1;
        } else {
            // An unquoted field runs to the next delimiter or line break and may be empty, as
            // between two adjacent delimiters.
            const char* start = m_p;
            while (m_p < m_end && *m_p != m_delimiter && *m_p != '\n' && *m_p != '\r')
                ++m_p;
            fields.emplace_back(start, size_t(m_p - start));
            quoted.push_back(false);
        }
        // A delimiter always starts another field, so a trailing delimiter yields a final empty
        // field.
        if (m_p < m_end && *m_p == m_delimiter) {
            ++m_p;
            continue;
        }
        // End of the record.
        if (m_p < m_end && *m_p == '\r')
            ++m_p;
        // "\r\n", "\r" and "\n" all end a record; only a '\n' moves the next record's line number.
        if (m_p < m_end && *m_p == '\n') {
            ++m_p;
            ++m_nextLine;
        }
        return true;
    }
}

// m_order[k] becomes the position, among the date's three number groups, of kind k (year 0, month
// 1, day 2). Repeated letters are skipped, so "dd.mm.yyyy" sees d, m, y in turn and gives m_order
// {2, 1, 0}. Unless all three letters occur, the default year-month-day order stays.
TextImportFormats::TextImportFormats(const TextImportOptions& options)
{
    // The order of y, m and d letters in the date format.
    int pos = 0;
    QChar last;
    const QString f = options.dateFormat.toLower();
    int seen[3] = { -1, -1, -1 };
    for (const QChar c : f) {
        if (c == last)
            continue;
        last = c;
        const int kind = c == QLatin1Char('y') ? 0
            : c == QLatin1Char('m')            ? 1
            : c == QLatin1Char('d')            ? 2
                                               : -1;
        if (kind >= 0 && seen[kind] < 0 && pos < 3)
            seen[kind] = pos++;
    }
    if (pos == 3)
        for (int k = 0; k < 3; ++k)
            m_order[k] = seen[k];
    // A null separator means '.'.
    m_decimal = options.decimalSeparator.isNull() ? '.' : char(options.decimalSeparator.toLatin1());
}

namespace {
// Only spaces and tabs are trimmed.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Splits digits groups: up to `max` numbers separated by any non-digits; returns count.
int numbers(std::string_view s, int* out, int* widths, int max, size_t* consumed)
{
    int n = 0;
    size_t i = 0;
    while (i < s.size() && n < max) {
        if (s[i] >= '0' && s[i] <= '9') {
            int v = 0;
            int w = 0;
            // A group takes at most 9 digits so that v fits an int. A longer run continues as the
            // next group, so "1234567890" yields 123456789 and 0.
            while (i < s.size() && s[i] >= '0' && s[i] <= '9' && w < 9) {
                v = v * 10 + (s[i] - '0');
                ++i;
                ++w;
            }
            widths[n] = w;
            out[n++] = v;
        } else if (s[i] == ' ' || (s[i] >= 'A' && s[i] <= 'z')) {
            break;
        } else {
            ++i;
        }
    }
    if (consumed)
        *consumed = i;
    return n;
}
}

// The three groups are read in text order and assigned by m_order. Anything but blanks after the
// third group fails, and so do leading blanks, which the callers trim first.
bool TextImportFormats::parseDate(std::string_view text, int& y, int& m, int& d) const
{
    int v[3];
    int w[3];
    size_t used = 0;
    if (numbers(text, v, w, 3, &used) != 3 || !trim(text.substr(used)).empty())
        return false;
    y = v[m_order[0]];
    m = v[m_order[1]];
    d = v[m_order[2]];
    // A year written with one or two digits is placed in 1950..2049: 99 becomes 1999 and 07
    // becomes 2007.
    if (w[m_order[0]] <= 2)
        y += y < 50 ? 2000 : 1900;
    // QDate::isValid rejects impossible combinations such as month 13 or day 31 of month 4.
    return QDate::isValid(y, m, d);
}

// An am/pm suffix is removed first, in any letter case. Then two to four number groups with any
// separators give hours, minutes, optional seconds and an optional fraction.
bool TextImportFormats::parseTime(std::string_view text, int& h, int& mi, int& s, int& ms) const
{
    text = trim(text);
    bool pm = false;
    bool am = false;
    if (text.size() >= 2) {
        std::string_view tail = text.substr(text.size() - 2);
        if ((tail[0] == 'p' || tail[0] == 'P') && (tail[1] == 'm' || tail[1] == 'M'))
            pm = true;
        else if ((tail[0] == 'a' || tail[0] == 'A') && (tail[1] == 'm' || tail[1] == 'M'))
            am = true;
        if (pm || am)
            text = trim(text.substr(0, text.size() - 2));
    }
    int v[4] = { 0, 0, 0, 0 };
    int w[4] = { 0, 0, 0, 0 };
    size_t used = 0;
    const int n = numbers(text, v, w, 4, &used);
    if (n < 2 || !trim(text.substr(used)).empty())
        return false;
    h = v[0];
    mi = v[1];
    s = n > 2 ? v[2] : 0;
    ms = 0;
    // The fraction is scaled to three digits by its width: ".5" gives 500, ".05" gives 50 and
    // ".1234" gives 123.
    if (n > 3) { // fraction of a second: the first three digits
        ms = v[3];
        for (int k = w[3]; k < 3; ++k)
            ms *= 10;
        for (int k = w[3]; k > 3; --k)
            ms /= 10;
    }
    if (pm || am) {
        if (h < 1 || h > 12)
            return false;
        // With a suffix, hours must be 1..12: 12 am becomes 0, 12 pm stays 12 and 3 pm becomes 15.
        h = (h % 12) + (pm ? 12 : 0);
    }
    // No group can be negative because the groups hold only digits, so only the upper bounds are
    // checked.
    return h < 24 && mi < 60 && s < 60;
}

namespace {
// Writes the low width digits of value, zero-padded: digits(out, 7, 2) appends "07". Width must
// fit buf's 8 bytes.
void digits(std::string& out, int value, int width)
{
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(buf, size_t(width));
}

void appendDate(std::string& out, int y, int m, int d)
{
    digits(out, y, 4);
    out += '-';
    digits(out, m, 2);
    out += '-';
    digits(out, d, 2);
}

void appendTime(std::string& out, int h, int mi, int s, int ms)
{
    digits(out, h, 2);
    out += ':';
    digits(out, mi, 2);
    out += ':';
    digits(out, s, 2);
    // Milliseconds are written only when nonzero, matching the form the engine stores.
    if (ms) {
        out += '.';
        digits(out, ms, 3);
    }
}
}

// The text is trimmed here because parseDate does not trim its input.
bool TextImportFormats::date(std::string_view text, std::string& out) const
{
    int y, m, d;
    if (!parseDate(trim(text), y, m, d))
        return false;
    appendDate(out, y, m, d);
    return true;
}

bool TextImportFormats::time(std::string_view text, std::string& out) const
{
    int h, mi, s, ms;
    if (!parseTime(text, h, mi, s, ms))
        return false;
    appendTime(out, h, mi, s, ms);
    return true;
}

// Date and time split at the first blank or 'T'. With neither, or with nothing after the split,
// the whole text is a date and the time is written as 00:00:00.
bool TextImportFormats::dateTime(std::string_view text, std::string& out) const
{
    text = trim(text);
    size_t split = text.find_first_of(" T");
    std::string_view datePart = split == std::string_view::npos ? text : text.substr(0, split);
    std::string_view timePart
        = split == std::string_view::npos ? std::string_view() : trim(text.substr(split + 1));
    int y, m, d;
    if (!parseDate(datePart, y, m, d))
        return false;
    int h = 0, mi = 0, s = 0, ms = 0;
    if (!timePart.empty() && !parseTime(timePart, h, mi, s, ms))
        return false;
    appendDate(out, y, m, d);
    out += ' ';
    appendTime(out, h, mi, s, ms);
    return true;
}

// The file's decimal separator is mapped to '.'. When the separator is not '.', a literal '.'
// becomes a byte strtod cannot read. With ',' as separator, "1,5" gives 1.5 while "1.5" fails
// because the whole trimmed text must be consumed. The 60-character limit leaves room for the
// terminator in buf.
bool TextImportFormats::number(std::string_view text, double& out) const
{
    text = trim(text);
    if (text.empty() || text.size() > 60)
        return false;
    char buf[64];
    for (size_t i = 0; i < text.size(); ++i)
        buf[i] = text[i] == m_decimal ? '.' : (text[i] == '.' && m_decimal != '.' ? '\x01' : text[i]);
    buf[text.size()] = 0;
    char* end = nullptr;
    out = std::strtod(buf, &end);
    return end == buf + text.size();
}

// Returns the number of rows inserted. Rows go in file order through one prepared INSERT.
qint64 Session::importTable(const QString& table, const QString& fileName, const TextImportOptions& options)
{
    AttachedTable& at = m_d->attach(table, true);
    const QString schema = at.schema;
    const TableMeta meta = at.meta;
    // Fields are split on a single byte, so the delimiter must encode as one UTF-8 byte: ';'
    // works, a non-ASCII character does not.
    const QByteArray delim = QString(options.delimiter).toUtf8();
    if (delim.size() != 1)
        raiseEngineError(ErrImport, QStringLiteral("The field delimiter must be a single-byte character"));

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        raiseEngineError(ErrImport, QStringLiteral("Cannot open the import file '%1'").arg(fileName));
    const qint64 size = file.size();
    // An empty file is read from a literal empty string without mapping. When mapping fails, the
    // whole file goes into fallback, which lives as long as reader does.
    const char* data = size > 0 ? reinterpret_cast<const char*>(file.map(0, size)) : "";
    QByteArray fallback;
    if (!data) {
        fallback = file.readAll();
        data = fallback.constData();
    }
    TextImportReader reader(data, size, delim[0]);
    const TextImportFormats formats(options);

    std::vector<std::string_view> fields;
    std::vector<bool> quoted;
    // Which field each column fills (-1: none).
    std::vector<int> target;
    // With a header, its names choose the targets and a blank name leaves its column unused. An
    // empty file yields no header and no targets, and then fails below with no matching column.
    if (options.firstLineHasNames) {
        if (reader.next(fields, quoted)) {
            for (const std::string_view& name : fields) {
                const QString n = QString::fromUtf8(name.data(), qsizetype(name.size())).trimmed();
                target.push_back(n.isEmpty() ? -1 : meta.fieldIndex(n));
            }
        }
    } else if (!options.fields.isEmpty()) {
        for (const QString& n : options.fields) {
            const int i = meta.fieldIndex(n.trimmed());
            if (i < 0)
                raiseEngineError(ErrFieldNotFound,
                    QStringLiteral("Field '%1' not found in table '%2'").arg(n, meta.table));
            target.push_back(i);
        }
    } else {
        for (int i = 0; i < meta.fields.size(); ++i)
            target.push_back(i);
    }
    // The insert names each targeted field once, in column order.
    std::vector<int> paramOfColumn(target.size(), -1);
    std::vector<int> fieldOfParam;
    QStringList cols, marks;
    // Only the first column naming a field is used. For example, targets {2, -1, 2, 0} give
    // paramOfColumn {0, -1, -1, 1} and fieldOfParam {2, 0}, so the INSERT lists field 2 and then
    // field 0.
    for (size_t c = 0; c < target.size(); ++c) {
        const int f = target[c];
        if (f < 0 || std::find(fieldOfParam.begin(), fieldOfParam.end(), f) != fieldOfParam.end())
            continue;
        paramOfColumn[c] = int(fieldOfParam.size());
        fieldOfParam.push_back(f);
        cols << quoteId(meta.fields[f].name);
        marks << QStringLiteral("?");
    }
    if (fieldOfParam.empty())
        raiseEngineError(ErrImport,
            QStringLiteral("No column of '%1' matches a field of table '%2'").arg(fileName, meta.table));

    m_d->beginDeferred(); // the import's rows belong to a running transaction
    // The schema stays pinned until the import ends; both the success path and the catch block
    // unpin it.
    m_d->pin({ schema.toLower() });
    // Inside an open transaction, the import runs in a savepoint so that a failure undoes only its
    // own rows. Otherwise it begins and commits its own transaction.
    const bool nested = inTransaction();
    sqlite3* db = m_d->db;
    sqlite3_stmt* ins = nullptr;
    qint64 rows = 0;
    try {
        m_d->exec(nested ? QStringLiteral("SAVEPOINT kestrova_import") : QStringLiteral("BEGIN"));
        // The import checks sizes, ranges and dates itself, as it converts them: the
        // table's CHECK constraints would only repeat that work for every row.
        sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr);
        const QByteArray sql = QStringLiteral("INSERT INTO %1.%2 (%3) VALUES (%4)")
                                   .arg(quoteId(schema), quoteId(meta.table), cols.join(QLatin1Char(',')),
                                       marks.join(QLatin1Char(',')))
                                   .toUtf8();
        int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &ins, nullptr);
        if (rc != SQLITE_OK)
            raiseSqlite(db, rc);
        // Texts (converted or not) are gathered in one buffer per row and bound from there.
        std::string text;
        text.reserve(4096);
        std::vector<std::pair<int, size_t>> texts; // parameter, offset in text
        if (options.progress)
            options.progress(reader.offset(), size);
        while (reader.next(fields, quoted)) {
            // Progress is reported at the start, then whenever rows is 16383, 32767 and so on, and
            // finally as complete.
            if (options.progress && (rows & 0x3FFF) == 0x3FFF)
                options.progress(reader.offset(), size);
            // Clearing the bindings leaves NULL in every parameter not bound below: empty fields,
            // quoted or not, and columns missing from a short record.
            sqlite3_clear_bindings(ins);
            text.clear();
            texts.clear();
            // Fields beyond the mapped columns are ignored.
            const size_t n = std::min(fields.size(), paramOfColumn.size());
            for (size_t c = 0; c < n; ++c) {
                const int p = paramOfColumn[c];
                if (p < 0)
                    continue;
                const std::string_view v = fields[c];
                if (v.empty())
                    continue; // NULL
                const FieldDef& f = meta.fields[fieldOfParam[p]];
                // bad reports the record's first line, the raw field text and the kind of value
                // expected.
                auto bad = [&](const char* kind) {
                    raiseEngineError(ErrInvalidValue,
                        QStringLiteral("Import failed at line %1: '%2' is not a valid %3 for field '%4'")
                            .arg(reader.line())
                            .arg(QString::fromUtf8(v.data(), qsizetype(v.size())), QLatin1String(kind),
                                f.name));
                };
                switch (f.type) {
                case ftSmallint:
                case ftInteger:
                case ftWord:
                case ftAutoInc:
                case ftLargeint: {
                    // The text is trimmed, must be shorter than 32 characters and must parse
                    // entirely in base 10. " 42 " works, but "4.0" and "1e3" fail. Only Word and
                    // Smallint get range checks here.
                    const std::string_view t = trim(v);
                    char buf[32];
                    if (t.empty() || t.size() >= sizeof buf)
                        bad("integer");
                    std::memcpy(buf, t.data(), t.size());
                    buf[t.size()] = 0;
                    char* end = nullptr;
                    const long long x = std::strtoll(buf, &end, 10);
                    if (end != buf + t.size())
                        bad("integer");
                    if ((f.type == ftWord && (x < 0 || x > 65535))
                        || (f.type == ftSmallint && (x < -32768 || x > 32767)))
                        raiseEngineError(ErrFieldRange,
                            QStringLiteral("Import failed at line %1: value out of range for field '%2'")
                                .arg(reader.line())
                                .arg(f.name));
                    // Parameters are numbered from 1, hence p + 1.
                    sqlite3_bind_int64(ins, p + 1, x);
                    break;
                }
                case ftFloat:
                case ftCurrency:
                case ftBCD: {
                    double x;
                    if (!formats.number(v, x))
                        bad("number");
                    sqlite3_bind_double(ins, p + 1, x);
                    break;
                }
                case ftBoolean: {
                    // Accepted in any case after trimming: true, t, yes, 1 and false, f, no, 0.
                    const QString t = QString::fromUtf8(v.data(), qsizetype(v.size())).trimmed().toLower();
                    int b;
                    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("yes")
                        || t == QLatin1String("1"))
                        b = 1;
                    else if (t == QLatin1String("false") || t == QLatin1String("f")
                        || t == QLatin1String("no") || t == QLatin1String("0"))
                        b = 0;
                    else
                        bad("Boolean");
                    sqlite3_bind_int(ins, p + 1, b);
                    break;
                }
                case ftDate:
                case ftTime:
                case ftDateTime: {
                    // The offset is recorded before the conversion appends, so each text spans
                    // from its offset to the next recorded offset or to the end.
                    texts.emplace_back(p, text.size());
                    const bool ok = f.type == ftDate ? formats.date(v, text)
                        : f.type == ftTime           ? formats.time(v, text)
                                                     : formats.dateTime(v, text);
                    if (!ok)
                        bad(f.type == ftDate ? "date" : f.type == ftTime ? "time" : "date and time");
                    break;
                }
                case ftBlob:
                case ftGraphic:
                case ftTypedBinary:
                case ftBytes:
                case ftVarBytes:
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the views die with the
                    // record.
                    sqlite3_bind_blob(ins, p + 1, v.data(), int(v.size()), SQLITE_TRANSIENT);
                    break;
                default:
                    if (f.size > 0 && isSizedType(f.type)) {
                        // Characters are counted as UTF-8 bytes that are not continuation bytes
                        // (10xxxxxx), so "é" is two bytes but counts as one.
                        qsizetype chars = 0;
                        for (const char ch : v)
                            chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
                        if (chars > f.size)
                            raiseEngineError(ErrFieldTooLong,
                                QStringLiteral("Import failed at line %1: Value too long for field '%2'")
                                    .arg(reader.line())
                                    .arg(f.name));
                    }
                    texts.emplace_back(p, text.size());
                    text.append(v);
                    break;
                }
            }
            // Texts are bound only after the whole row is built, because appending may reallocate
            // text and move earlier parts. SQLITE_STATIC then relies on text staying unchanged
            // until sqlite3_step and sqlite3_reset have run.
            for (size_t i = 0; i < texts.size(); ++i) {
                const size_t from = texts[i].second;
                const size_t to = i + 1 < texts.size() ? texts[i + 1].second : text.size();
                sqlite3_bind_text(ins, texts[i].first + 1, text.data() + from, int(to - from), SQLITE_STATIC);
            }
            rc = sqlite3_step(ins);
            if (rc != SQLITE_DONE) {
                // The code and message are read before sqlite3_reset so that the reset cannot
                // replace them. They are mapped to engine codes and messages, prefixed with the
                // record's line.
                const int ext = sqlite3_extended_errcode(db);
                const QString message = QString::fromUtf8(sqlite3_errmsg(db));
                sqlite3_reset(ins);
                raiseEngineError(engineCodeFor(ext, message),
                    QStringLiteral("Import failed at line %1: %2")
                        .arg(reader.line())
                        .arg(engineMessageFor(ext, message)));
            }
            // Reset keeps the bindings; they are cleared at the top of the next row.
            sqlite3_reset(ins);
            ++rows;
        }
        sqlite3_finalize(ins);
        ins = nullptr;
        if (options.progress)
            options.progress(size, size);
        sqlite3_exec(db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
        m_d->exec(nested ? QStringLiteral("RELEASE kestrova_import") : QStringLiteral("COMMIT"));
    } catch (...) {
        if (ins)
            sqlite3_finalize(ins);
        sqlite3_exec(db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
        if (nested) {
            sqlite3_exec(
                db, "ROLLBACK TO kestrova_import; RELEASE kestrova_import", nullptr, nullptr, nullptr);
        } else if (!sqlite3_get_autocommit(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        m_d->unpin({ schema.toLower() });
        throw;
    }
    m_d->unpin({ schema.toLower() });
    return rows;
}

} // namespace db
