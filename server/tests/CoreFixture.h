#pragma once
// The server core alone, as a window-less program runs it: a throw-away office folder with
// two employees that is the core's program and database folder, temporary XDG folders, the
// core on a free port and clients connected through the middleware's client socket.
#include "OfficeFixture.h"
#include "ScopedEnv.h"
#include "ServerCore.h"
#include "TestSupport.h"
#include "TestClients.h"
#include "middleware/AstaClientSocket.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace coretest {

using testsupport::waitFor;

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        folder.addEmployee(QStringLiteral("ann"));
        folder.addEmployee(QStringLiteral("bob"));
        // The security file and the shared settings go into the scratch folder.
        TConfig::setProgramFolder(folder.path());
    }
    void TearDown() override
    {
        clients.clear();
        core.reset();
        TConfig::setProgramFolder(QString());
    }

    // The core on the office folder, not started yet.
    ServerCore& makeCore(const QStringList& parameters)
    {
        core = std::make_unique<ServerCore>(parameters, folder.path());
        return *core;
    }

    // A client connected and logged in.
    TAstaClientSocket* connectClient()
    {
        return testclients::connectClient(clients, core->socket().ListeningPort(), 15000);
    }

    QTemporaryDir home;
    testsupport::ScopedEnv data { "XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")) };
    testsupport::ScopedEnv config { "XDG_CONFIG_HOME",
        QFile::encodeName(home.path() + QStringLiteral("/config")) };
    OfficeFolder folder;
    std::unique_ptr<ServerCore> core;
    std::vector<std::unique_ptr<TAstaClientSocket>> clients;
};

} // namespace coretest
