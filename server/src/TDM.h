#pragma once
// The office database module: the server's own connection to the office database (the
// engine's default session, on the GUI thread), the tables Employees and Audit and the
// queries of the server's windows. One global instance, DM.
#include "Outcome.h"
#include "data/TDataSource.h"
#include "data/TDatabase.h"
#include "data/TQuery.h"
#include "data/TTable.h"
#include <QObject>
#include <memory>

class TConfig;

class TDM : public QObject {
    Q_OBJECT
public:
    // Builds the components, unconnected.
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    // The program block's way to make the module: builds it and runs DataModuleCreate; an
    // exception of the connect goes to the application's exception handler and the module
    // is returned all the same.
    static TDM* create(const TConfig& config, QObject* parent = nullptr);

    // Connects DB to the database folder (config's ServerSettingsFolder when it exists,
    // else AppFolder + "Data") in the default session with the table password, and makes
    // sure the built-in account "Administrator" exists with Level "A". A failure of that
    // check is shown and start-up goes on; a failure to connect is thrown.
    void DataModuleCreate(const TConfig& config);
    void DataModuleDestroy() { }

    // Before an Employees row is deleted: when the employee has Audit rows, asks whether
    // to delete them too; on Yes makes a silent backup (announcing backupReported when it
    // cannot be made) and deletes them. An exception here aborts the employee's deletion.
    void tblEmployeesBeforeDelete(TDataSet& DataSet);

signals:
    // The silent backup before a cascade could not be made: what to tell (the program's
    // start-up shows it).
    void backupReported(const Outcome& outcome);

public:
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
    const TConfig* m_config = nullptr; // the settings DataModuleCreate was given
};

// The office database module, created at start-up after the main window.
extern TDM* DM;
