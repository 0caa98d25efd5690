#pragma once
// Text routines without state: delimited fields with double-quote quoting, small searches
// and replacements, and number tests. Positions are 1-based; "blank" means any character
// whose code is at most 32. No routine throws.
#include <QChar>
#include <QString>

// The field at index (0 = first) of a delimited line; quoted fields may hold the delimiter
// and doubled quotes. The empty text beyond the last field.
QString GetField(const QString& s, QChar delimiter, int index);
// The number of fields GetField finds: 0 for the empty text.
int CountFields(const QString& s, QChar delimiter);
// Every CR LF pair, then every remaining LF, becomes one blank.
QString FlattenLines(const QString& s);
bool IsDigitChar(QChar c);
// True when s is not empty and holds only the digits 0 to 9.
bool IsAllDigits(const QString& s);
// Position of the first sub in s at or after from (case significant); 0 when there is none.
int PosFrom(const QString& sub, const QString& s, int from);
// True when every character is blank (also for the empty text).
bool IsBlank(const QString& s);
// s with its first occurrence of find at or after from replaced by repl; the letters
// a to z compare without case. s itself when find does not occur or is empty.
QString ReplaceFirstText(const QString& s, const QString& find, const QString& repl, int from);
// s without the first occurrence of sub (case significant).
QString RemoveFirst(const QString& s, const QString& sub);
// The run of non-blank characters that follows the blanks at and after from.
QString NextWord(const QString& s, int from);
// True when the whole of s is a decimal number with '.' as decimal point: leading spaces,
// sign, digits, point and digits, exponent; nothing after.
bool IsNumber(const QString& s);
