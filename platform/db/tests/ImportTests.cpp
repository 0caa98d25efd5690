// The text import: formats, names line, all or nothing, and a killed import.
#include "TestFolder.h"
#include "TestSupport.h"
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace db;

namespace {
using testsupport::writeFile;

TableDef mixDef()
{
    TableDef def;
    def.fields = {
        { "ID", ftInteger, 0, true },
        { "Amount", ftFloat, 0, false },
        { "Day", ftDate, 0, false },
        { "At", ftTime, 0, false },
        { "Stamp", ftDateTime, 0, false },
        { "Flag", ftBoolean, 0, false },
        { "Text", ftString, 10, false },
    };
    def.indexes = { { "", "ID", true, true, false, false } };
    return def;
}
}

TEST_F(DbEngineTest, ImportReadsTheFormatsItIsGiven)
{
    session->createTable("Mix", mixDef());
    const QString file = path("mix.txt");
    // Names line in another order, ';' delimiter, day-month-year dates, 12-hour times,
    // ',' as the decimal separator, quoted text with the delimiter and a doubled quote.
    ASSERT_TRUE(writeFile(file,
        "Text;ID;Amount;Day;At;Stamp;Flag\r\n"
        "\"a;b \"\"c\"\"\";1;3,25;5.1.2024;01:02:03 pm;31.12.99 23:59:58.5;True\r\n"
        ";2;;;;;\r\n"
        "plain;3;-1;29.2.2024;00:00;1.2.2003;0\n"));
    TextImportOptions o;
    o.delimiter = ';';
    o.firstLineHasNames = true;
    o.dateFormat = "d.m.yyyy";
    o.timeFormat = "hh:mm:ss.zzz ampm";
    o.decimalSeparator = ',';
    EXPECT_EQ(session->importTable("Mix", file, o), 3);
    auto st = session->prepare("SELECT Text, Amount, Day, At, Stamp, Flag FROM Mix ORDER BY ID");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toString(), "a;b \"c\"");
    EXPECT_DOUBLE_EQ(st->value(1).toDouble(), 3.25);
    EXPECT_EQ(st->value(2).toDateTime().date(), QDate(2024, 1, 5));
    EXPECT_EQ(st->value(3).toDateTime().time(), QTime(13, 2, 3));
    EXPECT_EQ(st->value(4).toDateTime(), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 500)));
    EXPECT_TRUE(st->value(5).toBool());
    ASSERT_TRUE(st->step());
    EXPECT_TRUE(st->value(0).isNull());
    EXPECT_TRUE(st->value(2).isNull());
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(4).toDateTime(), QDateTime(QDate(2003, 2, 1), QTime(0, 0)));

    // A quote that is never closed is part of its field; a quoted field may span lines.
    ASSERT_TRUE(writeFile(file, "ID;Text\n20;5\" disk\n21;\"two\nlines\"\n22;x\n"));
    EXPECT_EQ(session->importTable("Mix", file, o), 3);
    EXPECT_EQ(scalar(*session,
                  "SELECT count(*) FROM Mix WHERE Text = '5\" disk' OR Text = 'two' || char(10) || 'lines'"),
        2);

    // Without a names line, columns fill the fields in order (or the listed fields).
    ASSERT_TRUE(writeFile(file, "10,1.5\n11,2\n"));
    o = TextImportOptions();
    o.fields = QStringList { "ID", "Amount" };
    EXPECT_EQ(session->importTable("Mix", file, o), 2);
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Mix"), 8);
}

TEST_F(DbEngineTest, ImportIsAllOrNothing)
{
    createOffice();
    session->execute("INSERT INTO Audit (EmployeeID, Note) VALUES ('old', 'kept')");
    const QString file = path("audit.csv");
    TextImportOptions o;
    o.firstLineHasNames = true;
    o.dateFormat = "yyyy-mm-dd";
    o.timeFormat = "hh:mm:ss";
    struct Case {
        QByteArray text;
        int code;
        const char* line;
    } cases[] = {
        { "EmployeeID,IPAddress,TimeStamp,Note\na,1.1.1.1,2024-01-01 10:00:00,x\nb,2.2.2.2,2024-01-01 "
          "10:00:00,"
          "this note is far too long for its field of forty\n",
            ErrFieldTooLong, "line 3" },
        { "EmployeeID,IPAddress,TimeStamp,Note\na,1.1.1.1,2024-01-01 10:00:00,x\nb,2.2.2.2,2024-13-01,y\n",
            ErrInvalidValue, "line 3" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(file, c.text));
        try {
            session->importTable("Audit", file, o);
            ADD_FAILURE() << "import did not fail";
        } catch (const EDBISAMEngineError& e) {
            EXPECT_EQ(e.errorCode(), c.code);
            EXPECT_TRUE(e.message().contains(c.line)) << e.what();
        }
        EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), 1);
    }
    // Inside a transaction of the session the import is a part of it.
    ASSERT_TRUE(writeFile(file, "EmployeeID,Note\na,x\nb,y\n"));
    session->startTransaction();
    EXPECT_EQ(session->importTable("Audit", file, o), 2);
    session->rollback();
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), 1);
}

// A child process imports (or updates) and is killed midway: the table stays whole, with
// the transaction fully in or fully out.
TEST_F(DbEngineTest, KilledDuringImportOrUpdateLeavesTheTableWhole)
{
    createOffice();
    session->execute("INSERT INTO Audit (EmployeeID, Note) VALUES ('old', 'kept')");
    const QString file = path("big.csv");
    constexpr int rows = 300000;
    {
        QByteArray text;
        text.reserve(rows * 50);
        for (int i = 0; i < rows; ++i)
            text += "E" + QByteArray::number(i % 500) + ",10.0.0." + QByteArray::number(i % 250)
                + ",2024-03-01 12:00:00,note " + QByteArray::number(i) + "\n";
        ASSERT_TRUE(writeFile(file, text));
    }
    const qint64 before = QFile(path("Audit.DAT")).size();
    const QString folder = dir.path();

    auto runAndKill = [&](const std::function<void(Session&)>& work) {
        session->close();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                Session s;
                s.setDatabaseFolder(folder);
                s.addPassword("pinwork");
                work(s);
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        // Kill once the transaction has spilled pages into the file: polled every 2 ms, so
        // that the kill lands while the transaction still runs.
        bool spilled = false;
        for (int i = 0; i < 3000 && !spilled; ++i) {
            spilled = QFile::exists(path("Audit.DAT-journal"))
                && QFile(path("Audit.DAT")).size() > before + (1 << 20);
            if (!spilled)
                QThread::msleep(2);
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(spilled) << "the child finished before it could be killed";
        session->open();
    };

    runAndKill([&](Session& s) {
        TextImportOptions o;
        o.fields = QStringList { "EmployeeID", "IPAddress", "TimeStamp", "Note" };
        s.importTable("Audit", file, o);
    });
    EXPECT_EQ(engineCode([&] { session->verifyTable("Audit"); }), 0);
    const qint64 count = scalar(*session, "SELECT count(*) FROM Audit");
    EXPECT_TRUE(count == 1 || count == rows + 1) << count;

    // Give the update something to change, then kill it midway.
    if (count == 1) {
        TextImportOptions o;
        session->importTable("Audit", file, o);
    }
    session->close();
    session->open();
    runAndKill([&](Session& s) { s.execute("UPDATE Audit SET Note = 'changed ' || rowid"); });
    EXPECT_EQ(engineCode([&] { session->verifyTable("Audit"); }), 0);
    const qint64 changed = scalar(*session, "SELECT count(*) FROM Audit WHERE Note LIKE 'changed %'");
    EXPECT_TRUE(changed == 0 || changed == rows + 1) << changed;
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Audit"), rows + 1);
}
