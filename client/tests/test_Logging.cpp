#include "ClientLogging.h"
#include "video/VideoLogging.h"

#include <gtest/gtest.h>

// Debug output is off unless the logging rules ask for it; info and above are on.
TEST(Logging, EveryCategoryOfTheClientLogsFromInfoUp)
{
    const QLoggingCategory* categories[] = { &lcClientDM(), &lcClientSound(), &lcClientVideo(), &lcVideo() };
    for (const QLoggingCategory* c : categories) {
        EXPECT_FALSE(c->isDebugEnabled()) << c->categoryName();
        EXPECT_TRUE(c->isInfoEnabled()) << c->categoryName();
        EXPECT_TRUE(c->isWarningEnabled()) << c->categoryName();
    }
}
