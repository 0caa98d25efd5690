/*
 * Logging category for help lookups, enabled from info level upward.
 */
#include "help/HelpLogging.h"

Q_LOGGING_CATEGORY(lcHelp, "kestrova.help", QtInfoMsg)
