#pragma once
// The server's main window in the test process: a temporary office database with two
// employees, the server core on it with its window, started on a free port, temporary XDG
// folders and settings folder, and clients connected through the middleware.
#include "Config.h"
#include "ErrorOf.h"
#include "FindChild.h"
#include "MessageBoxRecorder.h"
#include "OfficeSchema.h"
#include "ServerCore.h"
#include "TDM.h"
#include "TForm1.h"
#include "TestSupport.h"
#include "db/Session.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "TestClients.h"
#include "middleware/AstaClientSocket.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace servertest {

using testsupport::waitFor;

class ServerForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && database.isValid() && settings.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
        // The program folder holds the security file: a scratch one, not the test's own.
        TConfig::setProgramFolder(settings.path() + u'/');
        db::Session session;
        session.setDatabaseFolder(databaseFolder());
        session.addPassword(OfficeSchema::TablePassword);
        session.open();
        OfficeSchema::createMissingTables(session);
        session.execute(
            "INSERT INTO Employees (EmployeeID, Name, Type, Password, Level) VALUES (?, ?, ?, ?, ?)",
            { "ann", "Ann Smith", 1, "pw", "U" });
        session.execute(
            "INSERT INTO Employees (EmployeeID, Name, Type, Password, Level) VALUES (?, ?, ?, ?, ?)",
            { "bob", "Bob Jones", 2, "pw", "A" });
    }

    void TearDown() override
    {
        clients.clear();
        delete form;
        form = nullptr;
        core.reset();
        TConfig::setProgramFolder(QString());
    }

    QString databaseFolder() const { return database.path() + u'/'; }

    // Makes the core with Port=0 (a free port) and the given further parameters and its
    // window (on officeModule), and starts the core as the program does.
    void startUnchecked(const QStringList& parameters)
    {
        TConfig::setProgramFolder(settings.path() + u'/'); // again after a TearDown within a test
        core = std::make_unique<ServerCore>(parameters, databaseFolder());
        form = new TForm1(*core, officeModule);
        core->start();
    }
    void start(const QStringList& parameters = {})
    {
        startUnchecked(QStringList { "Port=0" } + parameters);
        core->config().ServerSettingsFolder = settings.path() + u'/';
        port = core->socket().ListeningPort();
        ASSERT_NE(port, 0);
    }

    // A client connected and logged in.
    TAstaClientSocket* connectClient()
    {
        return testclients::connectClient(clients, port, 10000);
    }

    // The server's error reply to an SQL statement or select (empty when it succeeded).
    static QString errorOf(const std::function<void()>& call) { return testsupport::errorOf(call); }

    // The lines queued for the log so far are shown first.
    QStringList requestLog() const
    {
        form->flushQueuedLines();
        return child<TMemo>(form, "mRequests")->Lines();
    }
    bool logHas(const QString& line, int timeoutMs = 5000)
    {
        return waitFor([&] { return requestLog().contains(line); }, timeoutMs);
    }

    QTemporaryDir home;
    QTemporaryDir database;
    QTemporaryDir settings;
    MessageBoxRecorder boxes;
    std::unique_ptr<ServerCore> core;
    TDM* officeModule = nullptr; // the Data Manager's module, when a test gives one
    TForm1* form = nullptr;
    quint16 port = 0;
    std::vector<std::unique_ptr<TAstaClientSocket>> clients;
};

} // namespace servertest
