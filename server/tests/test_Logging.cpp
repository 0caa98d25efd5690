/*
 * Checks that each of the seventeen logging categories listed below starts with debug output off
 * and info and warning output on. The includes bring each library's category accessor into this
 * one test.
 */
#include "CommonLogging.h"
#include "ServerLogging.h"
#include "crash/CrashLogging.h"
#include "data/DataLogging.h"
#include "db/DbLogging.h"
#include "help/HelpLogging.h"
#include "ini/IniLogging.h"
#include "instance/InstanceLogging.h"
#include "middleware/MiddlewareLogging.h"
#include "shell/ShellLogging.h"
#include "widgets/WidgetsLogging.h"
#include "zip/ZipLogging.h"

#include <gtest/gtest.h>

// Debug output is off unless the logging rules ask for it; info and above are on.
TEST(Logging, EveryCategoryOfTheServerLogsFromInfoUp)
{
    // The accessors return references, so the array holds pointers to the categories. A category
    // that a library adds but that is left out of this list is not checked.
    const QLoggingCategory* categories[] = { &lcCrash(), &lcData(), &lcDataModel(), &lcDb(), &lcHelp(),
        &lcIniDocument(), &lcInstance(), &lcAstaClient(), &lcAstaServer(), &lcShell(), &lcWidgets(), &lcZip(),
        &lcSdb(), &lcConfig(), &lcServerDb(), &lcServerForm(), &lcClientTransaction() };
    for (const QLoggingCategory* c : categories) {
        // categoryName labels each failure with the category that broke the rule.
        EXPECT_FALSE(c->isDebugEnabled()) << c->categoryName();
        EXPECT_TRUE(c->isInfoEnabled()) << c->categoryName();
        EXPECT_TRUE(c->isWarningEnabled()) << c->categoryName();
    }
}
