#pragma once
// The text of an INI file as lines, each kept byte for byte with its own line end, and
// what each line means (section header, key, or anything else). TIniFile reads through
// it and edits it; nothing outside the INI layer uses it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class IniDocument {
public:
    enum Kind { Other, Section, Key };
    struct Line {
        QByteArray raw; // without the line end
        QByteArray eol; // "\n", "\r\n" or empty for a last line without one
        Kind kind = Other;
        QString name; // section or key name, trimmed
        QString value; // key value, trimmed
    };
    enum State { Missing, Loaded, Unreadable };

    // Reads the file; a missing or unreadable one gives an empty document.
    explicit IniDocument(const QString& fileName);

    State state() const { return m_state; }
    const QVector<Line>& lines() const { return m_lines; }
    QByteArray bytes() const;

    // Index of the first header of the section, or -1 (names compare without case).
    qsizetype findSection(const QString& section) const;
    // Index just past the section that starts at header.
    qsizetype sectionEnd(qsizetype header) const;
    // Index of the first line of the key in the first copy of the section, or -1.
    qsizetype findKey(const QString& section, const QString& key) const;
    QStringList keys(const QString& section) const;
    QStringList sections() const;

    // Changes the key's line, or adds the key at the end of its section (a new section at
    // the end of the file).
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes every copy of the section with its lines; false when there was none.
    bool eraseSection(const QString& section);
    // Removes the key (each copy of it) from the section; false when it was not there.
    bool deleteKey(const QString& section, const QString& key);

private:
    static void parse(Line& line);
    static QByteArray keyLine(const QString& key, QString value);
    void ensureLineEnd(qsizetype i);
    void insert(qsizetype at, const QByteArray& raw);

    State m_state = Missing;
    QVector<Line> m_lines;
    QByteArray m_newline = "\n";
};
