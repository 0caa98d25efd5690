/*
 * Builds the office database module's database, tables, queries and data sources, connects it to a
 * data folder and guards the deletion of employees. The constructor binds every dataset to the one
 * database and every data source to its dataset. DataModuleCreate then points the database at a
 * folder, opens it and makes sure the administrator row exists. The Employees table's
 * before-delete hook removes the employee's Audit rows after a confirmation and a backup,
 * reporting through tell.
 */
#include "TDM.h"

#include "Config.h"
#include "DataArchive.h"
#include "OfficeSchema.h"
#include "VelmoraDBISAM.h"
#include "VelmoraFile.h"
#include "db/Session.h"
#include "errors/Exceptions.h"

#include <QFileInfo>

namespace {

// Both the key and the name of the built-in account, looked up with the table's index name
// cleared.
const QString Administrator = QStringLiteral("Administrator");

// A named data source bound to dataSet; the module owns it and frees it before the datasets.
std::unique_ptr<TDataSource> makeSource(const char* name, TDataSet* dataSet)
{
    auto source = std::make_unique<TDataSource>();
    source->setObjectName(QLatin1String(name));
    source->setDataSet(dataSet);
    return source;
}

// An SQL string literal: in single quotes, each quote inside doubled.
QString quotedStr(const QString& text)
{
    // Example: O'Neil becomes 'O''Neil', so the text stays inside one literal.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

TDM::TDM(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    // The database lives in the engine's default session; DataModuleCreate adds the password and
    // private folder to that session.
    m_DB = std::make_unique<TDatabase>(&db::Session::defaultSession(), QStringLiteral("KDO"));
    m_qry1 = std::make_unique<TQuery>(m_DB.get());
    m_tblEmployees = std::make_unique<TTable>(m_DB.get());
    m_tblEmployees->setTableName(OfficeSchema::EmployeesTable);
    m_tblEmployees->setPersistentFields(OfficeSchema::employeesFieldNames());
    // The hook captures this; the table is a member, so it is freed before the module is.
    m_tblEmployees->BeforeDelete = [this](TDataSet& dataSet) { tblEmployeesBeforeDelete(dataSet); };
    m_qry2 = std::make_unique<TQuery>(m_DB.get());
    m_tblAudit = std::make_unique<TTable>(m_DB.get());
    m_tblAudit->setTableName(OfficeSchema::AuditTable);
    m_qry3 = std::make_unique<TQuery>(m_DB.get());
    m_qryRefInteg = std::make_unique<TQuery>(m_DB.get());
    m_qryRefInteg->setRequestLive(true);
    m_dsEmployees = makeSource("dsEmployees", m_tblEmployees.get());
    m_dsQry1 = makeSource("dsQry1", m_qry1.get());
    m_dsQry2 = makeSource("dsQry2", m_qry2.get());
    m_dsAudit = makeSource("dsAudit", m_tblAudit.get());
    m_dsQry3 = makeSource("dsQry3", m_qry3.get());
}

TDM::~TDM()
{
    // Runs while every member still exists.
    DataModuleDestroy();
    // Data sources first, then the datasets, then the database.
    m_dsQry3.reset();
    m_dsAudit.reset();
    m_dsQry2.reset();
    m_dsQry1.reset();
    m_dsEmployees.reset();
}

Outcome TDM::DataModuleCreate(const TConfig& config)
{
    m_config = &config;
    // Closed first, so a repeated call reconnects with the new settings.
    m_DB->Close();
    const QString folder
        = QFileInfo(config.ServerSettingsFolder).isDir() && !config.ServerSettingsFolder.isEmpty()
        ? config.ServerSettingsFolder
        : config.AppFolder + QStringLiteral("Data");
    db::Session& session = m_DB->Session();
    session.addPassword(OfficeSchema::TablePassword);
    session.setPrivateDir(GetTempFolder());
    m_DB->setDirectory(folder);
    // A failed open throws outside the try below, so it reaches the caller instead of becoming an
    // outcome.
    m_DB->Open();

    try {
        ensureAdministrator();
    } catch (const std::exception& e) {
        // A row left half-made by a refused post is dropped, so nothing waits to be posted.
        if (m_tblEmployees->State() == dsEdit || m_tblEmployees->State() == dsInsert)
            m_tblEmployees->Cancel();
        // The check's failure becomes an outcome, and the connection stays open.
        return Outcome::failure(exceptionMessage(e));
    }
    return Outcome::success();
}

void TDM::report(const Outcome& outcome)
{
    // Outcomes with empty text are dropped, as is everything while tell is unset.
    if (tell && !outcome.text.isEmpty())
        tell(outcome);
}

void TDM::ensureAdministrator()
{
    m_tblEmployees->Open();
    m_tblEmployees->setIndexName(QString());
    // Found: only a Level other than A is rewritten; the row's other fields stay as they are.
    if (m_tblEmployees->FindKey({ Administrator })) {
        if (m_tblEmployees->FieldByName(QStringLiteral("Level"))->AsString() != QLatin1String("A")) {
            m_tblEmployees->Edit();
            m_tblEmployees->FieldByName(QStringLiteral("Level"))->setAsString(QStringLiteral("A"));
            m_tblEmployees->Post();
            // Flushed after the post, so the change is written out rather than left in buffers.
            m_tblEmployees->FlushBuffers();
        }
        return;
    }
    // Not found: a fresh row is appended with type 0 and Level A.
    m_tblEmployees->Append();
    m_tblEmployees->FieldByName(QStringLiteral("EmployeeID"))->setAsString(Administrator);
    m_tblEmployees->FieldByName(QStringLiteral("Name"))->setAsString(Administrator);
    m_tblEmployees->FieldByName(QStringLiteral("Type"))->setAsInteger(0);
    m_tblEmployees->FieldByName(QStringLiteral("Password"))->setAsString(QStringLiteral("tulip"));
    m_tblEmployees->FieldByName(QStringLiteral("Level"))->setAsString(QStringLiteral("A"));
    m_tblEmployees->Post();
    m_tblEmployees->FlushBuffers();
}

void TDM::tblEmployeesBeforeDelete(TDataSet& DataSet)
{
    const QString employeeId = DataSet.FieldByName(QStringLiteral("EmployeeID"))->AsString();
    for (const Outcome& told : OpenTableWithRepair(*m_tblAudit))
        report(told);
    // No Audit rows for this employee: nothing is asked and the deletion goes on.
    if (!m_tblAudit->Locate(QStringLiteral("EmployeeID"), employeeId))
        return;
    // Unset or declined: the Audit rows stay, and the employee is still deleted.
    if (!confirmLinkedDelete || !confirmLinkedDelete())
        return;
    // The settings that DataModuleCreate was given say where the data and backups are.
    if (m_config)
        report(DataArchive::Backup(true, m_config->ServerSettingsFolder, m_config->AppFolder));
    // Example: employee O'Neil gives DELETE FROM Audit WHERE EmployeeID = 'O''Neil'.
    m_qryRefInteg->setSQL(QStringLiteral("DELETE FROM Audit WHERE EmployeeID = ") + quotedStr(employeeId));
    m_qryRefInteg->ExecSQL();
    // The open Audit table shows the rows as they are now.
    if (m_tblAudit->Active())
        m_tblAudit->Refresh();
}
