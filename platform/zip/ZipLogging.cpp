/*
 * Defines the zip logging category; debug messages stay off by default.
 */
#include "zip/ZipLogging.h"

Q_LOGGING_CATEGORY(lcZip, "kestrova.zip", QtInfoMsg)
