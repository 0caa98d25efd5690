/*
 * Defines the video logging category, shown from info messages upward by default.
 */
#include "video/VideoLogging.h"

Q_LOGGING_CATEGORY(lcVideo, "kestrova.video", QtInfoMsg)
