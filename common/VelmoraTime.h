#pragma once
#include <QDateTime>
#include <QString>

// The date-time as "yyyy-MM-dd hh:nn:ss" (24-hour clock, fractions of a second dropped),
// whatever the locale; callers quote it as an SQL string literal.
QString DateTimeToSQLText(const QDateTime& t);
