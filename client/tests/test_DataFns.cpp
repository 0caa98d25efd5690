// The employee data functions against a fake office server: the exact statements, the
// password and Level rules, presence, and the contact rules.
#include "ClientFixture.h"

#include "AccessLevel.h"
#include "Config.h"
#include "DataFns.h"
#include "TDM.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"

#include <QRegularExpression>
#include <QTest>

using namespace clienttest;

namespace {
// The statement with every quoted date-time replaced by NOW.
QString withoutTimes(QString sql)
{
    // Only a quoted date and time of exactly this shape is replaced, so '2026-12-12 09:00:00'
    // becomes NOW and statements that differ only in the clock compare equal.
    static const QRegularExpression stamp("'\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d'");
    return sql.replace(stamp, "NOW");
}

// Returns the statements the office has received, from index from onward, with their times
// replaced. With the default of 0 this is everything since the fixture last cleared the list.
QStringList sent(const FakeOffice& office, qsizetype from = 0)
{
    QStringList out;
    for (qsizetype i = from; i < office.statements.size(); ++i)
        out.append(withoutTimes(office.statements[i]));
    return out;
}
} // namespace

// Five members cover the awkward cases: a quote in both ID and name, a stored password with
// blanks, an empty Level, a NULL password and Level, and Type 7. The statement list is cleared
// after connecting, so each test sees only its own statements.
class ClientDataFns : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        office.addEmployee("Administrator", "Admin", 0, "tulip", "A");
        office.addEmployee("o'brien", "Pat O'Brien", 3, " spaced ", "1");
        office.addEmployee("ann", "Ann", 4, "pw", "");
        office.addEmployee("bob", "Bob", 7, "pw", "0");
        office.addEmployee("cy", "Cy", 2, QVariant(), QVariant());
        connectDM();
        office.statements.clear();
    }
};

TEST_F(ClientDataFns, StatementsAreBuiltWithQuotedValues)
{
    // The expected list begins with the Audit insert, so this log-in must reach the office without
    // sending any statement.
    logInAs("o'brien", 3, "10.0.0.7");
    AuditLog(*dm, "o'brien", "10.0.0.7", "ann's note");
    EXPECT_EQ(GetEmployeeIP(*dm, "x'y"), "");
    EXPECT_EQ(GetEmployeeIDByName(*dm, "Pat O'Brien"), "o'brien");
    EXPECT_EQ(GetEmployeeType(*dm, "ann"), 4);
    QStringList ids;
    GetEmployeeIDs(*dm, ids);
    QStringList names;
    GetLoggedInNames(*dm, names);
    // Every single quote in a value is doubled, so o'brien is sent as 'o''brien'. The logged-in
    // query leaves out the member and every Type 7 colleague.
    EXPECT_EQ(sent(office),
        QStringList({
            "INSERT INTO Audit (EmployeeID,IPAddress,TimeStamp,Note) VALUES "
            "('o''brien','10.0.0.7',NOW,'ann''s note')",
            "SELECT IPAddress FROM Employees WHERE EmployeeID='x''y'",
            "SELECT EmployeeID FROM Employees WHERE Name='Pat O''Brien'",
            "SELECT Type FROM Employees WHERE EmployeeID='ann'",
            "SELECT EmployeeID,Name FROM Employees ORDER BY EmployeeID",
            "SELECT Name FROM Employees WHERE EmployeeID<>'o''brien' AND LastIn IS NOT Null AND LastOut IS "
            "NULL AND "
            "Type<>7 ORDER BY Name",
        }));
    EXPECT_EQ(ids, QStringList({ "Administrator", "ann", "bob", "cy", "o'brien" }));
    EXPECT_EQ(office.value("SELECT Note FROM Audit"), "ann's note");
    // Each function closes query1 before it returns.
    EXPECT_FALSE(dm->query1().Active());
}

TEST_F(ClientDataFns, PunchInAndOutRecordPresenceAndAudit)
{
    logInAs("ann", 4, "10.0.0.7");
    // Each punch first selects the member's row, then updates it, then writes an Audit note. That
    // makes three statements per punch, six in all.
    PunchIn(*dm);
    PunchOut(*dm);
    EXPECT_EQ(sent(office),
        QStringList({
            "SELECT EmployeeID from Employees Where (EmployeeID = 'ann')",
            "UPDATE Employees SET LastIn=NOW, LastOut=NULL,IPAddress='10.0.0.7' Where (EmployeeID = 'ann')",
            "INSERT INTO Audit (EmployeeID,IPAddress,TimeStamp,Note) VALUES ('ann','10.0.0.7',NOW,'Punched "
            "in')",
            "SELECT EmployeeID from Employees Where (EmployeeID = 'ann')",
            "UPDATE Employees SET LastOut=NOW Where (EmployeeID = 'ann')",
            "INSERT INTO Audit (EmployeeID,IPAddress,TimeStamp,Note) VALUES ('ann','10.0.0.7',NOW,'Punched "
            "out')",
        }));
    EXPECT_EQ(office.value("SELECT IPAddress FROM Employees WHERE EmployeeID='ann'"), "10.0.0.7");
    EXPECT_FALSE(office.value("SELECT LastOut FROM Employees WHERE EmployeeID='ann'").isEmpty());
}

TEST_F(ClientDataFns, PunchForADeletedRowInsertsIt)
{
    // No row exists for "gone", so the select at index 0 finds nothing and the statement at index
    // 1 inserts the row instead of updating it.
    logInAs("gone", 0, "10.0.0.9");
    PunchIn(*dm);
    EXPECT_EQ(sent(office).at(1),
        "INSERT INTO Employees (LastIn,EmployeeID,IPAddress) VALUES (NOW,'gone','10.0.0.9')");
    office.exec("DELETE FROM Employees WHERE EmployeeID='gone'");
    office.statements.clear();
    PunchOut(*dm);
    // A punch-out that finds no row inserts one holding only LastOut and the ID. It still writes
    // its Audit note.
    EXPECT_EQ(sent(office).at(1), "INSERT INTO Employees (LastOut,EmployeeID) VALUES (NOW,'gone')");
    EXPECT_EQ(office.column("SELECT Note FROM Audit WHERE EmployeeID='gone'"),
        QStringList({ "Punched in", "Punched out" }));
}

TEST_F(ClientDataFns, PunchNeedsAMemberAndPunchOutAConnection)
{
    // With no member logged in, neither punch sends anything.
    PunchIn(*dm); // nobody logged in
    PunchOut(*dm);
    EXPECT_TRUE(office.statements.isEmpty());
    logInAs("ann", 4);
    // With the socket inactive, PunchOut sends nothing, not even the select.
    dm->socket().setActive(false);
    PunchOut(*dm);
    EXPECT_TRUE(office.statements.isEmpty());
}

TEST_F(ClientDataFns, CheckLoginComparesTheTrimmedEntry)
{
    struct Case {
        QString id, password;
        bool found, ok;
        char level;
        quint16 type;
    };
    // The entry is trimmed but the stored password is not. " spaced " therefore never matches,
    // while a NULL password matches an entry of blanks. On a failed match, level and type keep the
    // sentinels '?' and 99.
    const Case cases[] = {
        { "Administrator", "  tulip\t", true, true, 'A', 0 },
        { "Administrator", "Tulip", true, false, '?', 99 },
        { "o'brien", " spaced ", true, false, '?', 99 }, // a stored password with blanks never matches
        { "o'brien", "spaced", true, false, '?', 99 },
        { "ann", "pw", true, true, char(0), 4 }, // empty Level: character 0
        { "cy", "   ", true, true, char(0), 2 }, // no stored password: blanks count as empty
        { "nobody", "pw", false, false, '?', 99 },
    };
    for (const Case& c : cases) {
        char level = '?';
        quint16 type = 99;
        // ok starts true so that a failed match is seen to clear it.
        bool ok = true;
        EXPECT_EQ(CheckLogin(*dm, c.id, c.password, level, type, ok), c.found) << c.id.toStdString();
        EXPECT_EQ(ok, c.ok) << c.id.toStdString();
        EXPECT_EQ(level, c.level) << c.id.toStdString();
        EXPECT_EQ(type, c.type) << c.id.toStdString();
    }
    // Only the first lookup is checked: one select of the four columns per call.
    EXPECT_EQ(withoutTimes(office.statements.first()),
        "SELECT EmployeeID,Type,Password,Level FROM Employees WHERE EmployeeID='Administrator'");
}

TEST_F(ClientDataFns, ChangeEmployeePasswordStoresTheNewPasswordAsTyped)
{
    // A wrong old password, or a member who does not exist, changes nothing.
    EXPECT_FALSE(ChangeEmployeePassword(*dm, "ann", "wrong", "x"));
    EXPECT_FALSE(ChangeEmployeePassword(*dm, "nobody", "", "x"));
    // The old password is compared trimmed (" pw " matches "pw"), but the new one is stored
    // exactly as given, leading blank included.
    EXPECT_TRUE(ChangeEmployeePassword(*dm, "ann", " pw ", " new one"));
    EXPECT_EQ(office.value("SELECT Password FROM Employees WHERE EmployeeID='ann'"), " new one");
    EXPECT_EQ(sent(office).last(), "UPDATE Employees SET Password = ' new one' WHERE EmployeeID='ann'");
    // query2 is closed after the change.
    EXPECT_FALSE(dm->query2().Active());
}

TEST_F(ClientDataFns, LoggedInNamesListOnlyPresentColleagues)
{
    const QString now = "'2026-12-12 09:00:00'";
    office.exec("UPDATE Employees SET LastIn=" + now); // everybody punched in
    office.exec("UPDATE Employees SET LastOut=" + now + " WHERE EmployeeID='cy'"); // cy left
    office.addEmployee("dee", "Dee", 1); // never punched in
    logInAs("ann", 4);
    // The "stale" entry must be gone afterwards: the list is replaced, not appended to.
    QStringList names { "stale" };
    GetLoggedInNames(*dm, names);
    EXPECT_EQ(names, QStringList({ "Admin", "Pat O'Brien" })); // not ann herself, not bob (Type 7)
}

TEST_F(ClientDataFns, ListsReturnAServerErrorAndKeepGoing)
{
    // The fake office fails every statement containing this text, so here only the listing query
    // fails.
    office.failWhenContains = "ORDER BY";
    QStringList ids { "stale" };
    const QString error = GetEmployeeIDs(*dm, ids);
    EXPECT_TRUE(ids.isEmpty());
    // The message goes to the caller, who shows it; nothing is shown here.
    EXPECT_TRUE(error.contains("Simulated failure")) << error.toStdString();
    EXPECT_TRUE(boxes->boxes().isEmpty());
    EXPECT_FALSE(dm->query1().Active());
    // Other functions pass the error on.
    office.failWhenContains = "Audit";
    EXPECT_THROW(AuditLog(*dm, "a", "b", "c"), EDatabaseError);
}

// RequestContact returns true when the viewer may open at once. Otherwise msg holds either "wait",
// with a request sent to the colleague, or the refusal text.
TEST_F(ClientDataFns, ContactRulesDecideByTheColleaguesType)
{
    struct Case {
        int memberType, colleagueType, view;
        QString outcome; // "" at once, a verb for a request, else the refusal
    };
    const QString office_ = "Only office holders can contact this employee.";
    const QString nobody = "No one can contact this employee.";
    // For example, member 0 asking colleague Type 5 for view 0 gets "wait" and sends "1900
    // me;Knock;you". Type 6 refuses a member of Type 2 but asks a member of Type 3; Type 7 refuses
    // everyone; Types 8 and 65535 ask.
    const Case cases[] = {
        { 0, 0, 0, "" },
        { 0, 2, 1, "" },
        { 0, 3, 0, "" },
        { 0, 4, 1, "Screen" },
        { 0, 5, 0, "Knock" },
        { 0, 5, 1, "Screen" },
        { 2, 6, 0, office_ },
        { 2, 6, 1, office_ },
        { 3, 6, 0, "Knock" },
        { 3, 6, 1, "Screen" },
        { 5, 7, 0, nobody },
        { 5, 7, 1, nobody },
        { 0, 8, 0, "Knock" },
        { 0, 65535, 1, "Screen" },
    };
    for (const Case& c : cases) {
        // Each case logs in again so that RequestContact reads the member type of that case.
        logInAs("me", c.memberType);
        office.codedMessages.clear();
        QString msg = "old";
        const bool atOnce = RequestContact(*dm, "you", quint16(c.colleagueType), quint16(c.view), msg);
        const std::string label = QString("member %1 colleague %2 view %3")
                                      .arg(c.memberType)
                                      .arg(c.colleagueType)
                                      .arg(c.view)
                                      .toStdString();
        if (c.outcome.isEmpty()) {
            EXPECT_TRUE(atOnce) << label;
            EXPECT_EQ(msg, "") << label;
        } else if (c.outcome == "Knock" || c.outcome == "Screen") {
            EXPECT_FALSE(atOnce) << label;
            EXPECT_EQ(msg, "wait") << label;
            ASSERT_TRUE(waitFor([&] { return !office.codedMessages.isEmpty(); })) << label;
            EXPECT_EQ(office.codedMessages, QStringList({ "1900 me;" + c.outcome + ";you" })) << label;
            // A request case is fully checked at this point, so the round trip that proves silence
            // is skipped.
            continue;
        } else {
            EXPECT_FALSE(atOnce) << label;
            EXPECT_EQ(msg, c.outcome) << label;
        }
        // An answered request: the office has read whatever the client sent before it.
        dm->socket().SendCodedParamList(0, TAstaParamList());
        EXPECT_TRUE(office.codedMessages.isEmpty()) << label;
    }
}

TEST(AccessLevelRule, NamesOfTheOfficeOverrideTheStoredLevel)
{
    struct Case {
        QString id;
        char stored, level;
    };
    const Case cases[] = {
        { "Administrator", 0, 'A' },
        { "Administrator", 'U', 'A' },
        { "Manager", 'A', 'M' },
        { "Manager", 0, 'M' },
        { "administrator", 0, 'U' }, // letter case counts
        { "manager", 'X', 'X' },
        { "ann", 0, 'U' },
        { "ann", 'A', 'A' },
        { "ann", '1', '1' },
        { "", 0, 'U' },
    };
    // The exact IDs Administrator and Manager always give 'A' and 'M'. Any other ID keeps its
    // stored level, or gets 'U' when the stored level is 0; for example "manager" with 'X' stays
    // 'X'.
    for (const Case& c : cases)
        EXPECT_EQ(AccessLevel(c.id, c.stored), c.level) << c.id.toStdString() << " " << int(c.stored);
}
