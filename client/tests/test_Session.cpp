// The session without any window: after a connect it runs the log-in, the published
// address, the member's own windows and the punch-in in that order, asking its observer
// for what needs a window; a cancelled log-in ends the steps.
#include "ClientFixture.h"
#include "ScopedEnv.h"

#include "ClientSession.h"
#include "Config.h"
#include "TDM.h"

#include <QStringList>

using namespace clienttest;

namespace {

class ClientSessionSteps : public ClientTest {
protected:
    // Records every announcement of the session as one line; logIn answers with answer.
    void observe(bool answer)
    {
        session->logIn = [this, answer] {
            steps.append(QString("log-in after %1 settings request(s)").arg(office.settingsRequests));
            if (answer)
                config->EmployeeID = "ann";
            return answer;
        };
        QObject::connect(session, &ClientSession::loggingIn, [this] { steps.append("menu off"); });
        QObject::connect(session, &ClientSession::logInCancelled, [this] { steps.append("cancelled"); });
        QObject::connect(session, &ClientSession::loggedIn, [this] { steps.append("menu on"); });
        QObject::connect(session, &ClientSession::ownWindowsWanted, [this] {
            steps.append("own windows at " + dm->MyIPAddress
                + ", punched in: " + office.value("SELECT COUNT(*) FROM Audit WHERE Note='Punched in'"));
        });
        QObject::connect(session, &ClientSession::present, [this] { steps.append("present"); });
    }

    QStringList steps;
    testsupport::ScopedEnv localAddress { "KESTROVA_LOCAL_ADDRESS", "127.0.0.3" };
};

TEST_F(ClientSessionSteps, AConnectRunsTheStepsInTheirOrder)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    connectDM(false);
    observe(true);
    ASSERT_TRUE(waitFor([&] { return steps.contains("present"); }));
    EXPECT_EQ(steps,
        QStringList({ "menu off", "log-in after 1 settings request(s)", "menu on",
            "own windows at 127.0.0.3, punched in: 0", "present" }));
    EXPECT_EQ(office.value("SELECT IPAddress FROM Employees WHERE EmployeeID='ann'"), "127.0.0.3");
    EXPECT_EQ(office.value("SELECT COUNT(*) FROM Audit WHERE Note='Punched in' AND EmployeeID='ann'"), "1");
    EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join('|').toStdString();
}

TEST_F(ClientSessionSteps, ACancelledLogInEndsTheSteps)
{
    connectDM(false);
    observe(false);
    ASSERT_TRUE(waitFor([&] { return steps.contains("cancelled"); }));
    EXPECT_EQ(steps, QStringList({ "menu off", "log-in after 1 settings request(s)", "cancelled" }));
    EXPECT_TRUE(office.statements.filter("Punched").isEmpty());
    EXPECT_EQ(dm->MyIPAddress, "");
}

} // namespace
