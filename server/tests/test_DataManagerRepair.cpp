// Damaged Audit files met by the Data Manager, opened on its page or re-indexed from the
// File menu: the box tells the rows saved and the rows lost, or the most that may be lost
// where the damaged pages cannot tell, and the table holds what the box says. The Audit
// rows have rowids 1 to Rows, so every row missing afterwards is a row lost.
#include "DataManagerFixture.h"
#include "ScopedLocale.h"

#include <QFile>
#include <QMap>
#include <functional>
#include <sqlite3.h>

using namespace datamanagertest;

namespace {

constexpr int Rows = 3000;
constexpr qint64 PageSize = 4096;

class DataManagerRepair : public DataManager {
protected:
    // Audit then holds just its Rows rows.
    void fillAudit()
    {
        folder.check->open();
        folder.check->execute("DELETE FROM Audit");
        folder.check->startTransaction();
        auto st = folder.check->prepare(QStringLiteral(
            "INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES (?, '10.0.0.7', ?, ?)"));
        for (int i = 0; i < Rows; ++i) {
            st->bindAll({ QStringLiteral("E%1").arg(i % 40, 4, 10, QLatin1Char('0')),
                QStringLiteral("2026-03-01 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                QStringLiteral("punched in at door %1").arg(i) });
            st->run();
        }
        st.reset();
        folder.check->commit();
        folder.check->close(); // the file is let go before it is damaged
    }
    QString auditFile() const { return folder.file(QStringLiteral("Audit.DAT")); }
    // The root pages of the file's b-trees, by name.
    QMap<QString, qint64> roots() const
    {
        QMap<QString, qint64> found;
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(auditFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            found.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return found;
    }
    void damage(const std::function<void(QFile&)>& apply) const
    {
        QFile f(auditFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        apply(f);
    }
    static void zeroPage(QFile& f, qint64 page)
    {
        f.seek((page - 1) * PageSize);
        f.write(QByteArray(PageSize, '\0'));
    }
    // Three leaf pages of the Audit table, a quarter, half and three quarters into the file.
    static QList<qint64> threeLeaves(QFile& f, qint64 after)
    {
        QList<qint64> leaves;
        for (qint64 p = after + 1; p <= f.size() / PageSize; ++p) {
            f.seek((p - 1) * PageSize);
            char type = 0;
            f.getChar(&type);
            if (type == 0x0D)
                leaves << p;
        }
        return { leaves[leaves.size() / 4], leaves[leaves.size() / 2], leaves[leaves.size() * 3 / 4] };
    }
};

const char* const locales[] = { "en_US", "de_DE" };

} // namespace

// The catalogue's pages zeroed, or the file's schema: the rows are all still there and
// are kept, without a word.
TEST_F(DataManagerRepair, OpeningATableWhoseCatalogueIsLostKeepsEveryRow)
{
    const struct {
        const char* what;
        std::function<void(QFile&, const QMap<QString, qint64>&)> apply;
    } cases[] = {
        { "catalogue",
            [](QFile& f, const QMap<QString, qint64>& pages) {
                for (auto it = pages.begin(); it != pages.end(); ++it)
                    if (it.key().contains(QLatin1String("kestrova_")))
                        zeroPage(f, it.value());
            } },
        { "schema",
            [](QFile& f, const QMap<QString, qint64>&) {
                f.seek(100); // the file header stays
                f.write(QByteArray(PageSize - 100, '\0'));
            } },
    };
    for (const char* name : locales) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.what);
            testsupport::ScopedLocale locale { QLocale(QString::fromLatin1(name)) };
            fillAudit();
            const QMap<QString, qint64> pages = roots();
            damage([&](QFile& f) { c.apply(f, pages); });
            boxes.clear();
            open(0, 0); // the Audit page
            EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
            EXPECT_TRUE(dm->tblAudit()->Active());
            folder.check->open();
            EXPECT_EQ(folder.count("Audit"), Rows);
            EXPECT_EQ(folder.count("Audit", "Note = 'punched in at door 1234'"), 1);
            form.reset();
            dm.reset();
        }
    }
}

// Half the file gone: the rows past the last key the remaining pages hold cannot be
// counted, so the box says how many may be lost, at most.
TEST_F(DataManagerRepair, OpeningATruncatedTableTellsTheMostRowsThatMayBeLost)
{
    for (const char* name : locales) {
        SCOPED_TRACE(name);
        testsupport::ScopedLocale locale { QLocale(QString::fromLatin1(name)) };
        fillAudit();
        damage([](QFile& f) { f.resize(f.size() / PageSize / 2 * PageSize); });
        boxes.clear();
        open(0, 0);
        folder.check->open();
        const int saved = folder.count("Audit");
        ASSERT_EQ(boxes.texts().size(), 1) << boxes.texts().join('\n').toStdString();
        const QRegularExpressionMatch m = QRegularExpression(
            QStringLiteral("^Table 'Audit': (\\d+) rows saved; up to (\\d+) rows may be lost\\.$"))
                                              .match(boxes.texts()[0]);
        ASSERT_TRUE(m.hasMatch()) << boxes.texts()[0].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), saved);
        EXPECT_GE(m.captured(2).toInt(), Rows - saved);
        EXPECT_LE(m.captured(2).toInt(), Rows - saved + 454); // at most one leaf page more
        EXPECT_TRUE(dm->tblAudit()->Active());
        form.reset();
        dm.reset();
    }
}

// Three leaf pages zeroed while the window is open, then File > Re-index Table: the keys
// above the pages bound their rows, and here (rowids without holes) the bound is the loss.
TEST_F(DataManagerRepair, ReindexOfATableWithZeroedLeavesTellsTheRowsThatMayBeLost)
{
    for (const char* name : locales) {
        SCOPED_TRACE(name);
        testsupport::ScopedLocale locale { QLocale(QString::fromLatin1(name)) };
        fillAudit();
        const qint64 root = roots().value("Audit");
        TfrmTables& w = open(0, 0);
        ASSERT_TRUE(dm->tblAudit()->Active());
        damage([root](QFile& f) {
            for (qint64 p : threeLeaves(f, root))
                zeroPage(f, p);
        });
        boxes.clear();
        child<QAction>(w, "Repair1")->trigger();
        folder.check->open();
        const int saved = folder.count("Audit");
        EXPECT_LT(saved, Rows);
        EXPECT_EQ(boxes.texts(),
            QStringList { QStringLiteral("Re-Indexing successful.\nTable 'Audit': %1 rows saved; up to %2 "
                                         "rows may be lost.")
                              .arg(saved)
                              .arg(Rows - saved) });
        EXPECT_TRUE(dm->tblAudit()->Active());
        EXPECT_EQ(dm->tblAudit()->RecordCount(), saved);
        folder.check->close();
        form.reset();
        dm.reset();
    }
}
