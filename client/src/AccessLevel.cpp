#include "AccessLevel.h"

char AccessLevel(const QString& EmployeeID, char StoredLevel)
{
    if (EmployeeID == QStringLiteral("Administrator"))
        return 'A';
    if (EmployeeID == QStringLiteral("Manager"))
        return 'M';
    return StoredLevel == 0 ? 'U' : StoredLevel;
}
