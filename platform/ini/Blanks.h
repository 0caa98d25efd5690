#pragma once
// Blanks as the INI files and the text routines see them: any character whose code is at
// most 32 (controls included), not only what QChar::isSpace calls white space.
#include <QChar>
#include <QString>

inline bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

// The text without its leading and trailing blanks.
QString trimBlanks(const QString& s);
