#pragma once
// The session data module: the database side of the clients' requests. Each instance has
// its own engine session (named automatically, so any number can exist side by side), a
// database on the server's program folder, the query in which the clients' SQL runs and
// a table for listing a table's fields. The server core's instance serves the default
// single-threaded mode; each middleware session of the threaded modes gets one.
#include "data/TDatabase.h"
#include "data/TQuery.h"
#include "data/TTable.h"
#include "db/Session.h"
#include <QObject>
#include <QTimer>
#include <memory>

class TDataModule1 : public QObject {
    Q_OBJECT
public:
    // programFolder: the folder of the running program (empty: the executable's folder).
    // Runs DataModuleCreate; an exception there is logged (opening the database reports
    // it again) and the instance is made all the same. AstaDB stays disconnected.
    explicit TDataModule1(const QString& programFolder = QString(), QObject* parent = nullptr);
    ~TDataModule1() override;

    // Names the database uniquely, points the session at the temporary folder, registers
    // the table password and sets the database folder to the program folder.
    void DataModuleCreate();

    // Lock settings of the session: a lock not granted at once is tried this many more
    // times, this many milliseconds apart, before the engine reports it.
    static constexpr int LockRetryCount = 15;
    static constexpr int LockWaitTime = 100;

    std::unique_ptr<db::Session> DBISAMSession1;
    std::unique_ptr<TDatabase> AstaDB;
    std::unique_ptr<TQuery> Query;
    std::unique_ptr<TTable> ColumnTable;
    // A client's own module (ClientTransaction): runs while its transaction waits idle.
    QTimer IdleTimer;

private:
    QString m_programFolder;
};
