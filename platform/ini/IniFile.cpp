/*
 * TIniFile keeps only the file name, so every call works on a fresh IniDocument built from the
 * file. A read loads the document and asks it for a line, a key list or a section list. A write
 * loads it, edits it in memory and passes it to save(), which replaces the file through QSaveFile.
 * Integers are parsed here by TryParseInteger; floats are converted by TryStrToFloat and
 * FloatToStr, which follow the current decimal separator. Erasing a section or deleting a key
 * saves only when the document reports a change.
 */
#include "ini/IniFile.h"

#include "errors/Exceptions.h"
#include "ini/Blanks.h"
#include "ini/FormatSettings.h"
#include "ini/IniDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for anything else.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An absolute path with native separators names the file the same way in every error, whatever
// relative path the caller gave; the tests look for exactly this form in the messages.
QString displayName(const QString& fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

// Replaces the file with the document's bytes: a temporary file beside it, then a rename.
void save(const QString& fileName, const IniDocument& doc)
{
    // An unreadable file loads as an empty document, so saving it would replace the old contents
    // with just the new key.
    if (doc.state() == IniDocument::Unreadable)
        throw EFCreateError(QStringLiteral("Cannot open file \"%1\". The file cannot be read, so it is not "
                                           "written either.")
                                .arg(displayName(fileName)));
    // QSaveFile writes to a temporary file beside the target and replaces the target only on
    // commit().
    QSaveFile file(fileName);
    // Unbuffered, so that a short write shows in write()'s count: a buffered QSaveFile can
    // commit a file cut short by a full disk or a size limit without reporting it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(displayName(fileName), file.errorString()));
    const QByteArray data = doc.bytes();
    if (file.write(data) != data.size()) {
        // The reason is read before cancelWriting(), which could replace the error text.
        const QString reason = file.errorString();
        // Cancelling discards the temporary file, so the old file stays as it was and nothing is
        // left beside it.
        file.cancelWriting();
        throw EWriteError(QStringLiteral("Unable to write to \"%1\". %2").arg(displayName(fileName), reason));
    }
    // A failed rename on commit also leaves the old file in place.
    if (!file.commit())
        throw EWriteError(
            QStringLiteral("Unable to write to \"%1\". %2").arg(displayName(fileName), file.errorString()));
}

} // namespace

TIniFile::TIniFile(const QString& fileName)
    : m_fileName(fileName)
{
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    // There is no cache: each read parses the whole file again, so several reads mean several
    // loads.
    const IniDocument doc(m_fileName);
    const qsizetype i = doc.findKey(section, key);
    return i < 0 ? defaultValue : doc.lines()[i].value;
}

bool TIniFile::TryParseInteger(const QString& text, int& value)
{
    // Codes up to 32 are stripped at both ends; inner blanks stay, so "1 2" is rejected by the
    // digit loop.
    const QString s = trimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    // The sign comes before the base prefix: "-$10" is accepted, while "$-10" fails because '-' is
    // not a digit.
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    int base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // No digits after the sign or prefix ("", "-", "$") means no number.
    if (i >= s.size())
        return false;
    quint64 magnitude = 0;
    for (; i < s.size(); ++i) {
        const int digit = digitValue(s[i]);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        // The check runs after every digit, so magnitude stays under 16 × 2^32 and cannot overflow
        // quint64. For "0x100000000" it fails at the ninth digit.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        // Decimal must fit a signed 32-bit integer.
        if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return false;
        // The value is negated in 64 bits, so that -2147483648 is formed without overflowing int.
        value = negative ? int(-qint64(magnitude)) : int(magnitude);
    } else {
        // Hexadecimal takes all 32 bits ("$FFFFFFFF" is -1).
        const quint32 bits = quint32(magnitude);
        // The unsigned subtraction wraps: "-$10" gives 0 - 16 = 0xFFFFFFF0, which is -16, and
        // "-$FFFFFFFF" gives 1.
        value = negative ? int(quint32(0) - bits) : int(bits);
    }
    return true;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
    // A missing key yields the empty text, which fails to parse, so missing and non-integer values
    // both give defaultValue.
    return TryParseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // The default is passed as 1 or 0, so a non-integer value returns the caller's default
    // unchanged.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    double value = 0;
    return TryStrToFloat(ReadString(section, key, QString()), value) ? value : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Each write is a full read, edit and replace. Five writes replace the file five times, and
    // changes made by others between calls are kept.
    IniDocument doc(m_fileName);
    doc.setValue(section, key, value);
    save(m_fileName, doc);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    // QString::number gives plain signed decimal, which TryParseInteger reads back.
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

bool TIniFile::SectionExists(const QString& section) const
{
    // The section's keys are listed, so a header with no keys under it counts as absent.
    return !ReadSection(section).isEmpty();
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return IniDocument(m_fileName).findKey(section, key) >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    return IniDocument(m_fileName).keys(section);
}

QStringList TIniFile::ReadSections() const
{
    return IniDocument(m_fileName).sections();
}

void TIniFile::EraseSection(const QString& section)
{
    IniDocument doc(m_fileName);
    // Nothing is saved when nothing was removed, so the file is not rewritten for a missing
    // section.
    if (doc.eraseSection(section))
        save(m_fileName, doc);
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    IniDocument doc(m_fileName);
    if (doc.deleteKey(section, key))
        save(m_fileName, doc);
}
