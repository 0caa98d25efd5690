#pragma once
// The process-wide number and date format settings: the decimal separator and the date
// and time separators, taken from the system locale at first use. Code that reads or
// writes numbers "in the locale's notation" uses these (the INI float form, ExtractFloat,
// the options dialog); tests change them to try other locales.
#include <QChar>
#include <QString>

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
};

// The one process-wide instance; main thread only.
TFormatSettings& FormatSettings();
// The settings the system locale gives.
TFormatSettings SystemFormatSettings();

// A float in general notation with up to 15 significant digits and the process-wide
// decimal separator: "25", "12.5", "1E20", "1E-5".
QString FloatToStr(double value);
// Reads a float written with the process-wide decimal separator: optional blanks, sign,
// digits with at most one separator, optional exponent. False for anything else.
bool TryStrToFloat(const QString& text, double& value);
// The same with a given decimal separator.
bool TryStrToFloat(const QString& text, double& value, QChar decimalSeparator);
