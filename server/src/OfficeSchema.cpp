/*
 * Builds the definitions of the two office tables and creates whichever of them a database folder
 * lacks. Each definition function builds a fresh TableDef per call; employeesFieldNames and
 * createMissingTables both build theirs from those functions.
 */
#include "OfficeSchema.h"

#include "db/Session.h"

#include "ServerLogging.h"

namespace OfficeSchema {

using db::FieldDef;

db::TableDef employeesDef()
{
    db::TableDef def;
    def.fields = {
        FieldDef { QStringLiteral("EmployeeID"), db::ftString, 15, true },
        FieldDef { QStringLiteral("Name"), db::ftString, 25, true },
        FieldDef { QStringLiteral("Type"), db::ftWord, 0, true },
        FieldDef { QStringLiteral("Password"), db::ftString, 10, false },
        FieldDef { QStringLiteral("Level"), db::ftString, 1, false },
        FieldDef { QStringLiteral("IPAddress"), db::ftString, 15, false },
        FieldDef { QStringLiteral("LastIn"), db::ftDateTime, 0, false },
        FieldDef { QStringLiteral("LastOut"), db::ftDateTime, 0, false },
    };
    // Employees' only index, on EmployeeID, is primary and unique; Audit gets none, so it may hold
    // duplicate rows.
    db::IndexDef primary;
    primary.fields = QStringLiteral("EmployeeID");
    primary.primary = true;
    primary.unique = true;
    def.indexes = { primary };
    def.password = TablePassword;
    return def;
}

db::TableDef auditDef()
{
    db::TableDef def;
    def.fields = {
        FieldDef { QStringLiteral("EmployeeID"), db::ftString, 15, false },
        FieldDef { QStringLiteral("IPAddress"), db::ftString, 15, false },
        FieldDef { QStringLiteral("TimeStamp"), db::ftDateTime, 0, false },
        FieldDef { QStringLiteral("Note"), db::ftString, 30, false },
    };
    def.password = TablePassword;
    return def;
}

QStringList employeesFieldNames()
{
    QStringList names;
    // Names follow the order of employeesDef's field list.
    for (const FieldDef& f : employeesDef().fields)
        names << f.name;
    return names;
}

QStringList createMissingTables(db::Session& session)
{
    QStringList created;
    const std::pair<QString, db::TableDef> tables[] = {
        { EmployeesTable, employeesDef() },
        { AuditTable, auditDef() },
    };
    // Employees is checked before Audit; an existing table is skipped without comparing its fields
    // to the definition.
    for (const auto& [name, def] : tables) {
        if (session.tableExists(name))
            continue;
        session.createTable(name, def);
        created << name;
    }
    // Empty when both tables already existed.
    return created;
}

} // namespace OfficeSchema
