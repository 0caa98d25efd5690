// Sessions, tables, SQL, metadata, passwords and transactions.
#include "TestFolder.h"
#include "db/Values.h"
#include <QFile>

using namespace db;

TEST_F(DbEngineTest, TablesAreFilesOfTheFolderAndSqlSeesThemByPlainName)
{
    createOffice();
    EXPECT_TRUE(QFile::exists(path("Employees.DAT")));
    EXPECT_EQ(session->tableNames(), QStringList({ "Audit", "Employees" }));
    // execute returns the number of rows it changed, so one inserted row gives 1; the three values
    // bind to the ? marks in order.
    EXPECT_EQ(session->execute(
                  "INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, ?)", { "bob", "Bob", 3 }),
        1);
    // TimeStamp is given in the stored text form "yyyy-MM-dd hh:mm:ss", which the join below reads
    // back as a QDateTime.
    session->execute("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES ('bob', '10.0.0.1', "
                     "'2024-05-01 08:30:00', 'in')");
    // A second session sees the rows; letter case of the table name does not matter.
    auto other = newSession();
    // The lowercase "employees" still finds the Employees table, and the second session reads rows
    // the first one wrote.
    auto st = other->prepare(
        "SELECT e.Name, a.TimeStamp FROM employees e JOIN Audit a ON a.EmployeeID = e.EmployeeID");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toString(), "Bob");
    EXPECT_EQ(st->value(1).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(8, 30)));
    // Exactly one row is expected: one employee joined to its single audit row.
    EXPECT_FALSE(st->step());
    // Table and syntax errors are raised by prepare itself, before any step runs.
    EXPECT_EQ(engineCode([&] { other->prepare("SELECT * FROM Nowhere"); }), ErrTableNotFound);
    EXPECT_EQ(engineCode([&] { other->prepare("SELEKT 1"); }), ErrSql);
    // The engine's catalogue is not reachable from SQL.
    EXPECT_NE(engineCode([&] { other->prepare("SELECT * FROM kestrova_fields"); }), 0);
}

TEST_F(DbEngineTest, FieldMetadataAndValueChecks)
{
    createOffice();
    const FieldDefs fields = session->fieldDefs("Employees");
    // Fields 0, 2 and 6 of the eight are checked; EmployeeID being ftString of size 15 is why the
    // 16-character ID below fails with ErrFieldTooLong.
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fieldTypeName(fields[0].type), "ftString");
    EXPECT_EQ(fields[0].size, 15);
    EXPECT_EQ(fieldTypeName(fields[2].type), "ftWord");
    EXPECT_EQ(fieldTypeName(fields[6].type), "ftDateTime");
    const IndexDefs indexes = session->indexDefs("Employees");
    ASSERT_EQ(indexes.size(), 2);
    EXPECT_TRUE(indexes[0].primary);
    // The primary index has an empty name; the second index covers Name and ignores letter case.
    EXPECT_EQ(indexes[0].name, "");
    EXPECT_EQ(indexes[1].fields, "Name");
    EXPECT_TRUE(indexes[1].caseInsensitive);

    // Each case pairs one statement with the engine error it must raise: 70000 is above the
    // 0..65535 range of the ftWord field Type, and 'yesterday' is none of the stored date-time
    // forms.
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        { "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('1234567890123456', 'x', 0)",
            ErrFieldTooLong },
        { "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('a', NULL, 0)", ErrRequiredField },
        { "INSERT INTO Employees (LastIn, EmployeeID, IPAddress) VALUES ('2024-01-01 10:00:00', 'b', "
          "'1.2.3.4')",
            ErrRequiredField },
        { "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('a', 'x', 70000)", ErrFieldRange },
        { "INSERT INTO Employees (EmployeeID, Name, Type, LastIn) VALUES ('a', 'x', 1, 'yesterday')",
            ErrInvalidValue },
        { "UPDATE Employees SET Level = 'AB'", ErrFieldTooLong },
    };
    // This row is inserted first so the duplicate 'dup' insert below hits the primary key; since
    // every case fails, the count stays at this one row.
    session->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('dup', 'x', 0)");
    for (const Case& c : cases)
        EXPECT_EQ(engineCode([&] { session->execute(c.sql); }), c.code) << c.sql;
    EXPECT_EQ(engineCode([&] {
        session->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('dup', 'y', 0)");
    }),
        ErrKeyViolation);
    // Nothing was cut or half-written.
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees"), 1);

    // count(*) with no GROUP BY yields one row; columnField and columnTable report the source
    // field and table of column 0.
    auto st = session->prepare("SELECT EmployeeID, Type, LastIn, count(*) FROM Employees");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->columnField(0).size, 15);
    EXPECT_EQ(st->columnTable(0), "Employees");
    // Type is ftWord, so it reads back as quint16 (QMetaType::UShort); LastIn was never set, so it
    // reads back null.
    EXPECT_EQ(st->value(1).metaType().id(), QMetaType::UShort);
    EXPECT_TRUE(st->value(2).isNull());
}

TEST_F(DbEngineTest, TablePasswordIsCheckedWhenTheTableIsOpened)
{
    createOffice();
    auto stranger = newSession();
    // With every password removed, even prepare fails, because preparing opens the table and
    // checks its password.
    stranger->removeAllPasswords();
    stranger->open();
    EXPECT_EQ(engineCode([&] { stranger->prepare("SELECT * FROM Employees"); }), ErrWrongPassword);
    stranger->addPassword("wrong");
    EXPECT_EQ(engineCode([&] { stranger->openTable("Employees"); }), ErrWrongPassword);
    // The wrong password stays added, yet the open succeeds once the right one is also held.
    stranger->addPassword("pinwork");
    EXPECT_EQ(engineCode([&] { stranger->openTable("Employees"); }), 0);
    // A table without a password opens for anyone.
    session->createTable("Open", { { { "A", ftInteger, 0, false } }, {}, {} });
    auto nobody = newSession();
    nobody->removeAllPasswords();
    EXPECT_EQ(nobody->execute("INSERT INTO Open VALUES (1)"), 1);
}

TEST_F(DbEngineTest, TransactionsAndTheirErrors)
{
    createOffice();
    // commit or rollback with no transaction open raises ErrNoTransaction, and starting a second
    // transaction raises ErrTransactionActive.
    EXPECT_EQ(engineCode([&] { session->commit(); }), ErrNoTransaction);
    EXPECT_EQ(engineCode([&] { session->rollback(); }), ErrNoTransaction);
    session->startTransaction();
    EXPECT_EQ(engineCode([&] { session->startTransaction(); }), ErrTransactionActive);
    session->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('a', 'A', 0)");
    session->execute("INSERT INTO Audit (EmployeeID) VALUES ('a')");
    // The rollback undoes the inserts into both tables, so one transaction covers every table file
    // it touched.
    session->rollback();
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees"), 0);
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), 0);
    session->startTransaction();
    session->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('a', 'A', 0)");
    session->commit();
    EXPECT_FALSE(session->inTransaction());
    // A fresh session sees the committed row, so the commit reached the file.
    EXPECT_EQ(scalar(*newSession(), "SELECT count(*) FROM Employees"), 1);
}

TEST_F(DbEngineTest, ManyTablesAreAttachedOnDemandAndTheLeastRecentlyUsedGoes)
{
    // Each table Ti holds the single value i.
    for (int i = 0; i < 14; ++i) {
        session->createTable(QStringLiteral("T%1").arg(i), { { { "N", ftInteger, 0, false } }, {}, {} });
        session->execute(QStringLiteral("INSERT INTO T%1 VALUES (%1)").arg(i));
    }
    qint64 sum = 0;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 14; ++i)
            sum += scalar(*session, QStringLiteral("SELECT N FROM T%1").arg(i));
    // Both rounds visit all 14 tables; 0+1+...+13 = 91 per round, and the sum is right only if
    // tables detached to make room are attached again when needed.
    EXPECT_EQ(sum, 2 * 91);
    // Eleven tables held by live statements at once are more than one connection takes.
    std::vector<std::unique_ptr<Statement>> held;
    int code = 0;
    // The statements are kept alive, so their tables stay attached; the loop stops at the first
    // prepare that fails.
    for (int i = 0; i < 11 && !code; ++i)
        code = engineCode(
            [&] { held.push_back(session->prepare(QStringLiteral("SELECT N FROM T%1").arg(i))); });
    EXPECT_EQ(code, ErrTooManyTables);
}

TEST_F(DbEngineTest, ParametersBindByPositionAndDatesRoundTrip)
{
    createOffice();
    const QDateTime when(QDate(2023, 12, 31), QTime(23, 59, 58, 250));
    // Named markers bind by position from the list; the 250 ms of `when` are kept in the stored
    // text.
    session->execute("INSERT INTO Employees (EmployeeID, Name, Type, LastIn) VALUES (:id, :name, :type, :t)",
        { "x", "X", 7, when });
    auto st = session->prepare("SELECT LastIn, Type FROM Employees WHERE EmployeeID = ? AND LastIn > ?");
    EXPECT_EQ(st->parameterCount(), 2);
    // The comparison is on stored text: "2023-12-31 23:59:58.250" sorts after "2023-12-31
    // 23:59:58", so the row matches.
    st->bindAll({ "x", "2023-12-31 23:59:58" });
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toDateTime(), when);
    EXPECT_EQ(st->value(1).toInt(), 7);
    // Parameters are numbered from 0, so index 2 is out of range for two markers and gives ErrSql.
    EXPECT_EQ(engineCode([&] { st->bind(2, 1); }), ErrSql);
    EXPECT_EQ(toStorage(QDate(2024, 2, 29), ftDate).toString(), "2024-02-29");
    EXPECT_EQ(fromStorage("2024-02-29 07:05:00", ftDateTime).toDateTime(),
        QDateTime(QDate(2024, 2, 29), QTime(7, 5)));
}

TEST_F(DbEngineTest, SessionsAreNamedAndTheFolderMustExist)
{
    db::Session named("Worker");
    // findSession matches "worker" to the session named "Worker", whatever the letter case.
    EXPECT_EQ(Session::findSession("worker"), &named);
    db::Session a, b;
    // Sessions made without a name still get distinct names.
    EXPECT_NE(a.sessionName(), b.sessionName());
    EXPECT_EQ(Session::defaultSession().sessionName(), "Default");
    a.setDatabaseFolder(path("missing"));
    // A missing folder is reported when the session opens.
    EXPECT_EQ(engineCode([&] { a.open(); }), ErrFolderNotFound);
    createOffice();
    EXPECT_EQ(engineCode([&] { session->createTable("Employees", employeesDef()); }), ErrTableExists);
    session->dropTable("Audit");
    EXPECT_EQ(session->tableNames(), QStringList({ "Employees" }));
}

TEST_F(DbEngineTest, StatementsOfTheSameTextAreReusedWithFreshBindingsAndLeaveTheirTablesFree)
{
    createOffice();
    session->execute(
        "INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('a', 'Ann', 1), ('b', 'Bob', 2)");
    const QString sql = "SELECT Name FROM Employees WHERE EmployeeID = ?";
    // Each call prepares the same text and gets a cached statement back with its bindings cleared.
    const auto nameOf = [&](const QVariant& id) {
        auto st = session->prepare(sql);
        if (!id.isNull())
            st->bind(0, id);
        return st->step() ? st->textValue(0) : QString("(none)");
    };
    EXPECT_EQ(nameOf("a"), "Ann");
    // With the marker left unbound, it compares as NULL and matches no row.
    EXPECT_EQ(nameOf(QVariant()), "(none)"); // the earlier binding does not stay
    EXPECT_EQ(nameOf("b"), "Bob");
    {
        // A kept statement does not count as an open table: another session gets it exclusively.
        auto other = newSession();
        // The exclusive open succeeds even though this session holds a cached statement on
        // Employees.
        other->openTable("Employees", true);
        other->closeTable("Employees");
    }
    // Dropped and made again: the same text reads the new table.
    session->dropTable("Employees");
    session->createTable("Employees", employeesDef());
    session->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('a', 'Anna', 1)");
    // After the drop and re-create, the cached text reads the new table and finds 'Anna'.
    EXPECT_EQ(nameOf("a"), "Anna");
}

TEST(DbValues, StoredDateTimesParseInEveryFormTheEngineAccepts)
{
    const QDate day(2024, 2, 29);
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        { "2024-02-29", QDateTime(day, QTime(0, 0)) },
        { "2024-02-29 07:05:09", QDateTime(day, QTime(7, 5, 9)) },
        { "2024-02-29 07:05:09.123", QDateTime(day, QTime(7, 5, 9, 123)) },
        { "2024-02-29 07:05:09.5", QDateTime(day, QTime(7, 5, 9, 500)) },
        { "2024-02-29T07:05:09Z", QDateTime(day, QTime(7, 5, 9)) },
        { " 2024-02-29 07:05 ", QDateTime(day, QTime(7, 5)) },
        { "07:05:09", QDateTime(QDate(1899, 12, 30), QTime(7, 5, 9)) },
        { "2023-02-29 07:05:09", QDateTime() },
        { "2024-02-29 24:00:00", QDateTime() },
        { "2024-02-29 07:05:0x", QDateTime() },
        { "2024-13-01", QDateTime() },
        { "2024/02/29", QDateTime() },
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels any failure with the text of the case that failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseStoredDateTime(QString::fromLatin1(c.text)), c.expected);
    }
}
