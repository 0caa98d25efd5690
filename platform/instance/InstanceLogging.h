#pragma once
// The logging categories of the single-instance lock. Each logs from info up unless the logging rules
// (QT_LOGGING_RULES) ask for debug output.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInstance)
