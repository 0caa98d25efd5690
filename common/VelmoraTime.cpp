#include "VelmoraTime.h"

QString DateTimeToSQLText(const QDateTime& t)
{
    // A format string is locale-independent: '-' and ':' whatever the system's separators.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
