#include "CommonLogging.h"

Q_LOGGING_CATEGORY(lcSdb, "kestrova.sdb", QtInfoMsg)
Q_LOGGING_CATEGORY(lcConfig, "kestrova.config", QtInfoMsg)
