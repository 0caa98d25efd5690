#pragma once
#include <QString>

// The first number in a text, in the notation of the process-wide decimal separator
// (FormatSettings): "12.5 fps" gives 12.5, "abc" 0. A lone '-' throws EConvertError.
double ExtractFloat(const QString& s);
