// The server core's start-up without a window: the steps in the order the window shows
// them, what a failing step leaves (the settings read, the security file untouched), stop,
// and the "Path" parameter.
#include "CoreFixture.h"

#include "TAstaDataSet.h"
#include "errors/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

using namespace coretest;

namespace {

class ServerCoreStart : public CoreFixture {
protected:
    // What the core announces while it starts, in order.
    QStringList watch(ServerCore& c)
    {
        QObject::connect(&c, &ServerCore::databaseOpened, [this] { events << "database"; });
        QObject::connect(&c, &ServerCore::listening,
            [this](quint16 port) { events << QString("listening %1").arg(port); });
        QObject::connect(&c, &ServerCore::sessionsPrepared, [this] { events << "sessions"; });
        QObject::connect(&c, &ServerCore::told, [this](const Outcome& o) {
            if (!o.text.isEmpty())
                events << "told " + o.text;
        });
        QObject::connect(&c, &ServerCore::started, [this] { events << "started"; });
        return events;
    }
    QStringList events;
};

TEST_F(ServerCoreStart, RunsItsStepsInOrderAndServesTheFolder)
{
    ServerCore& c = makeCore({ "Port=0" });
    watch(c);
    ASSERT_TRUE(c.start());
    const quint16 port = c.socket().ListeningPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(events, (QStringList { "database", QString("listening %1").arg(port), "sessions", "started" }));
    EXPECT_TRUE(c.socket().Active());
    EXPECT_EQ(c.socket().SessionModel(), asta::smSingleSession);
    EXPECT_TRUE(c.session().AstaDB->Connected());
    EXPECT_EQ(c.session().AstaDB->Directory(), folder.path());
    EXPECT_EQ(c.requests().session(), &c.session());
    // The metadata answers, the settings and the security file.
    EXPECT_EQ(c.requests().tableDataSet().RecordCount(), 2);
    EXPECT_EQ(c.requests().dbmsDataSet().RecordCount(), 1);
    EXPECT_EQ(c.config().AppFolder, folder.path());
    EXPECT_TRUE(c.securityLoaded());
    EXPECT_EQ(c.secure().Flag, 0);
    EXPECT_TRUE(QFile::exists(folder.file("derizo.sec")));
}

// What the security file has to tell comes after the serving steps, in order, before the
// core reports that it started.
TEST_F(ServerCoreStart, TheSecurityFilesMessagesComeAfterTheServingSteps)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("derizo.sec")); // neither readable nor replaceable
    ServerCore& c = makeCore({ "Port=0" });
    watch(c);
    ASSERT_TRUE(c.start());
    ASSERT_GE(events.size(), 5);
    EXPECT_EQ(events.mid(0, 3),
        (QStringList { "database", QString("listening %1").arg(c.socket().ListeningPort()), "sessions" }));
    EXPECT_EQ(events.last(), "started");
    for (const QString& e : events.mid(3, events.size() - 4))
        EXPECT_TRUE(e.startsWith("told ")) << qPrintable(e);
    EXPECT_TRUE(c.socket().Active());
}

// A failing step ends the serving steps: the failure goes to the handler while it is the
// current exception, the settings are read all the same, the security file is left alone.
TEST_F(ServerCoreStart, AFailingStepStopsTheServingStepsButNotTheSettings)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    folder.writeFile("plain.txt", "not a folder");
    struct Case {
        const char* name;
        QStringList parameters;
        QStringList events;
        bool socketError;
    };
    const Case cases[] = {
        { "port in use", { QString("Port=%1").arg(holder.serverPort()) }, { "database" }, true },
        { "database folder is a file", { "Port=0", "Path=" + folder.file("plain.txt/") }, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        ServerCore& core = makeCore(c.parameters);
        watch(core);
        QStringList failures;
        core.setFailureHandler([&] {
            try {
                throw;
            } catch (const ESocketError& e) {
                failures << "socket: " + e.message();
            } catch (const std::exception& e) {
                failures << QString("other: ") + e.what();
            }
        });
        EXPECT_FALSE(core.start());
        EXPECT_EQ(events, c.events);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures[0].startsWith("socket: "), c.socketError) << qPrintable(failures[0]);
        EXPECT_FALSE(core.socket().Active());
        EXPECT_EQ(core.config().AppFolder, folder.path());
        EXPECT_FALSE(core.securityLoaded());
        EXPECT_FALSE(QFile::exists(folder.file("derizo.sec")));
    }
    // Without a handler the failure is only logged.
    ServerCore& quiet = makeCore({ QString("Port=%1").arg(holder.serverPort()) });
    EXPECT_FALSE(quiet.start());
    EXPECT_EQ(quiet.config().AppFolder, folder.path());
}

// In every threading model, with a client connected (the persistent model's session waits
// on that client's connection).
TEST_F(ServerCoreStart, StopClosesThePortAndDropsTheClients)
{
    for (const QString model : { "SingleSession", "Sessions=2", "PersistentSessions" }) {
        SCOPED_TRACE(qPrintable(model));
        ServerCore& c = makeCore({ model, "Port=0" });
        ASSERT_TRUE(c.start());
        const quint16 port = c.socket().ListeningPort();
        TAstaClientSocket* client = connectClient();
        c.stop();
        EXPECT_FALSE(c.socket().Active());
        EXPECT_TRUE(waitFor([&] { return !client->Active(); }));
        QTcpServer again; // the port is free again
        EXPECT_TRUE(again.listen(QHostAddress::Any, port));
        clients.clear();
    }
}

TEST(ServerCorePathParameter, FirstPathParameterWins)
{
    struct Case {
        QStringList parameters;
        std::optional<QString> folder;
    };
    const Case cases[] = {
        { {}, std::nullopt },
        { { "Port=9100" }, std::nullopt },
        { { "xpath=/srv/db" }, QString("/srv/db") },
        { { "/PATH=/data/x=y" }, QString("/data/x=y") },
        { { "-path" }, QString() },
        { { "Path=A", "Path=B" }, QString("A") },
        { { "-path", "Path=B" }, QString("B") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.parameters.join(' ')));
        EXPECT_EQ(ServerCore::PathParameter(c.parameters), c.folder);
    }
}

} // namespace
