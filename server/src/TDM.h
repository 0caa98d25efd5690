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

    // Declared in the order of destruction's reverse: the database outlives its datasets,
    // the datasets outlive their data sources.
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<TQuery> qry1;
    std::unique_ptr<TTable> tblEmployees;
    std::unique_ptr<TQuery> qry2;
    std::unique_ptr<TTable> tblAudit;
    std::unique_ptr<TQuery> qry3;
    std::unique_ptr<TQuery> qryRefInteg;
    std::unique_ptr<TDataSource> dsEmployees;
    std::unique_ptr<TDataSource> dsQry1;
    std::unique_ptr<TDataSource> dsQry2;
    std::unique_ptr<TDataSource> dsAudit;
    std::unique_ptr<TDataSource> dsQry3;

private:
    void ensureAdministrator();
    void report(const Outcome& outcome);
    const TConfig* m_config = nullptr; // the settings DataModuleCreate was given
};
