/*
 * Checks that trimBlanks strips codes 0 to 32 at both ends only, keeping inner blanks and every
 * character above 32.
 */
#include "ini/Blanks.h"

#include <gtest/gtest.h>

TEST(Blanks, TrimBlanksDropsCodesUpTo32AtBothEndsOnly)
{
    struct Case {
        QString text;
        QString trimmed;
    } cases[] = {
        { QString(), QString() },
        { QStringLiteral(" \t\r\n"), QString() },
        { QStringLiteral("  a b  "), QStringLiteral("a b") },
        { QStringLiteral("\x01key\x1f"), QStringLiteral("key") },
        { QStringLiteral("x"), QStringLiteral("x") },
        // Above code 32 nothing is a blank: no-break space and DEL stay.
        { QStringLiteral("\u00a0v\u00a0"), QStringLiteral("\u00a0v\u00a0") },
        { QStringLiteral("\x7fv "), QStringLiteral("\x7fv") },
    };
    // The input is streamed on failure, so the failing case is named.
    for (const Case& c : cases)
        EXPECT_EQ(trimBlanks(c.text), c.trimmed) << c.text.toStdString();
}
