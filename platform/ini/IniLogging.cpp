/*
 * Defines the INI layer's logging category, which logs from info up by default.
 */
#include "ini/IniLogging.h"

Q_LOGGING_CATEGORY(lcIniDocument, "kestrova.ini", QtInfoMsg)
