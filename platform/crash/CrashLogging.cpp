/*
 * Defines the crash logging category, which shows info messages and above by default.
 */
#include "crash/CrashLogging.h"

Q_LOGGING_CATEGORY(lcCrash, "kestrova.crash", QtInfoMsg)
