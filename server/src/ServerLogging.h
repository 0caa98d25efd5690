#pragma once
// The logging categories of the server program. Each logs from info up unless the logging rules
// (QT_LOGGING_RULES) ask for debug output.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcServerDb)
Q_DECLARE_LOGGING_CATEGORY(lcServerForm)
Q_DECLARE_LOGGING_CATEGORY(lcClientTransaction)
