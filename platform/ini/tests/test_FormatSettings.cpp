/*
 * Checks TryStrToFloat on a table of texts with a given decimal separator, and that the system
 * format settings supply their separators.
 */
#include "ini/FormatSettings.h"

#include <gtest/gtest.h>

TEST(FormatSettings, TryStrToFloatAcceptsOnlyTheGivenSeparator)
{
    // Each rejected case shows one rule: the other separator, a bare sign or point, an exponent
    // without digits, a second separator, or an out-of-range exponent.
    struct Case {
        const char* text;
        QChar separator;
        bool ok;
        double value;
    } cases[] = {
        { "12.5", u'.', true, 12.5 },
        { "  -3.25  ", u'.', true, -3.25 },
        { "+2.5E3", u'.', true, 2500 },
        { "5.", u'.', true, 5 },
        { ".5", u'.', true, 0.5 },
        { "12,5", u',', true, 12.5 },
        { "12.5", u',', false, 0 },
        { "12,5", u'.', false, 0 },
        { "", u'.', false, 0 },
        { ".", u'.', false, 0 },
        { "-", u'.', false, 0 },
        { "1e", u'.', false, 0 },
        { "1.2.3", u'.', false, 0 },
        { "abc", u'.', false, 0 },
        { "1e999", u'.', false, 0 },
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v, c.separator), c.ok) << c.text;
        // Only accepted texts are compared; the value column of rejected cases is 0 and is not
        // checked.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(FormatSettings, SystemSettingsHaveSeparators)
{
    const TFormatSettings s = SystemFormatSettings();
    EXPECT_FALSE(s.DecimalSeparator.isNull());
    EXPECT_FALSE(s.DateSeparator.isNull());
    EXPECT_FALSE(s.TimeSeparator.isNull());
}
