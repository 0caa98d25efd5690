#pragma once
// The office database module: the server's own connection to the office database (the
// engine's default session, on the GUI thread), the tables Employees and Audit and the
// queries of the server's windows. main() makes one; the Data Manager works on it.
#include "Outcome.h"
#include "data/TDataSource.h"
#include "data/TDatabase.h"
#include "data/TQuery.h"
#include "data/TTable.h"
#include <QObject>
#include <functional>
#include <memory>

class TConfig;

class TDM : public QObject {
    Q_OBJECT
public:
    // Builds the components, unconnected.
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    // Connects DB to the database folder (config's ServerSettingsFolder when it exists,
    // else AppFolder + "Data") in the default session with the table password, and makes
    // sure the built-in account "Administrator" exists with Level "A". A failure of that
    // check is returned for the start-up to show, and the module stays usable; a failure to
    // connect is thrown.
    Outcome DataModuleCreate(const TConfig& config);
    void DataModuleDestroy() { }

    // Before an Employees row is deleted: when the employee has Audit rows, asks
    // confirmLinkedDelete whether to delete them too; on yes makes a silent backup and
    // deletes them. What the person is to be told (the Audit table could not be opened or
    // was repaired, the backup could not be made) goes to tell. An exception here aborts the
    // employee's deletion.
    void tblEmployeesBeforeDelete(TDataSet& DataSet);

    // Set by the window that owns the deletion of employees (the Data Manager). Unset, the
    // module asks nothing (the Audit rows stay) and tells nothing.
    std::function<bool()> confirmLinkedDelete; // true: delete the employee's Audit rows too
    std::function<void(const Outcome&)> tell;

    // The database and the datasets of the server's windows (owned by the module).
    TDatabase* DB() const { return m_DB.get(); }
    TQuery* qry1() const { return m_qry1.get(); }
    TTable* tblEmployees() const { return m_tblEmployees.get(); }
    TQuery* qry2() const { return m_qry2.get(); }
    TTable* tblAudit() const { return m_tblAudit.get(); }
    TQuery* qry3() const { return m_qry3.get(); }
    TQuery* qryRefInteg() const { return m_qryRefInteg.get(); }
    TDataSource* dsEmployees() const { return m_dsEmployees.get(); }
    TDataSource* dsQry1() const { return m_dsQry1.get(); }
    TDataSource* dsQry2() const { return m_dsQry2.get(); }
    TDataSource* dsAudit() const { return m_dsAudit.get(); }
    TDataSource* dsQry3() const { return m_dsQry3.get(); }

private:
    // Declared in the order of destruction's reverse: the database outlives its datasets,
    // the datasets outlive their data sources.
    std::unique_ptr<TDatabase> m_DB;
    std::unique_ptr<TQuery> m_qry1;
    std::unique_ptr<TTable> m_tblEmployees;
    std::unique_ptr<TQuery> m_qry2;
    std::unique_ptr<TTable> m_tblAudit;
    std::unique_ptr<TQuery> m_qry3;
    std::unique_ptr<TQuery> m_qryRefInteg;
    std::unique_ptr<TDataSource> m_dsEmployees;
    std::unique_ptr<TDataSource> m_dsQry1;
    std::unique_ptr<TDataSource> m_dsQry2;
    std::unique_ptr<TDataSource> m_dsAudit;
    std::unique_ptr<TDataSource> m_dsQry3;

    void ensureAdministrator();
    void report(const Outcome& outcome);
    const TConfig* m_config = nullptr; // the settings DataModuleCreate was given
};
