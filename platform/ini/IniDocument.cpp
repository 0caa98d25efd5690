/*
 * Holds an INI file as a list of lines, each keeping its raw bytes and its own line end, parsed
 * into a section header, a key or other text. Lookups match names case-insensitively and use the
 * first section of a given name. Edits replace, insert or remove whole lines, so bytes() gives
 * back every untouched line byte for byte.
 */
#include "ini/IniDocument.h"
#include "ini/Blanks.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include "ini/IniLogging.h"

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines are UTF-8; a line that is not valid UTF-8 comes from an 8-bit code page.
QString decodeLine(const QByteArray& bytes)
{
    // Stateless, so one line's error cannot carry into the next; any invalid sequence makes the
    // whole line Latin-1.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// Any byte of 32 or below counts as blank, so an empty line is blank.
bool isBlankLine(const QByteArray& raw)
{
    for (char c : raw)
        if (static_cast<unsigned char>(c) > 32)
            return false;
    return true;
}

} // namespace

IniDocument::IniDocument(const QString& fileName)
{
    QFile file(fileName);
    // Missing, Unreadable and Loaded tell an absent file from one that failed; neither failure
    // reads any lines.
    if (!file.exists()) {
        m_state = Missing;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcIniDocument) << "cannot read" << fileName << file.errorString();
        m_state = Unreadable;
        return;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcIniDocument) << "cannot read" << fileName << file.errorString();
        m_state = Unreadable;
        return;
    }
    m_state = Loaded;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        Line line;
        // Example: "a\r\nb" gives raw "a" with end "\r\n", then raw "b" with no end, so bytes()
        // keeps a missing final newline missing; '\r' counts only right before '\n'.
        if (nl < 0) {
            line.raw = data.mid(start);
            start = data.size();
        } else {
            qsizetype end = nl;
            if (end > start && data.at(end - 1) == '\r')
                --end;
            line.raw = data.mid(start, end - start);
            line.eol = data.mid(end, nl + 1 - end);
            start = nl + 1;
        }
        parse(line);
        m_lines.append(line);
    }
    // New lines follow the file's own line ends.
    for (const Line& l : m_lines)
        if (!l.eol.isEmpty()) {
            m_newline = l.eol;
            break;
        }
}

QByteArray IniDocument::bytes() const
{
    QByteArray out;
    for (const Line& l : m_lines)
        out += l.raw + l.eol;
    return out;
}

qsizetype IniDocument::findSection(const QString& section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Section && sameName(m_lines[i].name, section))
            return i;
    return -1;
}

// A section runs to the next header or the end of the file; lines before the first header belong
// to no section.
qsizetype IniDocument::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Section)
        ++i;
    return i;
}

// Only the first section of that name is searched.
qsizetype IniDocument::findKey(const QString& section, const QString& key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return -1;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Key && sameName(m_lines[i].name, key))
            return i;
    return -1;
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList out;
    const qsizetype header = findSection(section);
    if (header < 0)
        return out;
    const qsizetype end = sectionEnd(header);
    // Repeated keys are listed once, in the spelling of their first occurrence.
    for (qsizetype i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Key && !out.contains(m_lines[i].name, Qt::CaseInsensitive))
            out << m_lines[i].name;
    return out;
}

QStringList IniDocument::sections() const
{
    QStringList out;
    for (const Line& l : m_lines)
        if (l.kind == Section && !out.contains(l.name, Qt::CaseInsensitive))
            out << l.name;
    return out;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    const qsizetype header = findSection(section);
    if (header < 0) {
        // A new section goes at the end of the file, after a blank line.
        if (!m_lines.isEmpty()) {
            ensureLineEnd(m_lines.size() - 1);
            if (!isBlankLine(m_lines.last().raw))
                insert(m_lines.size(), QByteArray());
        }
        insert(m_lines.size(), (u'[' + section + u']').toUtf8());
        insert(m_lines.size(), keyLine(key, value));
        return;
    }
    const qsizetype found = findKey(section, key);
    if (found >= 0) {
        // The key keeps its spelling from the file, but the whole line is rewritten as name=value,
        // dropping its former spacing.
        Line& line = m_lines[found];
        line.raw = keyLine(line.name, value);
        parse(line);
        return;
    }
    // A new key goes after the last non-blank line of its section.
    qsizetype after = header;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (!isBlankLine(m_lines[i].raw))
            after = i;
    ensureLineEnd(after);
    insert(after + 1, keyLine(key, value));
}

bool IniDocument::eraseSection(const QString& section)
{
    bool changed = false;
    // Searches again after each removal, so every section of that name goes, header and lines.
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section)) {
        m_lines.remove(header, sectionEnd(header) - header);
        changed = true;
    }
    return changed;
}

bool IniDocument::deleteKey(const QString& section, const QString& key)
{
    bool changed = false;
    // Each pass searches the first matching section again, so all repeats of the key there go.
    for (qsizetype i = findKey(section, key); i >= 0; i = findKey(section, key)) {
        m_lines.remove(i);
        changed = true;
    }
    return changed;
}

void IniDocument::parse(Line& line)
{
    line.kind = Other;
    line.name.clear();
    line.value.clear();
    const QString text = trimBlanks(decodeLine(line.raw));
    // A '[' without a later ']' leaves the line as Other; text after ']' is ignored, so "[ Main ]
    // x" names section Main.
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            line.kind = Section;
            line.name = trimBlanks(text.mid(1, close - 1));
        }
        return;
    }
    if (text.startsWith(u';'))
        return; // a comment
    const qsizetype eq = text.indexOf(u'=');
    // An '=' at position 0 makes no key; the value runs from the first '=', so "a=b=c" has value
    // "b=c".
    if (eq <= 0)
        return;
    const QString name = trimBlanks(text.left(eq));
    if (name.isEmpty())
        return;
    line.kind = Key;
    line.name = name;
    line.value = trimBlanks(text.mid(eq + 1));
}

QByteArray IniDocument::keyLine(const QString& key, QString value)
{
    // A line break in a value would start a new line of the file.
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    // Written with no blanks around '=' and as UTF-8, whatever encoding the file's other lines
    // have.
    return (key + u'=' + value).toUtf8();
}

void IniDocument::ensureLineEnd(qsizetype i)
{
    if (m_lines[i].eol.isEmpty())
        m_lines[i].eol = m_newline;
}

// Parsed at once, so later lookups see the new section or key.
void IniDocument::insert(qsizetype at, const QByteArray& raw)
{
    Line line;
    line.raw = raw;
    line.eol = m_newline;
    parse(line);
    m_lines.insert(at, line);
}
