#pragma once
// A real server started in a temporary program folder for each test, in the threading model
// of the test's parameter (empty: single session), with the switches the fixture asks for,
// and clients that speak the wire protocol to it (WireClient.h).
#include "ServerFolder.h"
#include "WireClient.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace e2e {

class WireServerTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        programFolder = temp.path() + "/program/";
        ASSERT_NO_FATAL_FAILURE(installServer(programFolder));
        port = testsupport::freePort();
        QStringList arguments { QString("Port=%1").arg(port) };
        if (!GetParam().isEmpty())
            arguments << GetParam();
        arguments << switches();
        server.setProcessEnvironment(homeEnvironment(temp.path() + "/home"));
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(temp.filePath("server.log"));
        server.start(serverProgram(programFolder), arguments);
        ASSERT_TRUE(server.waitForStarted(10000));
        ASSERT_TRUE(waitUntilListening(port, wireWaitMs));
    }
    void TearDown() override
    {
        clients.clear();
        stopProcess(server);
    }
    // The server's switches besides the threading model and the port.
    virtual QStringList switches() const { return {}; }

    WireClient* connectClient()
    {
        clients.push_back(std::make_unique<WireClient>(port));
        EXPECT_TRUE(clients.back()->loggedIn) << "the server did not log a client in";
        return clients.back().get();
    }
    QString serverLog() const
    {
        QFile f(temp.filePath("server.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir temp;
    QString programFolder;
    QProcess server;
    quint16 port = 0;
    std::vector<std::unique_ptr<WireClient>> clients;
};

} // namespace e2e
