#include "data/DataLogging.h"

// Defines the two logging categories, with info as the lowest level enabled by default.
Q_LOGGING_CATEGORY(lcData, "kestrova.data", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDataModel, "kestrova.data.model", QtInfoMsg)
