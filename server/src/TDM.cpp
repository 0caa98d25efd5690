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

const QString Administrator = QStringLiteral("Administrator");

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
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

TDM::TDM(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    DB = std::make_unique<TDatabase>(&db::Session::defaultSession(), QStringLiteral("KDO"));
    qry1 = std::make_unique<TQuery>(DB.get());
    tblEmployees = std::make_unique<TTable>(DB.get());
    tblEmployees->setTableName(OfficeSchema::EmployeesTable);
    tblEmployees->setPersistentFields(OfficeSchema::employeesFieldNames());
    tblEmployees->BeforeDelete = [this](TDataSet& dataSet) { tblEmployeesBeforeDelete(dataSet); };
    qry2 = std::make_unique<TQuery>(DB.get());
    tblAudit = std::make_unique<TTable>(DB.get());
    tblAudit->setTableName(OfficeSchema::AuditTable);
    qry3 = std::make_unique<TQuery>(DB.get());
    qryRefInteg = std::make_unique<TQuery>(DB.get());
    qryRefInteg->setRequestLive(true);
    dsEmployees = makeSource("dsEmployees", tblEmployees.get());
    dsQry1 = makeSource("dsQry1", qry1.get());
    dsQry2 = makeSource("dsQry2", qry2.get());
    dsAudit = makeSource("dsAudit", tblAudit.get());
    dsQry3 = makeSource("dsQry3", qry3.get());
}

TDM::~TDM()
{
    DataModuleDestroy();
    // Data sources first, then the datasets, then the database.
    dsQry3.reset();
    dsAudit.reset();
    dsQry2.reset();
    dsQry1.reset();
    dsEmployees.reset();
}

Outcome TDM::DataModuleCreate(const TConfig& config)
{
    m_config = &config;
    DB->Close();
    const QString folder
        = QFileInfo(config.ServerSettingsFolder).isDir() && !config.ServerSettingsFolder.isEmpty()
        ? config.ServerSettingsFolder
        : config.AppFolder + QStringLiteral("Data");
    db::Session& session = DB->Session();
    session.addPassword(OfficeSchema::TablePassword);
    session.setPrivateDir(GetTempFolder());
    DB->setDirectory(folder);
    DB->Open();

    try {
        ensureAdministrator();
    } catch (const std::exception& e) {
        // A row left half-made by a refused post is dropped, so nothing waits to be posted.
        if (tblEmployees->State() == dsEdit || tblEmployees->State() == dsInsert)
            tblEmployees->Cancel();
        return Outcome::failure(exceptionMessage(e));
    }
    return Outcome::success();
}

void TDM::report(const Outcome& outcome)
{
    if (tell && !outcome.text.isEmpty())
        tell(outcome);
}

void TDM::ensureAdministrator()
{
    tblEmployees->Open();
    tblEmployees->setIndexName(QString());
    if (tblEmployees->FindKey({ Administrator })) {
        if (tblEmployees->FieldByName(QStringLiteral("Level"))->AsString() != QLatin1String("A")) {
            tblEmployees->Edit();
            tblEmployees->FieldByName(QStringLiteral("Level"))->setAsString(QStringLiteral("A"));
            tblEmployees->Post();
            tblEmployees->FlushBuffers();
        }
        return;
    }
    tblEmployees->Append();
    tblEmployees->FieldByName(QStringLiteral("EmployeeID"))->setAsString(Administrator);
    tblEmployees->FieldByName(QStringLiteral("Name"))->setAsString(Administrator);
    tblEmployees->FieldByName(QStringLiteral("Type"))->setAsInteger(0);
    tblEmployees->FieldByName(QStringLiteral("Password"))->setAsString(QStringLiteral("tulip"));
    tblEmployees->FieldByName(QStringLiteral("Level"))->setAsString(QStringLiteral("A"));
    tblEmployees->Post();
    tblEmployees->FlushBuffers();
}

void TDM::tblEmployeesBeforeDelete(TDataSet& DataSet)
{
    const QString employeeId = DataSet.FieldByName(QStringLiteral("EmployeeID"))->AsString();
    for (const Outcome& told : OpenTableWithRepair(*tblAudit))
        report(told);
    if (!tblAudit->Locate(QStringLiteral("EmployeeID"), employeeId))
        return;
    if (!confirmLinkedDelete || !confirmLinkedDelete())
        return;
    // The settings that DataModuleCreate was given say where the data and backups are.
    if (m_config)
        report(DataArchive::Backup(true, m_config->ServerSettingsFolder, m_config->AppFolder));
    qryRefInteg->setSQL(QStringLiteral("DELETE FROM Audit WHERE EmployeeID = ") + quotedStr(employeeId));
    qryRefInteg->ExecSQL();
    // The open Audit table shows the rows as they are now.
    if (tblAudit->Active())
        tblAudit->Refresh();
}
