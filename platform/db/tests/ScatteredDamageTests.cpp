// Repair after damage spread over many pages: every row that could be read by its rowid
// before the repair is still there after it, with its values, and the rows reported lost
// are the rows the table held less the rows saved, with or without an index.
#include "TestFolder.h"
#include "db/RepairResult.h"
#include <QFile>
#include <QMap>
#include <random>
#include <sqlite3.h>

using namespace db;

namespace {

// Each row that reads back on its own by rowid (1..count), as text, read with plain SQLite.
QMap<qint64, QString> readableRows(const QString& file, const char* table, int count)
{
    QMap<qint64, QString> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("SELECT * FROM ") + table + " WHERE rowid = ?";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int rowid = 1; rowid <= count; ++rowid) {
        sqlite3_bind_int(st, 1, rowid);
        if (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            rows.insert(rowid, values.join(u'|'));
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

struct Damage {
    const char* what;
    const char* table;
    bool indexed;
    int rows;
    // Breaks the file; the pages are 4096 bytes.
    void (*apply)(QFile& f);
};

// Three bytes inverted in each of pages 20 to 40, at places a fixed seed picks.
void scatter(QFile& f)
{
    std::mt19937 pick(20261213);
    for (qint64 page = 20; page <= 40; ++page) {
        for (int i = 0; i < 3; ++i) {
            const qint64 at = (page - 1) * 4096 + 8 + qint64(pick() % 4088);
            f.seek(at);
            char byte = 0;
            f.getChar(&byte);
            f.seek(at);
            f.putChar(char(~byte));
        }
    }
}

// The cell pointers of one table leaf in the middle of the file point past its end.
void oneLeaf(QFile& f)
{
    QList<qint64> leaves;
    for (qint64 p = 3; p < f.size() / 4096; ++p) {
        f.seek((p - 1) * 4096);
        char type = 0;
        f.getChar(&type);
        if (type == 0x0D)
            leaves << p;
    }
    if (leaves.size() < 10)
        return;
    f.seek((leaves[leaves.size() / 2] - 1) * 4096 + 8);
    f.write(QByteArray(16, char(0xFF)));
}

} // namespace

class DbScatteredDamageTest : public DbEngineTest { };

TEST_F(DbScatteredDamageTest, RepairKeepsEveryReadableRowAndCountsTheLostOnes)
{
    const std::vector<Damage> cases = {
        { "Audit, bytes inverted on pages 20 to 40", "Audit", true, 6000, scatter },
        { "table without an index, one damaged leaf", "Plain", false, 3000, oneLeaf },
    };
    createOffice();
    TableDef plain = auditDef();
    plain.indexes.clear();
    session->createTable("Plain", plain);
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        session->startTransaction();
        auto st = session->prepare(QStringLiteral("INSERT INTO %1 (EmployeeID, IPAddress, TimeStamp, Note) "
                                                  "VALUES (?, '10.0.0.7', '2026-03-01 08:00:00', ?)")
                                       .arg(d.table));
        for (int i = 0; i < d.rows; ++i) {
            st->bindAll({ QStringLiteral("E%1").arg(i % 40, 4, 10, QLatin1Char('0')),
                QStringLiteral("punched in at door %1").arg(i) });
            st->run();
        }
        st.reset();
        session->commit();
        session->close();

        const QString file = path(QStringLiteral("%1.DAT").arg(d.table));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_GT(f.size(), 40 * 4096);
            d.apply(f);
        }
        const QMap<qint64, QString> before = readableRows(file, d.table, d.rows);
        ASSERT_LT(before.size(), d.rows);
        ASSERT_GT(before.size(), d.rows / 2);

        auto s = newSession();
        const RepairResult result = s->repairTable(d.table, true);
        EXPECT_TRUE(result.rebuilt);
        const QMap<qint64, QString> after = readableRows(file, d.table, d.rows);
        // Kept: the row is there with its values; a value its field's check refuses (a
        // damaged date) may be left empty.
        int kept = 0;
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!after.contains(it.key()))
                continue;
            const QStringList was = it.value().split(u'|'), is = after.value(it.key()).split(u'|');
            bool same = was.size() == is.size();
            for (int c = 0; same && c < was.size(); ++c)
                same = was[c] == is[c] || (is[c].isEmpty() && c == 2); // 2: TimeStamp
            kept += same ? 1 : 0;
        }
        EXPECT_EQ(kept, before.size()) << "rows readable before the repair that it did not keep";
        const qint64 count = scalar(*s, QStringLiteral("SELECT count(*) FROM %1").arg(d.table));
        EXPECT_EQ(result.saved, count);
        EXPECT_EQ(result.lost, d.rows - count);
        EXPECT_GT(result.lost, 0);
        EXPECT_EQ(engineCode([&] { s->verifyTable(d.table); }), 0);
        s->close();
        session->open();
    }
}

// Damage that repeats another row's unique key: the row that comes later is lost (and
// counted), and the rebuild still succeeds with every other readable row.
TEST_F(DbScatteredDamageTest, ARepeatedUniqueKeyCostsOnlyItsRow)
{
    constexpr int rows = 3000;
    createOffice();
    session->startTransaction();
    auto st = session->prepare("INSERT INTO Employees (EmployeeID, Name, Type) VALUES (?, ?, 0)");
    for (int i = 0; i < rows; ++i) {
        st->bindAll(
            { QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Name %1").arg(i) });
        st->run();
    }
    st.reset();
    session->commit();
    session->close();
    const QString file = path("Employees.DAT");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "DROP INDEX kx_; UPDATE Employees SET EmployeeID = 'E000001' WHERE rowid = 3000",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        oneLeaf(f);
    }
    const QMap<qint64, QString> before = readableRows(file, "Employees", rows);
    ASSERT_LT(before.size(), rows);
    ASSERT_TRUE(before.contains(3000));

    auto s = newSession();
    RepairResult result;
    ASSERT_EQ(engineCode([&] { result = s->repairTable("Employees", true); }), 0);
    const QMap<qint64, QString> after = readableRows(file, "Employees", rows);
    EXPECT_FALSE(after.contains(3000));
    int kept = 0;
    for (auto it = before.begin(); it != before.end(); ++it)
        kept += after.value(it.key()) == it.value() ? 1 : 0;
    EXPECT_EQ(kept, before.size() - 1);
    EXPECT_EQ(result.saved, scalar(*s, "SELECT count(*) FROM Employees"));
    EXPECT_EQ(result.lost, rows - result.saved);
    EXPECT_GT(result.lost, 1);
    EXPECT_EQ(engineCode([&] { s->verifyTable("Employees"); }), 0);
}
