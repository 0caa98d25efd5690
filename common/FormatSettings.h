#pragma once
// The process-wide decimal, date and time separators (TFormatSettings, FormatSettings()),
// FloatToStr and TryStrToFloat. They live in the INI layer, whose float form is their
// lowest user; code of the shared foundation includes them from here.
#include "ini/FormatSettings.h"
