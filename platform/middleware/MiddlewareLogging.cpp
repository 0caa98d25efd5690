/*
 * Defines the client and server log categories, enabled from info level.
 */
#include "middleware/MiddlewareLogging.h"

Q_LOGGING_CATEGORY(lcAstaClient, "kestrova.middleware.client", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAstaServer, "kestrova.middleware.server", QtInfoMsg)
