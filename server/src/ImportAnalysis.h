#pragma once
// The analysing half of the text import wizard: the delimiter guess, the date-order and
// time-format inference over a file's values, the locale presets, the date format handed
// to the import and the name of the temporary file. No state, nothing written.
//
// Candidate lists are texts in which every entry is followed by a comma, in the order of
// preference; time formats are written in double quotes ("h:m",). Striking removes the
// first occurrence of the entry; a list is down to one candidate when it has two fields.
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>

namespace ImportAnalysis {

// The full candidate lists.
QString allDateOrders(); // MDY,YMD,DMY,DYM,MYD,YDM,
QString allTimeFormats(); // "h:m:s.zzz ampm","h:m:s ampm","h:m ampm","h:m:s.zzz","h:m:s","h:m",

// Delimiter choices of the wizard.
enum DelimiterChoice { dcTab = 0, dcSemicolon = 1, dcComma = 2, dcSpace = 3, dcOther = 4 };

// Tab anywhere outside double quotes gives Tab, else ';', else ',', else a blank, else
// Other: text inside quotes (a value that holds a ';') does not count.
int GuessDelimiter(const QStringList& lines);
// The same for the text of a whole file (UTF-8 or Latin-1: the delimiters are ASCII).
int GuessDelimiterOf(QByteArrayView text);

// The delimiter character of a choice; Other takes the first character of otherText.
// Returns false (delimiter unchanged) for Other with an empty text or for no valid choice.
bool DelimiterOf(int choice, const QString& otherText, QChar& delimiter);

// Appends the run of digits '0'..'9' that starts at the 1-based position to out and moves
// the position behind it.
void TakeDigits(const QString& s, int& position, QString& out);

// Strikes the date orders that a value of three digit groups rules out.
QString StrikeDateOrders(const QString& value, QString orders);
// Strikes the time formats that a value of hours, minutes, seconds, milliseconds and an
// am/pm word rules out.
QString StrikeTimeFormats(const QString& value, QString formats);
// True when the candidate list holds exactly one entry.
bool HasOneCandidate(const QString& list);

struct Inference {
    QString dateOrder; // the winning date order, empty when all were struck
    QString timeFormat; // the winning time format without quotes, empty when all were struck
    int linesExamined = 0; // lines looked at (the last one possibly in part)
    int fieldsExamined = 0;
};
// Runs the four value tests over every field of every line (the field count of the first
// line serves for all) until each list is down to one candidate.
Inference InferDateTimeFormats(const QStringList& lines, QChar delimiter);
// The same over count lines that lineAt gives one by one; progress, when given, is told
// now and then how many lines are done.
Inference InferDateTimeFormats(qsizetype count, const std::function<QString(qsizetype)>& lineAt,
    QChar delimiter, const std::function<void(qsizetype done)>& progress = {});

// The date-order text a short date format suggests ("M/d/yyyy" gives MDY); letter case
// counts, so "dd/MM/yyyy" gives DMMY, which names no order.
QString DateOrderFromShortDateFormat(const QString& shortDateFormat, QChar dateSeparator);

// The presets the wizard takes from the locale.
struct LocaleFormats {
    QString shortDateFormat;
    QChar dateSeparator;
    QChar timeSeparator;
    QChar decimalSeparator;
};
// Of the default QLocale: its short date format, the first non-letter of that format and of
// its short time format as separators, and its decimal point.
LocaleFormats CurrentLocaleFormats();

// True when a date-order text names day, month and year once each (letter case ignored).
bool IsValidDateOrder(const QString& order);

// The date format for the import: the order's letters joined by '/', widened by the tick
// boxes, then every '/' replaced by the date delimiter ("mdy", true, true, '/' gives
// mm/dd/yyyy). The order is expected in lower case.
QString MakeDateFormat(const QString& dateOrder, bool leadingZeros, bool fourDigitYears, QChar dateDelimiter);

// The temporary file "_TC<number in hex>.TMP" in the temporary folder (not created).
QString MakeTempFileName(int number);

} // namespace ImportAnalysis
