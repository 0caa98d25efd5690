// Damaged, missing and outdated table files: each gives the engine error of its kind, and
// repair or upgrade makes the table usable again.
#include "TestFolder.h"
#include <QFile>
#include <sqlite3.h>

using namespace db;

namespace {

void fillEmployees(Session& s, int rows)
{
    s.startTransaction();
    auto st = s.prepare("INSERT INTO Employees (EmployeeID, Name, Type, Password) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        st->bindAll({ QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Name %1").arg(i),
            i % 8, "pw" });
        st->run();
    }
    st.reset();
    s.commit();
}

// Raw SQL on a table file, past the engine (to fabricate damage).
void raw(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void patch(const QString& file, qint64 offset, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(bytes);
}

int pageOfTable(const QString& file, const char* name)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    const int page = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return page;
}

} // namespace

class DbDamageTest : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        createOffice();
        fillEmployees(*session, 3000);
        session->close();
        session->open();
        file = path("Employees.DAT");
    }
    // Opening reports `code`; repair (or upgrade) fixes it and keeps the rows it can.
    void expectRepaired(int code, qint64 minRows, bool upgrade = false)
    {
        auto s = newSession();
        EXPECT_EQ(engineCode([&] { s->openTable("Employees"); }), code);
        if (upgrade)
            s->upgradeTable("Employees");
        else
            s->repairTable("Employees", true);
        EXPECT_EQ(engineCode([&] { s->verifyTable("Employees"); }), 0);
        EXPECT_EQ(engineCode([&] { s->openTable("Employees"); }), 0);
        const qint64 rows = scalar(*s, "SELECT count(*) FROM Employees");
        EXPECT_GE(rows, minRows);
        EXPECT_LE(rows, 3000);
        // The primary index works again after the rebuild.
        auto st = s->prepare("SELECT EmployeeID FROM Employees ORDER BY rowid DESC LIMIT 1");
        ASSERT_TRUE(st->step());
        const QString last = st->value(0).toString();
        st.reset();
        EXPECT_EQ(s->execute("UPDATE Employees SET Level = 'A' WHERE EmployeeID = ?", { last }), 1);
    }
    QString file;
};

TEST_F(DbDamageTest, MissingTableFile)
{
    QFile::remove(file);
    EXPECT_EQ(engineCode([&] { newSession()->openTable("Employees"); }), ErrTableNotFound);
    EXPECT_EQ(engineCode([&] { newSession()->prepare("SELECT * FROM Employees"); }), ErrTableNotFound);
}

TEST_F(DbDamageTest, TruncatedFileIsAReadErrorAndRepairKeepsTheReadableRows)
{
    QFile f(file);
    const qint64 size = f.size();
    ASSERT_TRUE(f.resize(size - 4096 * 3));
    f.close();
    expectRepaired(ErrReadError, 2000);
}

TEST_F(DbDamageTest, BitFlippedHeaderIsHeaderCorrupt)
{
    patch(file, 3, QByteArray("\x01", 1)); // "SQLite format 3" becomes "SQLHte..."
    expectRepaired(ErrHeaderCorrupt, 3000);
}

TEST_F(DbDamageTest, BitFlippedRecordPageIsRecordsCorrupt)
{
    // Flip the page-type byte of a leaf page of the table (the last page of the file).
    const int root = pageOfTable(file, "Employees");
    ASSERT_GT(root, 0);
    QFile f(file);
    const qint64 pages = f.size() / 4096;
    // Find a table leaf page (type 0x0D) other than the root and break it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    qint64 victim = -1;
    for (qint64 p = pages - 1; p > 1 && victim < 0; --p) {
        f.seek(p * 4096);
        char type = 0;
        f.getChar(&type);
        if (type == 0x0D && p + 1 != root)
            victim = p;
    }
    ASSERT_GT(victim, 0);
    f.seek(victim * 4096);
    f.putChar(char(0x0D ^ 0x40));
    f.close();
    expectRepaired(ErrRecordsCorrupt, 2800);
}

TEST_F(DbDamageTest, IndexThatNoLongerMatchesItsTable)
{
    // Rows written past the index (the index entry is hidden from the schema meanwhile).
    raw(file,
        "PRAGMA writable_schema = ON;"
        "CREATE TABLE keep AS SELECT * FROM sqlite_master WHERE name = 'kx_ByName';"
        "DELETE FROM sqlite_master WHERE name = 'kx_ByName';");
    raw(file, "UPDATE Employees SET Name = 'Renamed ' || rowid WHERE rowid <= 100;");
    raw(file,
        "PRAGMA writable_schema = ON;"
        "INSERT INTO sqlite_master SELECT * FROM keep; DROP TABLE keep;");
    expectRepaired(ErrIndexCorrupt, 3000);
    EXPECT_EQ(scalar(*session, "SELECT count(*) FROM Employees WHERE Name = 'Renamed 5'"), 1);
}

TEST_F(DbDamageTest, MissingIndexAndIndexOnUnknownField)
{
    raw(file, "DROP INDEX kx_ByName");
    expectRepaired(ErrIndexCorrupt, 3000);
    raw(file, "UPDATE kestrova_indexes SET fields = 'Nothing' WHERE name = 'ByName'");
    expectRepaired(ErrIndexFieldInvalid, 3000);
}

TEST_F(DbDamageTest, OlderLayoutVersionIsUpgraded)
{
    raw(file, "PRAGMA user_version = 1");
    EXPECT_EQ(session->tableVersion("Employees"), 1);
    expectRepaired(ErrTableVersion, 3000, true);
    EXPECT_EQ(session->tableVersion("Employees"), Session::currentTableVersion());
}

TEST_F(DbDamageTest, RepairNeedsTheTableExclusively)
{
    auto other = newSession();
    other->openTable("Employees");
    EXPECT_EQ(engineCode([&] { session->repairTable("Employees"); }), ErrExclusiveAccess);
    EXPECT_EQ(engineCode([&] { session->openTable("Employees", true); }), ErrExclusiveAccess);
    other->closeTable("Employees");
    // A table attached by a finished statement is not "open": repair and optimise go ahead.
    scalar(*other, "SELECT count(*) FROM Employees");
    session->repairTable("Employees");
    session->optimizeTable("Employees");
    EXPECT_EQ(scalar(*other, "SELECT count(*) FROM Employees"), 3000);
    // While one session has it exclusively, others cannot open it.
    session->openTable("Employees", true);
    EXPECT_EQ(engineCode([&] { other->openTable("Employees"); }), ErrExclusiveAccess);
    session->closeTable("Employees");
    EXPECT_EQ(engineCode([&] { other->openTable("Employees"); }), 0);
}

namespace {

// Rows whose rowid reads back on its own (1..count): what a careful reader can still get.
int readableRows(const QString& file, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Employees WHERE rowid = ?", -1, &st, nullptr);
    int readable = 0;
    for (int rowid = 1; rowid <= count; ++rowid) {
        sqlite3_bind_int(st, 1, rowid);
        readable += sqlite3_step(st) == SQLITE_ROW ? 1 : 0;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return readable;
}

} // namespace

TEST_F(DbDamageTest, RepairSavesEveryReadableRowAndCountsTheLostOnes)
{
    // Break three table leaf pages spread over the file: rows between them stay readable.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QList<qint64> leaves;
    for (qint64 p = 10; p < f.size() / 4096; ++p) {
        f.seek(p * 4096);
        char type = 0;
        f.getChar(&type);
        if (type == 0x0D)
            leaves << p;
    }
    ASSERT_GT(leaves.size(), 20);
    for (qint64 victim :
        { leaves[leaves.size() / 4], leaves[leaves.size() / 2], leaves[leaves.size() * 3 / 4] }) {
        f.seek(victim * 4096);
        f.putChar(char(0x0D ^ 0x40));
    }
    f.close();
    const int readable = readableRows(file, 3000);
    ASSERT_LT(readable, 3000);
    ASSERT_GT(readable, 2500);

    auto s = newSession();
    const RepairResult result = s->repairTable("Employees", true);
    EXPECT_TRUE(result.rebuilt);
    EXPECT_EQ(result.saved, readable);
    EXPECT_EQ(result.lost, 3000 - readable); // the primary index still lists every row
    EXPECT_EQ(scalar(*s, "SELECT count(*) FROM Employees"), readable);
    EXPECT_EQ(engineCode([&] { s->verifyTable("Employees"); }), 0);

    // A healthy table: everything saved, nothing lost.
    const RepairResult again = s->repairTable("Employees", true);
    EXPECT_FALSE(again.rebuilt);
    EXPECT_EQ(again.saved, readable);
    EXPECT_EQ(again.lost, 0);
}
