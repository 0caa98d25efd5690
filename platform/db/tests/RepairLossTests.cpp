// What a repair reports of the rows it could not save, for each kind of damage to a table
// of 6,000 rows without an index (rowids 1 to 6,000, so every row missing afterwards is a
// row lost): the count is exact where the file tells it, and otherwise the rows that may be
// lost are bounded by the rows the damaged pages can have held, never fewer than were lost.
#include "TestFolder.h"
#include "db/RepairResult.h"
#include <QFile>
#include <QSet>
#include <random>
#include <sqlite3.h>

using namespace db;

namespace {

constexpr int Rows = 6000;
constexpr qint64 PageSize = 4096;

// The rowids (1..Rows) that read back on their own with plain SQLite.
QSet<qint64> readableRowids(const QString& file)
{
    QSet<qint64> rowids;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT Note FROM Log WHERE rowid = ?", -1, &st, nullptr);
    for (int rowid = 1; st && rowid <= Rows; ++rowid) {
        sqlite3_bind_int(st, 1, rowid);
        if (sqlite3_step(st) == SQLITE_ROW)
            rowids.insert(rowid);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rowids;
}

// The rows whose values are those fill() wrote for their rowid.
qint64 rowsAsWritten(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT count(*) FROM Log WHERE Note = 'punched in at door ' || (rowid - 1) AND IPAddress = "
        "'10.0.0.7' AND EmployeeID = printf('E%04d', (rowid - 1) % 40) AND TimeStamp = "
        "printf('2026-03-01 08:%02d:00', (rowid - 1) % 60)",
        -1, &st, nullptr);
    const qint64 count = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
}

// The root pages of the file's b-trees, by name, read before the damage.
QMap<QString, qint64> rootPages(const QString& file)
{
    QMap<QString, qint64> roots;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        roots.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
            sqlite3_column_int64(st, 1));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return roots;
}

QByteArray page(QFile& f, qint64 number)
{
    f.seek((number - 1) * PageSize);
    return f.read(PageSize);
}

void zeroPage(QFile& f, qint64 number)
{
    f.seek((number - 1) * PageSize);
    f.write(QByteArray(PageSize, '\0'));
}

// The table leaf pages of the table's tree, in file order.
QList<qint64> leaves(QFile& f, qint64 firstDataPage)
{
    QList<qint64> found;
    for (qint64 p = firstDataPage; p <= f.size() / PageSize; ++p)
        if (page(f, p).at(0) == 0x0D)
            found << p;
    return found;
}

struct Damage {
    const char* what;
    // Breaks the file, given the root pages of its b-trees.
    std::function<void(QFile&, const QMap<QString, qint64>&)> apply;
    bool exact; // the file tells the true count: no bound needed
    bool boundIsTrue; // the bound equals the true loss (the keys above the damage tell it)
};

} // namespace

class DbRepairLossTest : public DbEngineTest {
protected:
    void fill()
    {
        TableDef def = auditDef();
        def.indexes.clear();
        session->setKnownLayout(QStringLiteral("Log"), def);
        session->createTable(QStringLiteral("Log"), def);
        session->startTransaction();
        auto st = session->prepare(QStringLiteral(
            "INSERT INTO Log (EmployeeID, IPAddress, TimeStamp, Note) VALUES (?, '10.0.0.7', ?, ?)"));
        for (int i = 0; i < Rows; ++i) {
            st->bindAll({ QStringLiteral("E%1").arg(i % 40, 4, 10, QLatin1Char('0')),
                QStringLiteral("2026-03-01 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                QStringLiteral("punched in at door %1").arg(i) });
            st->run();
        }
        st.reset();
        session->commit();
        session->close();
    }
};

TEST_F(DbRepairLossTest, TheLostRowsAreCountedOrBoundedForEveryKindOfDamage)
{
    const std::vector<Damage> cases = {
        { "5 % of the pages zeroed",
            [](QFile& f, const QMap<QString, qint64>& roots) {
                for (qint64 p = roots.value("Log") + 9; p <= f.size() / PageSize; p += 20)
                    zeroPage(f, p);
            },
            false, false },
        { "three leaf pages zeroed",
            [](QFile& f, const QMap<QString, qint64>& roots) {
                const QList<qint64> all = leaves(f, roots.value("Log") + 5);
                for (qint64 p : { all[all.size() / 4], all[all.size() / 2], all[all.size() * 3 / 4] })
                    zeroPage(f, p);
            },
            false, true },
        { "the file cut in half",
            [](QFile& f, const QMap<QString, qint64>&) { f.resize(f.size() / PageSize / 2 * PageSize); },
            false, false },
        { "an interior page damaged",
            [](QFile& f, const QMap<QString, qint64>& roots) {
                // Bytes in the middle of the root page's cells: a few child pointers and keys.
                const qint64 root = roots.value("Log");
                const QByteArray bytes = page(f, root);
                ASSERT_EQ(bytes.at(0), 0x05);
                const qint64 content = (uchar(bytes.at(5)) << 8) | uchar(bytes.at(6));
                f.seek((root - 1) * PageSize + content + (PageSize - content) / 2);
                f.write(QByteArray(20, '\xA5'));
            },
            true, true },
        { "the root page zeroed",
            [](QFile& f, const QMap<QString, qint64>& roots) { zeroPage(f, roots.value("Log")); }, false,
            false },
        { "the schema zeroed (the file header kept)",
            [](QFile& f, const QMap<QString, qint64>&) {
                f.seek(100);
                f.write(QByteArray(PageSize - 100, '\0'));
            },
            true, true },
        { "bytes flipped on pages 20 to 40",
            [](QFile& f, const QMap<QString, qint64>&) {
                std::mt19937 pick(20261213);
                for (qint64 p = 20; p <= 40; ++p) {
                    for (int i = 0; i < 3; ++i) {
                        const qint64 at = (p - 1) * PageSize + 8 + qint64(pick() % (PageSize - 8));
                        f.seek(at);
                        char byte = 0;
                        f.getChar(&byte);
                        f.seek(at);
                        f.putChar(char(~byte));
                    }
                }
            },
            true, true },
        { "the catalogue's pages zeroed",
            [](QFile& f, const QMap<QString, qint64>& roots) {
                for (auto it = roots.begin(); it != roots.end(); ++it)
                    if (it.key().startsWith("kestrova_") || it.key().startsWith("sqlite_autoindex_kestrova"))
                        zeroPage(f, it.value());
            },
            true, true },
    };
    fill();
    const QString file = path("Log.DAT");
    const QString copy = path("Log.copy");
    ASSERT_TRUE(QFile::copy(file, copy));
    const QMap<QString, qint64> roots = rootPages(file);
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(copy, file));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            d.apply(f, roots);
        }
        const QSet<qint64> before = readableRowids(file);
        ASSERT_LT(before.size(), Rows + (d.exact ? 1 : 0));

        auto s = newSession();
        TableDef def = auditDef();
        def.indexes.clear();
        s->setKnownLayout(QStringLiteral("LOG"), def);
        RepairResult result;
        ASSERT_EQ(engineCode([&] { result = s->repairTable("Log", true); }), 0);
        const QSet<qint64> after = readableRowids(file);
        EXPECT_TRUE(after.contains(before)) << "rows readable before the repair that it did not keep";
        EXPECT_EQ(engineCode([&] { s->verifyTable("Log"); }), 0);
        const qint64 trulyLost = Rows - after.size();
        EXPECT_EQ(result.saved, after.size());
        if (!QByteArray(d.what).startsWith("bytes flipped")) { // rows read from pages keep their values
            EXPECT_EQ(rowsAsWritten(file), after.size());
        }
        std::cerr << d.what << ": saved " << result.saved << ", lost " << result.lost << ", at most "
                  << result.lostAtMost << ", truly " << trulyLost << "\n";
        EXPECT_LE(result.lost, trulyLost);
        EXPECT_GE(result.lostAtMost, trulyLost);
        EXPECT_EQ(result.exact(), d.exact);
        if (d.boundIsTrue)
            EXPECT_EQ(result.lostAtMost, trulyLost);
        else // at most one leaf page's worth more than the truth: (4096 - 8) / 9 cells
            EXPECT_LE(result.lostAtMost, trulyLost + 454);
        s->close();
    }
}

// Rows deleted before the damage stay deleted: pages on the free list are not read back.
TEST_F(DbRepairLossTest, RowsReadFromThePagesNeverBringBackDeletedOnes)
{
    fill();
    const QString file = path("Log.DAT");
    {
        // Deleted without wiping the freed pages, as SQLite may leave them.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "PRAGMA secure_delete = 0; DELETE FROM Log WHERE rowid BETWEEN 1001 AND 3000",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(100); // the schema, the file header kept
        f.write(QByteArray(PageSize - 100, '\0'));
    }
    auto s = newSession();
    TableDef def = auditDef();
    def.indexes.clear();
    s->setKnownLayout(QStringLiteral("Log"), def);
    RepairResult result;
    ASSERT_EQ(engineCode([&] { result = s->repairTable("Log", true); }), 0);
    EXPECT_EQ(result.saved, Rows - 2000);
    EXPECT_EQ(scalar(*s, "SELECT count(*) FROM Log WHERE rowid BETWEEN 1001 AND 3000"), 0);
    EXPECT_EQ(rowsAsWritten(file), Rows - 2000);
    // Without the layout, a file whose schema is gone is not repairable.
    s->close();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(100);
        f.write(QByteArray(PageSize - 100, '\0'));
    }
    EXPECT_EQ(engineCode([&] { newSession()->repairTable("Log", true); }), ErrHeaderCorrupt);
}
