// IndexNameForField and OpenTableWithRepair.
#include "MessageBoxRecorder.h"
#include "OfficeFixture.h"
#include "ShowOutcome.h"
#include "VelmoraDBISAM.h"

#include "data/TDatabase.h"
#include "data/TTable.h"
#include "db/EngineErrors.h"
#include "errors/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Runs SQL on a table file directly, behind the engine's back.
void tamper(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The fixture builds a session over the office folder, a database pointed at that folder, and an
// Employees table holding the two rows E1 and E2. Members start in declaration order, so folder
// exists before session is opened from it. Likewise database needs session.get() and table needs
// &database.
class TableRoutines : public ::testing::Test {
protected:
    TableRoutines()
        : session(folder.openSession())
        , database(session.get())
        , table(&database)
    {
        database.setDirectory(folder.dir.path());
        table.setTableName(QStringLiteral("Employees"));
        folder.addEmployee(QStringLiteral("E1"));
        folder.addEmployee(QStringLiteral("E2"));
    }
    QString file() const { return folder.file(QStringLiteral("Employees.DAT")); }
    void reset()
    {
        // Let go of the file in every session before changing it behind the engine's back.
        table.Close();
        database.Close();
        session->close();
        // folder.check is closed as well, so nothing the fixture holds keeps the table file open
        // while a case damages it.
        folder.check->close();
    }

    OfficeFolder folder;
    MessageBoxRecorder boxes;
    std::unique_ptr<db::Session> session;
    TDatabase database;
    TTable table;
};

} // namespace

// The first declared index on exactly that field wins. For Name that is ByName, not ByName2. Type
// appears only inside the compound ByNameType, so it gives an empty name. ID matches the primary
// index, but that index has an empty name. A field list such as "Name;Type" matches a compound
// index with that exact list.
TEST_F(TableRoutines, IndexNameForFieldFindsOnlyAnIndexOfThatFieldAlone)
{
    db::TableDef def;
    def.fields = { { "ID", db::ftString, 10, true }, { "Name", db::ftString, 20, false },
        { "Type", db::ftWord, 0, false } };
    def.indexes = {
        { QString(), QStringLiteral("ID"), true, true },
        { QStringLiteral("ByNameType"), QStringLiteral("Name;Type") },
        { QStringLiteral("ByName"), QStringLiteral("Name") },
        { QStringLiteral("ByName2"), QStringLiteral("Name") },
    };
    session->createTable(QStringLiteral("People"), def);
    TTable people(&database);
    people.setTableName(QStringLiteral("People"));
    const std::pair<QString, QString> cases[] = {
        { "Name", "ByName" }, // the first of two
        { "Type", "" }, // only in a compound index
        { "ID", "" }, // the primary index has no name
        { "name", "" }, // letter case counts
        { "Name;Type", "ByNameType" },
        { "Missing", "" },
    };
    for (const auto& [field, index] : cases)
        EXPECT_EQ(IndexNameForField(people, field), index) << field.toStdString();
}

// Each case first proves the damage is detected: a plain Open must throw EDBISAMEngineError.
// OpenTableWithRepair must then open the table without showing any box. Both rows must survive,
// and the table version must end at the current one.
TEST_F(TableRoutines, DamagedAndOldTablesAreRepairedOrUpgradedSilently)
{
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
    };
    const Case cases[] = {
        { "missing index", [](const QString& f) { tamper(f, "DROP INDEX \"kx_\""); } },
        { "old layout", [](const QString& f) { tamper(f, "PRAGMA user_version = 1"); } },
        { "damaged header",
            [](const QString& f) {
                QFile file(f);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                // Overwrites the first 16 bytes of the file, the start of its SQLite header.
                file.write("garbage garbage!");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes everything first, so the table opened by the previous case does not hold the file
        // while it is damaged.
        reset();
        c.damage(file());
        try {
            table.Open();
            ADD_FAILURE() << "the damage went unnoticed";
        } catch (const EDBISAMEngineError&) {
        }
        EXPECT_NO_THROW(ShowOutcome(OpenTableWithRepair(table)));
        EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.texts().join('\n').toStdString();
        ASSERT_TRUE(table.Active());
        EXPECT_EQ(table.RecordCount(), 2);
        EXPECT_EQ(session->tableVersion(QStringLiteral("Employees")), db::Session::currentTableVersion());
    }
}

// These cases cover failures that repair does not handle. In each, exactly one box is shown:
// titled Error, with no icon, one OK button and non-empty text. The table stays closed.
TEST_F(TableRoutines, OtherFailuresAreShownAndLeaveTheTableClosed)
{
    const std::pair<QString, QString> cases[] = {
        { "Employees", "wrong password" },
        { "Nothing", "missing table" },
    };
    // With no passwords known, the existing Employees table cannot be read, which gives the "wrong
    // password" case.
    session->removeAllPasswords();
    for (const auto& [name, what] : cases) {
        SCOPED_TRACE(what.toStdString());
        boxes.clear();
        table.setTableName(name);
        EXPECT_NO_THROW(ShowOutcome(OpenTableWithRepair(table)));
        EXPECT_FALSE(table.Active());
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes().first().title, QStringLiteral("Error"));
        EXPECT_EQ(boxes.boxes().first().icon, ui::Icon::None);
        EXPECT_EQ(boxes.boxes().first().buttons, ui::btOK);
        EXPECT_FALSE(boxes.texts().first().isEmpty());
    }
}

// reset frees the fixture's own handles; the second session then keeps the table open. The repair
// therefore cannot take the table, and the engine error must reach the caller with no box shown.
TEST_F(TableRoutines, RepairThatCannotHaveTheTablePassesTheErrorOn)
{
    reset();
    // Another session has the table open: the repair cannot take it exclusively.
    auto other = folder.openSession();
    other->openTable(QStringLiteral("Employees"));
    tamper(file(), "DROP INDEX \"kx_\"");
    EXPECT_THROW(ShowOutcome(OpenTableWithRepair(table)), EDBISAMEngineError);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_FALSE(table.Active());
}

// In every case saved plus lostAtMost is 6000, for example 5990 + 10 or 5793 + 207. When
// lostAtMost equals lost, only the exact loss is stated. With lost 0, only the upper bound
// appears. When both are given, the bound is worded "in all".
TEST(RepairResultText, SaysRowsMayBeLostOnlyWhereTheCountIsNotKnown)
{
    const struct {
        qint64 saved, lost, lostAtMost;
        const char* text;
    } cases[] = {
        { 5990, 10, 10, "Table 'Audit': 5990 rows saved, 10 rows lost." },
        { 5793, 0, 207, "Table 'Audit': 5793 rows saved; up to 207 rows may be lost." },
        { 5783, 10, 217, "Table 'Audit': 5783 rows saved, 10 rows lost; up to 217 rows may be lost in all." },
    };
    for (const auto& c : cases) {
        db::RepairResult result;
        result.saved = c.saved;
        result.lost = c.lost;
        result.lostAtMost = c.lostAtMost;
        // rebuilt is true in every case, so only the text of a rebuilt repair is checked here.
        result.rebuilt = true;
        EXPECT_EQ(RepairResultText(QStringLiteral("Audit"), result), QString::fromUtf8(c.text));
    }
}
