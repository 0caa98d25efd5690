#pragma once
// Keeps the process-wide format settings for a scope: the test changes them freely and
// they are put back at its end, also when an assertion ends the test early.
#include "ini/FormatSettings.h"

namespace testsupport {

class ScopedFormatSettings {
public:
    ScopedFormatSettings()
        : m_saved(FormatSettings())
    {
    }
    // Sets the decimal separator for the scope.
    explicit ScopedFormatSettings(QChar decimalSeparator)
        : ScopedFormatSettings()
    {
        FormatSettings().DecimalSeparator = decimalSeparator;
    }
    ~ScopedFormatSettings() { FormatSettings() = m_saved; }
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    TFormatSettings m_saved;
};

} // namespace testsupport
