/*
 * Opens engine tables and turns failures to open into a repair, an upgrade or a message, all
 * collected in an Outcomes list for the window to show. Both public openers go through
 * openWithRepair. It first registers the office tables' layouts, then tries Open, then classifies
 * any engine error with actionFor. After a repair or upgrade it opens the table a second time. The
 * list is passed by reference, so a repair note added before a later failure is kept. The
 * remaining routines find an index by its field list and word a repair's result.
 */
#include "VelmoraDBISAM.h"

#include "Config.h"
#include "OfficeSchema.h"
#include "data/TDatabase.h"
#include "data/TTable.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>

QString IndexNameForField(TTable& table, const QString& fieldName)
{
    // The engine's index definitions are refreshed first, so the loop sees indexes added since the
    // table was read. The first exact match wins.
    table.UpdateIndexDefs();
    for (const db::IndexDef& index : table.IndexDefs()) {
        if (index.fields == fieldName)
            return index.name;
    }
    return QString();
}

namespace {

enum class OpenAction { Repair, Upgrade, Report };

// Damage is checked before the version code, and any other code is only reported.
OpenAction actionFor(int engineCode)
{
    if (db::isDamageCode(engineCode))
        return OpenAction::Repair;
    if (engineCode == db::ErrTableVersion)
        return OpenAction::Upgrade;
    return OpenAction::Report;
}

Outcome openError(const QString& text)
{
    return Outcome::failure(text, QStringLiteral("Error"), ui::Icon::None);
}

// OpenTableWithRepair, adding what is to be told to told as it happens, so that a repair's
// count of lost rows is kept when the second open then fails.
// The office tables' layouts, for a repair of a file whose own catalogue is unreadable.
void makeLayoutsKnown(TTable& table)
{
    // A table without a database skips the layouts and is opened without them.
    if (!table.Database())
        return;
    db::Session& session = table.Database()->Session();
    session.setKnownLayout(OfficeSchema::EmployeesTable, OfficeSchema::employeesDef());
    session.setKnownLayout(OfficeSchema::AuditTable, OfficeSchema::auditDef());
}

void openWithRepair(TTable& table, Outcomes& told)
{
    // An open table is left alone, and nothing is told.
    if (table.Active())
        return;
    makeLayoutsKnown(table);
    OpenAction action = OpenAction::Report;
    try {
        table.Open();
        return;
    } catch (const EDBISAMEngineError& e) {
        action = actionFor(e.errorCode());
        // Report failures add an "Error" outcome and return with the table closed. Repair and
        // upgrade only log here and continue below.
        if (action == OpenAction::Report) {
            told.append(openError(e.message()));
            return;
        }
        qCWarning(lcServerDb) << "table" << table.TableName() << "needs"
                              << (action == OpenAction::Repair ? "repair" : "upgrade") << ":" << e.errorCode()
                              << e.message();
    } catch (const std::exception& e) {
        told.append(openError(exceptionMessage(e)));
        return;
    }
    if (action == OpenAction::Repair) {
        // Repaired rows are mentioned only when some were lost or the count is not exact. For
        // example, 10 saved and 0 lost, exact, adds nothing.
        const db::RepairResult result = table.RepairTable(true);
        table.OptimizeTable();
        if (result.lost > 0 || !result.exact()) // rows gone are never gone without a word
            told.append(Outcome::success(RepairResultText(table.TableName(), result)));
    } else {
        table.UpgradeTable();
    }
    table.Open();
}

} // namespace

Outcomes OpenTableWithRepair(TTable& table)
{
    Outcomes told;
    openWithRepair(table, told);
    return told;
}

// The catch keeps earlier entries. For example, a repair that lost 2 rows followed by a failing
// second open yields two outcomes: the repair text, then an "Error" box.
Outcomes OpenTableOrReport(TTable& table)
{
    Outcomes told;
    try {
        openWithRepair(table, told);
    } catch (const std::exception& e) {
        told.append(openError(exceptionMessage(e)));
    }
    return told;
}

// For example, an inexact result with 90 saved, 3 lost and 7 at most reads: "Table 'T': 90 rows
// saved, 3 rows lost; up to 7 rows may be lost in all."
QString RepairResultText(const QString& tableName, const db::RepairResult& result)
{
    if (result.exact())
        return RepairResultText(tableName, result.saved, result.lost);
    if (result.lost == 0)
        return Translate(QCoreApplication::translate(
                             "VelmoraDBISAM", "Table '%1': %2 rows saved; up to %3 rows may be lost."))
            .arg(tableName)
            .arg(result.saved)
            .arg(result.lostAtMost);
    return Translate(QCoreApplication::translate("VelmoraDBISAM",
                         "Table '%1': %2 rows saved, %3 rows lost; up to %4 rows may be lost in all."))
        .arg(tableName)
        .arg(result.saved)
        .arg(result.lost)
        .arg(result.lostAtMost);
}

QString RepairResultText(const QString& tableName, qint64 saved, qint64 lost)
{
    return Translate(QCoreApplication::translate("VelmoraDBISAM", "Table '%1': %2 rows saved, %3 rows lost."))
        .arg(tableName)
        .arg(saved)
        .arg(lost);
}
