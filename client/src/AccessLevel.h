#pragma once
// The access level of a member who has just logged in.
#include <QString>

// 'A' for the EmployeeID "Administrator" and 'M' for "Manager" (letter case counts),
// whatever the row says; otherwise the row's Level, and 'U' when the row has none (0).
char AccessLevel(const QString& EmployeeID, char StoredLevel);
