#pragma once
// INI files with the Windows private-profile semantics: sections and keys keep their
// file order, a new key is added at the end of its section (a new section at the end
// of the file), other lines stay untouched. Every write goes to the file at once; every
// read reads the file afresh. A missing or unreadable file reads as empty.
//
// Section and key names compare without regard to letter case. When a section or a key
// appears more than once, the first one counts. Lines that are neither a section header
// nor "key=value" are kept as they are and otherwise ignored. A write replaces the file
// through a temporary file beside it, so a failed write leaves the old file whole.
#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    // Text: read without surrounding blanks; a missing key gives the default, a key
    // present with an empty value the empty text.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Integer: decimal with optional sign, or "0x"/"$" hexadecimal; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Boolean: read as an integer, non-zero is true; a non-integer gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // Float: read with the locale's decimal separator; a non-number gives the default.
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;

    // Writes throw EFCreateError or EWriteError (platform/errors) when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1" or "0"
    void WriteFloat(const QString& section, const QString& key, double value); // up to 15 digits

    bool SectionExists(const QString& section) const; // true when the section holds a key
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const; // key names in file order
    QStringList ReadSections() const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // The integer form of ReadInteger: true and the value when text is one.
    static bool TryParseInteger(const QString& text, int& value);

private:
    QString m_fileName;
};
