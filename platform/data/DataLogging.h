#pragma once
// The logging categories of the datasets and their table model. Each logs from info up unless the logging
// rules (QT_LOGGING_RULES) ask for debug output.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcData)
Q_DECLARE_LOGGING_CATEGORY(lcDataModel)
