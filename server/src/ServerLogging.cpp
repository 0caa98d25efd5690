/*
 * Defines the server's three logging categories, each enabled from info messages up.
 */
#include "ServerLogging.h"

Q_LOGGING_CATEGORY(lcServerDb, "kestrova.server.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerForm, "kestrova.server.form", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClientTransaction, "kestrova.server.transactions", QtInfoMsg)
