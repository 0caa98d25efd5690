#pragma once
// The server core alone, as a window-less program runs it: a throw-away office folder with
// two employees that is the core's program and database folder, temporary XDG folders, the
// core on a free port and clients connected through the middleware's client socket.
#include "OfficeFixture.h"
#include "ScopedEnv.h"
#include "ServerCore.h"
#include "TestSupport.h"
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
        auto c = std::make_unique<TAstaClientSocket>();
        c->Address = QStringLiteral("127.0.0.1");
        c->Port = core->socket().ListeningPort();
        c->UserName = QStringLiteral("tester");
        c->ReplyTimeout = 15000;
        c->OnError = [](TAstaClientSocket*, asta::TErrorEvent, int& code, auto&&...) { code = 0; };
        c->setActive(true);
        EXPECT_TRUE(waitFor([&] { return c->Active(); }));
        c->SendCodedParamList(0, TAstaParamList()); // answered: the log-in has been served
        clients.push_back(std::move(c));
        return clients.back().get();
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
