#pragma once
// Date-times of the wire in local time, as QDateTime(date, time) makes them. Each such
// QDateTime asks the C library for the zone's offset (mktime, under a process-wide lock), so
// the ones made last on a thread are kept and handed out again for the same date and time:
// the rows of a result often share their date-times. The values kept are dropped when the
// process's time zone (TZ) changes.
#include <QDateTime>

namespace asta {
// julianDay must give a valid QDate and msecsOfDay lie in [0, 86400000). zoneChecked:
// the caller made one call with it false since TZ last changed (a reader of one message
// looks at TZ once).
QDateTime localDateTime(qint64 julianDay, int msecsOfDay, bool zoneChecked = false);
} // namespace asta
