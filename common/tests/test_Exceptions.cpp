/*
 * Checks that an engine error is caught as a database error and still gives its code, its class
 * name and its message, the message also through what().
 */
#include "errors/Exceptions.h"

#include <gtest/gtest.h>

TEST(Exceptions, EngineErrorIsADatabaseErrorWithItsCode)
{
    try {
        throw EDBISAMEngineError(12035, QStringLiteral("old version"));
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.className(), "EDBISAMEngineError");
        EXPECT_EQ(dynamic_cast<const EDBISAMEngineError&>(e).errorCode(), 12035);
        EXPECT_EQ(e.message(), QStringLiteral("old version"));
        EXPECT_STREQ(e.what(), "old version");
    }
}
