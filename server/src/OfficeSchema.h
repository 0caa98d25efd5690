#pragma once
// The office database: the tables Employees and Audit, their fields and the table
// password. The one place that defines them, for the server's modules, the database tool
// kestrova-initdb and the tests.
//
// Employees: EmployeeID text 15 (required, primary index), Name text 25 (required),
// Type unsigned 16-bit (required), Password text 10, Level text 1, IPAddress text 15,
// LastIn and LastOut date-time.
// Audit (no index): EmployeeID text 15, IPAddress text 15, TimeStamp date-time, Note
// text 30. A client's note is at most 25 characters (an EmployeeID of 15, " rejects "
// and a digit); the engine refuses longer text rather than cutting it, so Note has room
// to spare.
#include "db/TableDef.h"
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "ServerLogging.h"

namespace db {
class Session;
}

namespace OfficeSchema {

inline const QString EmployeesTable = QStringLiteral("Employees");
inline const QString AuditTable = QStringLiteral("Audit");
// The password that protects both tables.
inline const QString TablePassword = QStringLiteral("pinwork");

db::TableDef employeesDef();
db::TableDef auditDef();
// The field names of Employees, in table order.
QStringList employeesFieldNames();

// Creates those office tables that the session's database folder lacks (the session must
// know the table password to check them later, not to create them). Existing tables are
// left alone. Returns the names of the tables created.
QStringList createMissingTables(db::Session& session);

} // namespace OfficeSchema
