/*
 * Defines the single-instance lock's logging category, which logs from info up.
 */
#include "instance/InstanceLogging.h"

Q_LOGGING_CATEGORY(lcInstance, "kestrova.instance", QtInfoMsg)
