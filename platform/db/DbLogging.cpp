/*
 * Defines the lcDb logging category for the database layer, showing messages from info level up.
 */
#include "db/DbLogging.h"

Q_LOGGING_CATEGORY(lcDb, "kestrova.db", QtInfoMsg)
