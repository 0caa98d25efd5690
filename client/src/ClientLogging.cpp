#include "ClientLogging.h"

Q_LOGGING_CATEGORY(lcClientDM, "kestrova.client.dm", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClientSound, "kestrova.client.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClientVideo, "kestrova.client.video", QtInfoMsg)
