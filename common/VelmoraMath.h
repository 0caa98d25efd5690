#pragma once
#include <QString>

// Converts s to a float with '.' as decimal separator whatever the locale: optional
// spaces, sign, digits with at most one '.', optional exponent, optional spaces.
// Anything else throws EConvertError. The process-wide separators are not touched.
double StrToFloatDot(const QString& s);
