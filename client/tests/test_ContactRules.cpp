// The connection module's contact rules without any window: a module on its own settings,
// connected to the fake office, announces requests, consents and refusals through its
// signals and sends the answers it is given.
#include "ClientFixture.h"
#include "ShowOutcome.h"

#include "Config.h"
#include "TDM.h"
#include "middleware/AstaClientSocket.h"

#include <QTest>
#include <memory>

using namespace clienttest;

class ContactRulesWithoutWindows : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        office.addEmployee("ann", "Ann", 2, "pw");
        office.addEmployee("carl", "Carl", 4, "pw");
        office.addEmployee("zed", "Zed", 5, "pw"); // never punched in
        office.exec("UPDATE Employees SET LastIn='2026-12-12 08:00:00', IPAddress='10.9.9.9' "
                    "WHERE EmployeeID='carl'");
        ShowOutcome(config.LoadFiles());
        config.IPAddr = "127.0.0.1";
        config.EmployeeID = "ann";
        config.EmployeeType = 2;
        dm = std::make_unique<TDM>(config, nullptr, office.port());
        dm->socket().ReplyTimeout = 5000;
        ASSERT_TRUE(waitFor([this] { return office.settingsRequests > 0; }));

        // Every announcement in order, as one line each.
        QObject::connect(dm.get(), &TDM::soundRequested,
            [this](const QString& file) { events.append("sound " + file.mid(config.AppFolder.size())); });
        QObject::connect(dm.get(), &TDM::contactAsked,
            [this](const QString& sender, quint16 view, const QString& question) {
                events.append(QString("asked %1 %2: %3").arg(sender).arg(view).arg(question));
                if (!loginWhileAsked.isEmpty())
                    config.EmployeeID = loginWhileAsked;
                dm->AnswerContact(sender, view, answer);
            });
        QObject::connect(dm.get(), &TDM::viewerRequested, [this](const QString& id, quint16 view) {
            events.append(QString("viewer %1 %2").arg(id).arg(view));
        });
        QObject::connect(dm.get(), &TDM::contactRefused,
            [this](const QString& text) { events.append("refused " + text); });
    }

    void TearDown() override
    {
        dm.reset();
        ClientTest::TearDown();
    }

    // Broadcasts text, then a marker refusal, and waits for the marker: every event of
    // text has been announced by then.
    QStringList deliver(const QString& text)
    {
        events.clear();
        office.broadcast(text);
        office.broadcast("marker;NoKnock;" + config.EmployeeID);
        const QString marker = "refused Sorry, marker does not want to be seen right now.";
        EXPECT_TRUE(waitFor([&] { return events.contains(marker); })) << text.toStdString();
        events.removeAll(marker);
        return events;
    }

    TConfig config { Program::Client };
    std::unique_ptr<TDM> dm;
    QStringList events;
    bool answer = false;
    // Another member logs in while the question is open.
    QString loginWhileAsked;
};

TEST_F(ContactRulesWithoutWindows, RequestsAreAskedWithTheirSoundAndAnswered)
{
    struct Case {
        QString text;
        bool yes;
        QStringList events;
        QString reply;
    };
    const Case cases[] = {
        { "carl;Knock;ann", true, { "sound knock.wav", "asked carl 0: carl would like to see you, OK?" },
            "1900 ann;YesKnock;carl" },
        { "carl;Knock;ann", false, { "sound knock.wav", "asked carl 0: carl would like to see you, OK?" },
            "1900 ann;NoKnock;carl" },
        { "zed;Screen;ann", true,
            { "sound screen.wav", "asked zed 1: zed would like to see your screen, OK?" },
            "1900 ann;YesScreen;zed" },
        { " zed ; Screen ; ann ", false,
            { "sound screen.wav", "asked zed 1: zed would like to see your screen, OK?" },
            "1900 ann;NoScreen;zed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        office.codedMessages.clear();
        answer = c.yes;
        EXPECT_EQ(deliver(c.text), c.events);
        ASSERT_TRUE(waitFor([&] { return !office.codedMessages.isEmpty(); }));
        EXPECT_EQ(office.codedMessages, QStringList({ c.reply }));
    }
    // The answer comes from whoever is logged in when it is given.
    loginWhileAsked = "carl";
    office.codedMessages.clear();
    office.broadcast("zed;Knock;ann");
    ASSERT_TRUE(waitFor([&] { return !office.codedMessages.isEmpty(); }));
    EXPECT_EQ(office.codedMessages.first(), "1900 carl;NoKnock;zed");
    EXPECT_TRUE(boxes->boxes().isEmpty()); // the module itself shows nothing
}

TEST_F(ContactRulesWithoutWindows, AnswersOpenViewersOnPresentColleaguesOrReportTheRefusal)
{
    const std::pair<QString, QStringList> cases[] = {
        { "carl;YesKnock;ann", { "viewer carl 0" } },
        { "carl;YesScreen;ann", { "viewer carl 1" } },
        { "zed;YesKnock;ann", {} }, // not present: no viewer
        { "nobody;YesScreen;ann", {} },
        { "carl;NoKnock;ann", { "refused Sorry, carl does not want to be seen right now." } },
        { "carl;NoScreen;ann", { "refused Sorry, carl does not want you to see the screen right now." } },
        { "carl;Knock;bob", {} }, // for someone else
        { "carl;YesKnock;Ann", {} }, // the addressee's letter case counts
        { "carl;Wave;ann", {} },
        { "garbage", {} },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(deliver(text), expected) << text.toStdString();
    EXPECT_TRUE(office.codedMessages.isEmpty());
    EXPECT_TRUE(boxes->boxes().isEmpty());
}
