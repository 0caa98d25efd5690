/*
 * Defines the shell logging category, with info and higher messages enabled by default.
 */
#include "shell/ShellLogging.h"

Q_LOGGING_CATEGORY(lcShell, "kestrova.shell", QtInfoMsg)
