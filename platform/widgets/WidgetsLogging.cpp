/*
 * Defines the widgets' logging category; debug messages stay off by default.
 */
#include "widgets/WidgetsLogging.h"

Q_LOGGING_CATEGORY(lcWidgets, "kestrova.widgets", QtInfoMsg)
