#pragma once
// Clients of a server under test, connected through the middleware's client socket.
#include "TestSupport.h"
#include "middleware/AstaClientSocket.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace testclients {

// A client socket connected to the server on port and logged in (one answered request),
// kept in clients; its socket errors are silenced.
inline TAstaClientSocket* connectClient(
    std::vector<std::unique_ptr<TAstaClientSocket>>& clients, quint16 port, int replyTimeoutMs)
{
    auto c = std::make_unique<TAstaClientSocket>();
    c->Address = QStringLiteral("127.0.0.1");
    c->Port = port;
    c->UserName = QStringLiteral("tester");
    c->ReplyTimeout = replyTimeoutMs;
    c->OnError = [](TAstaClientSocket*, asta::TErrorEvent, int& code, auto&&...) { code = 0; };
    c->setActive(true);
    EXPECT_TRUE(testsupport::waitFor([&] { return c->Active(); }));
    c->SendCodedParamList(0, TAstaParamList()); // answered: the log-in has been served
    clients.push_back(std::move(c));
    return clients.back().get();
}

} // namespace testclients
