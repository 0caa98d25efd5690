// The server's main window: start-up (caption, logs, menus, threading models, the "Path"
// parameter), the connection log, the request log's trimming, the exception handler and
// socket errors, and the help menu's mail command.
#include "FindChild.h"
#include "OfficeContract.h"
#include "ScopedLocale.h"
#include "Security.h"
#include "ServerFormFixture.h"
#include "middleware/SocketErrors.h"
#include "shell/Shell.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <map>
#include <thread>

using namespace servertest;

namespace {

// Adds nothing of its own; every test gets ServerForm's start helpers, recorded boxes and
// teardown.
class TForm1Test : public ServerForm { };

// After a default start the server listens in the single-session model with its database folder
// connected, and the window shows three log pages with the first one selected.
TEST_F(TForm1Test, StartsListeningWithItsLogsAndCaption)
{
    start();
    // The caption shows the port and the database folder being served.
    EXPECT_EQ(form->windowTitle(),
        QString("Kestrova Asta DBISAM Server  listening on port %1 using %2")
            .arg(port)
            .arg(databaseFolder()));
    EXPECT_TRUE(core->socket().Active());
    EXPECT_EQ(core->socket().SessionModel(), asta::smSingleSession);
    EXPECT_EQ(core->session().AstaDB->Directory(), databaseFolder());
    EXPECT_TRUE(core->session().AstaDB->Connected());

    ASSERT_EQ(child<QTabWidget>(form, "PageControl")->count(), 3);
    EXPECT_EQ(child<QTabWidget>(form, "PageControl")->tabText(0), "Client Requests");
    EXPECT_EQ(child<QTabWidget>(form, "PageControl")->tabText(1), "Connected Users");
    EXPECT_EQ(child<QTabWidget>(form, "PageControl")->tabText(2), "Client Errors");
    EXPECT_EQ(child<QTabWidget>(form, "PageControl")->currentIndex(), 0);
    EXPECT_TRUE(child<TMemo>(form, "mRequests")->isReadOnly());
    // The error memo starts with a single empty line, and error lines are appended after it, as
    // the exception test shows.
    EXPECT_EQ(child<TMemo>(form, "ErrorMemo")->Lines(), QStringList { "" });
    EXPECT_EQ(form->userDataSet().headerData(2, Qt::Horizontal).toString(), "Asta Date Display Label");
    EXPECT_TRUE(form->lastError().isEmpty());

    EXPECT_TRUE(core->securityLoaded());
    EXPECT_EQ(core->requests().tableDataSet().RecordCount(), 2);
}

// Compares each menu's actions in order against a table of object name, caption, status hint and
// enabled state.
TEST_F(TForm1Test, MenusCarryTheirCaptionsAndHints)
{
    start();
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        const char* hint;
        bool enabled;
    };
    const Item items[] = {
        { "File1", "Exit1", "E&xit", "Close this application", true },
        { "View1", "Datamanger1", "&Data manager", "View the Data Manager", true },
        { "View1", "Configuration1", "&Configuration", "View the program configuration options screen",
            true },
        { "Help1", "Contents1", "&Contents", "Help index for using this software", true },
        { "Help1", "Keywordsearch1", "&Keyword search", "Search help file for a topic", true },
        { "Help1", "Commonquestions1", "Common &questions", "", true },
        { "Help1", "N1", "", "", true },
        { "Help1", "Programwebpage1", "Kestrova web page", "Bring up Kestrova web page", true },
        { "Help1", "Velmorahomepage1", "Velmora home page", "", true },
        { "Help1", "Emailfeedback1", "E-mail feedback", "E-mail in feedback on this software", true },
        { "Help1", "N2", "", "", true },
        { "Help1", "About1", "&About", "Show program information", true },
    };
    const QMap<QString, QString> menuTitles { { "File1", "&File" }, { "View1", "&View" },
        { "Help1", "&Help" } };
    QMap<QString, int> position;
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        auto* menu = form->findChild<QMenu*>(item.menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), menuTitles.value(item.menu));
        // position counts the rows seen so far for each menu, so each row is compared with the
        // next action of that menu.
        const int at = position[item.menu]++;
        ASSERT_LT(at, menu->actions().size());
        QAction* action = menu->actions().at(at);
        EXPECT_EQ(action->objectName(), item.name);
        // A row with an empty caption stands for a separator; text, hint and state are compared
        // only for the other rows.
        EXPECT_EQ(action->isSeparator(), QString(item.caption).isEmpty());
        if (!action->isSeparator()) {
            EXPECT_EQ(action->text(), item.caption);
            EXPECT_EQ(action->statusTip(), item.hint);
            EXPECT_EQ(action->isEnabled(), item.enabled);
        }
    }
    // The menu bar holds only the three menus named in the table.
    EXPECT_EQ(form->menuBar()->actions().size(), 3);
}

// Each threading parameter changes how the caption ends; two separate starts cover the pooled
// model and the persistent model.
TEST_F(TForm1Test, ThreadingSwitchesAndPortShowInTheCaption)
{
    start({ "Sessions=3" });
    EXPECT_TRUE(form->windowTitle().endsWith(" 3 Sessions ")) << qPrintable(form->windowTitle());
    EXPECT_EQ(core->socket().SessionCount(), 3);
    // Each pooled session's module logged its folder during start-up.
    EXPECT_EQ(requestLog().count(databaseFolder()), 3);
    // Called by hand so the second start begins with a stopped server; the fixture's teardown runs
    // again after the test.
    TearDown();

    start({ "PersistentSessions" });
    EXPECT_TRUE(form->windowTitle().endsWith(" Persistent Threaded Sessions"))
        << qPrintable(form->windowTitle());
    // Persistent sessions are created on demand, so none exist right after start-up.
    EXPECT_EQ(core->socket().SessionCount(), 0);
}

TEST_F(TForm1Test, PortInUseIsLoggedAndStartUpStops)
{
    // Port 0 lets the system choose a free port; holding it makes the server's own listen on that
    // port fail.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    // Unlike start, startUnchecked does not require the server to end up listening.
    startUnchecked({ QString("Port=%1").arg(holder.serverPort()) });
    EXPECT_FALSE(core->socket().Active());
    EXPECT_EQ(form->windowTitle(), "Kestrova Asta DBISAM Server");
    // The initial empty line plus one line that reports the error.
    ASSERT_EQ(child<TMemo>(form, "ErrorMemo")->Count(), 2);
    EXPECT_FALSE(child<TMemo>(form, "ErrorMemo")->Strings(1).isEmpty());
    EXPECT_TRUE(boxes.boxes().isEmpty());
    // The later steps did not run, but the settings that the office database module and
    // the menus read are there.
    EXPECT_FALSE(core->securityLoaded());
    EXPECT_FALSE(core->config().AppFolder.isEmpty());
}

// The core tells, the window shows: the security file's messages are boxes of the start-up,
// and serving goes on.
TEST_F(TForm1Test, TheSecurityFilesMessagesAreShownAsBoxes)
{
    // A directory in the security file's place can be neither read nor overwritten, so both
    // loading and saving produce messages.
    ASSERT_TRUE(QDir(settings.path()).mkdir("derizo.sec")); // neither readable nor replaceable
    start();
    EXPECT_FALSE(boxes.texts().isEmpty());
    EXPECT_TRUE(form->windowTitle().endsWith(" using " + databaseFolder()))
        << qPrintable(form->windowTitle());
    EXPECT_TRUE(core->socket().Active());
}

TEST_F(TForm1Test, TheSecurityFileIsWrittenIntoTheScratchProgramFolder)
{
    start();
    // The settings' scratch folder serves as the program folder, with a trailing slash added.
    EXPECT_EQ(core->config().AppFolder, settings.path() + u'/');
    EXPECT_TRUE(QFile::exists(settings.path() + "/derizo.sec"));
}

// The other folder is given the office tables first so that the server can open it once it is
// pointed there.
TEST_F(TForm1Test, PathParameterMovesTheClientsDatabase)
{
    QTemporaryDir other;
    db::Session session;
    session.setDatabaseFolder(other.path());
    session.open();
    OfficeSchema::createMissingTables(session);
    start({ "xpath=" + other.path() + "/" });
    // The folder given with its trailing slash becomes the database directory unchanged.
    EXPECT_EQ(core->session().AstaDB->Directory(), other.path() + "/");
    EXPECT_TRUE(form->windowTitle().endsWith(" using " + other.path() + "/"));
}

// Every connect and every disconnect appends one row holding the client's address, the activity
// and the time.
TEST_F(TForm1Test, ConnectionLogGetsARowPerConnectAndDisconnect)
{
    start();
    TAstaClientSocket* client = connectClient();
    ASSERT_EQ(form->userDataSet().RecordCount(), 1);
    EXPECT_EQ(form->userDataSet().Value(0, "Address").toString(), "127.0.0.1");
    EXPECT_EQ(form->userDataSet().Value(0, "Activity").toString(), "Connected");
    // Five seconds of tolerance allows for a slow run.
    EXPECT_LE(
        qAbs(form->userDataSet().Value(0, "Date").toDateTime().secsTo(QDateTime::currentDateTime())), 5);
    client->Close();
    // The disconnect arrives through the event loop, so the test waits for the second row.
    ASSERT_TRUE(waitFor([&] { return form->userDataSet().RecordCount() == 2; }));
    EXPECT_EQ(form->userDataSet().Value(1, "Activity").toString(), "Disconnected");
    EXPECT_EQ(child<QTableView>(form, "UserGrid")->model()->rowCount(), 2);
}

// The grid shows each row's date as month/day/year with slashes and the time in the long
// time format of the locale the server runs under.
TEST_F(TForm1Test, ConnectionLogDatesUseTheLocalesLongTimeFormat)
{
    // Each locale comes with a pattern for the time part: 12-hour with AM/PM for en_US, and
    // 24-hour for the others.
    const struct {
        const char* locale;
        const char* shape;
    } cases[] = {
        { "en_US", R"(^\d\d/\d\d/\d{4} \d{1,2}:\d\d:\d\d [AP]M)" },
        { "de_DE", R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)" },
        { "C", R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The default locale is set before start so that the grid formats its times with it.
        testsupport::ScopedLocale locale { QLocale(QString::fromLatin1(c.locale)) };
        start();
        connectClient();
        ASSERT_EQ(form->userDataSet().RecordCount(), 1);
        const QDateTime when = form->userDataSet().Value(0, "Date").toDateTime();
        // Column 2 is the date column whose header start-up gave as "Asta Date Display Label".
        const QString shown = child<QTableView>(form, "UserGrid")->model()->index(0, 2).data().toString();
        EXPECT_EQ(shown,
            when.toString("MM/dd/yyyy") + u' ' + when.toString(QLocale().timeFormat(QLocale::LongFormat)));
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.shape)).match(shown).hasMatch())
            << shown.toStdString();
        // Stops the server so that the next locale starts a fresh one.
        TearDown();
    }
}

// Each of the 250 selects trims the log to its newest 200 lines, so only the lines for Type 50
// through 249 remain.
TEST_F(TForm1Test, RequestLogIsTrimmedToTwoHundredLinesBySelectsOnly)
{
    start();
    child<TMemo>(form, "mRequests")->Clear();
    for (int i = 0; i < 250; ++i) {
        core->requests().SubmitSQL(&core->socket(), nullptr, {},
            QString("SELECT EmployeeID FROM Employees WHERE Type = %1").arg(i), 0, {});
    }
    EXPECT_EQ(child<TMemo>(form, "mRequests")->Count(), 200);
    EXPECT_TRUE(child<TMemo>(form, "mRequests")->Strings(199).endsWith("WHERE Type = 249"));
    // 250 lines minus the 200 kept drops Type 0 through 49, so Type 50 is first.
    EXPECT_TRUE(child<TMemo>(form, "mRequests")->Strings(0).endsWith("WHERE Type = 50"));
    // Other lines make it grow until the next select.
    form->LogError(nullptr, "other", false);
    // A line that is not a select does not trim, so the count rises from 200 to 201.
    EXPECT_EQ(child<TMemo>(form, "mRequests")->Count(), 201);
}

// A client's statement is logged cut to a sensible length, through a real client: the log
// keeps no copy of a huge text. Lines between selects grow the log, but not without end.
TEST_F(TForm1Test, RequestLogLinesAreCutAndTheLogIsBounded)
{
    start();
    TAstaClientSocket* client = connectClient();
    // 200,000 characters, far beyond the memo's line limit.
    const QString padding(200000, u'x');
    TAstaClientDataSet qry;
    qry.AstaClientSocket = client;
    qry.SQL = "SELECT 1 -- " + padding;
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 1);
    const QStringList lines = requestLog();
    ASSERT_FALSE(lines.isEmpty());
    // A cut line keeps MaxLineLength characters and then "...", which is why the bound adds 3.
    EXPECT_TRUE(lines.last().endsWith("xxx...")) << lines.last().left(80).toStdString();
    for (const QString& line : lines)
        EXPECT_LE(line.size(), TMemo::MaxLineLength + 3);

    TAstaClientDataSet exec;
    exec.AstaClientSocket = client;
    exec.SQL = "UPDATE Employees SET Name = Name WHERE 0 = :Long -- " + padding;
    // The long parameter value is logged on a line of its own and is cut the same way.
    exec.Params.Add("Long", asta::ftString, padding);
    exec.ExecSQL();
    // The exec's lines arrive later, so the test waits until the parameter line is last.
    ASSERT_TRUE(waitFor([&] { return requestLog().last().startsWith(" Param 0->Long xxx"); }));
    EXPECT_EQ(requestLog().last().size(), TMemo::MaxLineLength + 3);

    // 12,000 lines that are not selects go past the 10,000-line cap; the oldest ones are dropped
    // and the newest stays last.
    for (int i = 0; i < 12000; ++i)
        form->LogError(nullptr, QString("line %1").arg(i), false);
    EXPECT_EQ(child<TMemo>(form, "mRequests")->Count(), 10000);
    EXPECT_EQ(child<TMemo>(form, "mRequests")->Lines().last(), "line 11999");
}

// Lines logged on a session thread and then on the GUI thread stand in that order.
TEST_F(TForm1Test, RequestLogKeepsTheOrderInWhichRequestsWereHandled)
{
    start();
    child<TMemo>(form, "mRequests")->Clear();
    for (int round = 0; round < 20; ++round) {
        // Each thread is joined before the window's thread logs its own line, so the only correct
        // result alternates session and gui lines.
        std::thread session([&] { form->AddRequestLine(QString("session %1").arg(round)); });
        session.join();
        form->AddRequestLine(QString("gui %1").arg(round));
    }
    // Lines from the session thread reach the memo later, so the test waits until all 40 are
    // there.
    ASSERT_TRUE(waitFor([&] { return child<TMemo>(form, "mRequests")->Count() == 40; }));
    QStringList expected;
    for (int round = 0; round < 20; ++round)
        expected << QString("session %1").arg(round) << QString("gui %1").arg(round);
    EXPECT_EQ(requestLog(), expected);
}

// Lines and trims of a session thread, shown in one batch, give the log they give one by one:
// a trim keeps the newest 200 lines, and lines after the last trim stay.
TEST_F(TForm1Test, SessionLinesAndTrimsShownTogetherKeepTheirEffect)
{
    start();
    child<TMemo>(form, "mRequests")->Clear();
    // 500 lines with a trim after every hundredth, then one more trim and three lines after it.
    std::thread session([&] {
        for (int i = 0; i < 500; ++i) {
            form->AddRequestLine(QString("line %1").arg(i));
            if (i % 100 == 99)
                form->TrimRequestLog();
        }
        form->TrimRequestLog();
        for (int i = 0; i < 3; ++i)
            form->AddRequestLine(QString("after %1").arg(i));
    });
    session.join();
    const QStringList log = requestLog();
    ASSERT_EQ(log.size(), 203);
    EXPECT_EQ(log.first(), "line 300");
    EXPECT_EQ(log.at(199), "line 499");
    EXPECT_EQ(log.last(), "after 2");
}

// Session threads logging at once: every line is shown, each thread's in its own order, and a
// line logged after a batch ended still comes.
TEST_F(TForm1Test, LinesOfManySessionThreadsAtOnceAreAllShownInTheirOrder)
{
    start();
    TMemo* log = child<TMemo>(form, "mRequests");
    log->Clear();
    // Each line carries its wave, thread and index, so the order can be checked per thread
    // afterwards.
    constexpr int threads = 8, lines = 500;
    for (int wave = 0; wave < 2; ++wave) {
        std::vector<std::thread> sessions;
        for (int t = 0; t < threads; ++t)
            sessions.emplace_back([&, t] {
                for (int i = 0; i < lines; ++i)
                    form->AddRequestLine(QString("%1 %2 %3").arg(wave).arg(t).arg(i));
            });
        for (std::thread& s : sessions)
            s.join();
        // The count is cumulative: 8 × 500 = 4000 after the first wave and 8000 after the second.
        ASSERT_TRUE(waitFor([&] { return log->Count() == (wave + 1) * threads * lines; }));
        // Quiet until the batch ends: the next wave asks for a new one.
        QTest::qWait(150);
    }
    // next maps each wave and thread pair to the index its next line must carry, so a lost or
    // reordered line fails the check.
    std::map<QString, int> next;
    for (const QString& line : log->Lines()) {
        const QStringList parts = line.split(' ');
        ASSERT_EQ(parts.size(), 3);
        int& expected = next[parts[0] + ' ' + parts[1]];
        EXPECT_EQ(parts[2].toInt(), expected);
        ++expected;
    }
    // 2 waves × 8 threads give 16 distinct keys.
    EXPECT_EQ(next.size(), size_t(2 * threads));
}

TEST_F(TForm1Test, AppExceptionLogsAndAnswersTheClient)
{
    start();
    // A socket error goes only to the error memo and stays out of the request log.
    form->AppException(nullptr, ESocketError("Socket closed"));
    EXPECT_EQ(child<TMemo>(form, "ErrorMemo")->Lines(), (QStringList { "", "Socket closed" }));
    EXPECT_FALSE(requestLog().contains("Socket closed"));
    EXPECT_EQ(form->lastError(), "Socket closed");

    // Other exceptions go to the request log instead; both kinds set lastError and show no box.
    form->AppException(nullptr, EConvertError("'x' is not a valid integer value"));
    EXPECT_EQ(requestLog().last(), "'x' is not a valid integer value");
    EXPECT_EQ(form->lastError(), "'x' is not a valid integer value");
    EXPECT_TRUE(boxes.boxes().isEmpty());

    // A failure in a handler without a guard of its own (the settings list without an
    // item) reaches the client as the plain message.
    TAstaClientSocket* client = connectClient();
    // A settings request with an empty list fails in the server, and errorOf returns the error
    // text that the client received.
    const QString reply
        = errorOf([&] { client->SendCodedParamList(office::ServerSettingsParamList, TAstaParamList()); });
    EXPECT_FALSE(reply.isEmpty());
    // The reply is not given the prefix used for SQL execution errors.
    EXPECT_FALSE(reply.startsWith("Exec SQL"));
    EXPECT_EQ(requestLog().last(), reply);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// An aborted connection is ignored silently, while any other code shows a box that is queued for
// later; the handler returns 0 in both cases.
TEST_F(TForm1Test, SocketErrorsOtherThanAbortShowABox)
{
    start();
    EXPECT_EQ(core->requests().ClientError(nullptr, asta::eeGeneral, asta::WSAECONNABORTED), 0);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(core->requests().ClientError(nullptr, asta::eeReceive, 10054), 0);
    // The box comes from the event loop, after the handler returned.
    EXPECT_TRUE(boxes.boxes().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !boxes.boxes().isEmpty(); }));
    EXPECT_EQ(boxes.texts(), QStringList { "Design time socket Error 10054\n" });
}

TEST_F(TForm1Test, FeedbackMailOpensOnlyOnYes)
{
    start();
    QList<QUrl> opened;
    // The hook records each URL instead of opening it, and it is cleared at the end of the test.
    shell::setOpenHook([&](const shell::OpenRequest& r) {
        opened.append(r.url);
        return true;
    });
    // With No as the answer to the question box, nothing is opened.
    boxes.setAnswer(ui::mrNo);
    child<QAction>(form, "Emailfeedback1")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Email Feedback");
    EXPECT_EQ(boxes.boxes()[0].instruction, "Have you searched for help");
    EXPECT_TRUE(opened.isEmpty());
    boxes.setAnswer(ui::mrYes);
    child<QAction>(form, "Emailfeedback1")->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    // The web page command opens a page with the path and query checked below.
    child<QAction>(form, "Programwebpage1")->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].path(), "/derizo.html");
    EXPECT_EQ(opened[1].query(), "exe");
    shell::setOpenHook(nullptr);
}

} // namespace
