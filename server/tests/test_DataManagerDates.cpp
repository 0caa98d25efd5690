// Date-times in the Data Manager keep their century however the locale writes its short
// date: an edit in the grid's cell editor, a Copy and Paste through the clipboard and a CSV
// export all read back the value that was shown.
#include "DataManagerFixture.h"
#include "FindChild.h"
#include "ScopedLocale.h"

#include "VelmoraStrings.h"
#include "data/TDataSetTableModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

using namespace datamanagertest;

namespace {

class DataManagerDates : public DataManager, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        m_locale.emplace(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override
    {
        DataManager::TearDown();
        m_locale.reset();
    }
    QStringList stamps() { return folder.column("SELECT TimeStamp FROM Audit ORDER BY rowid"); }

private:
    std::optional<testsupport::ScopedLocale> m_locale;
};

constexpr int TimeStampColumn = 2;

// The width the view's own "fit to contents" gives a column (its widest shown cell).
struct ContentWidth : QTableView {
    static constexpr auto of = &ContentWidth::sizeHintForColumn;
};

} // namespace

TEST_P(DataManagerDates, GridEditClipboardAndExportKeepTheCentury)
{
    folder.check->execute("INSERT INTO Employees (EmployeeID, Name, Type) VALUES ('E1', 'Al', 1)");
    folder.check->execute("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
                          "('E1', '10.0.0.1', '2024-05-01 08:30:00', 'in')");
    TfrmTables& w = open(0, 0);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // The cell editor: change the seconds and press Enter.
    TDBGrid* grid = child<TDBGrid>(w, "DBGrid1");
    const QModelIndex cell = grid->model()->index(0, TimeStampColumn);
    const QString shown = cell.data().toString();
    EXPECT_TRUE(shown.contains("2024")) << shown.toStdString();
    grid->setFocus();
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->text().endsWith("08:30:00")) << editor->text().toStdString();
    const QString edited = editor->text().chopped(2) + "45";
    editor->selectAll();
    QTest::keyClicks(editor, edited);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the item delegate commits through a queued call
    EXPECT_EQ(stamps(), QStringList { "2024-05-01 08:30:45" });

    // Copy the row and paste it back as a new one.
    grid->setCurrentRowSelected(true);
    child<QAction>(w, "Copy1")->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(edited))
        << QGuiApplication::clipboard()->text().toStdString();
    child<QAction>(w, "Paste1")->trigger();
    EXPECT_EQ(stamps(), (QStringList { "2024-05-01 08:30:45", "2024-05-01 08:30:45" }));

    // The export writes the text the grid shows, which reads back to the same value.
    answers << folder.file("audit.csv");
    child<QAction>(w, "ExporttoCSV1")->trigger();
    const QString line = QString::fromLocal8Bit(folder.readFile("audit.csv")).section("\r\n", 0, 0);
    const QString exported = GetField(line, u',', TimeStampColumn);
    EXPECT_EQ(exported, edited);
    TTable& audit = *dm->tblAudit();
    audit.First();
    audit.Edit();
    audit.FieldByName("TimeStamp")->setAsString(exported);
    EXPECT_EQ(audit.FieldByName("TimeStamp")->AsDateTime(), QDateTime(QDate(2024, 5, 1), QTime(8, 30, 45)));
    audit.Cancel();
}

// The TimeStamp column opens wide enough for its widest values (milliseconds included),
// the first time the window opens and when it opens again on the open table.
TEST_P(DataManagerDates, TheTimeStampColumnShowsItsFullValue)
{
    folder.check->execute("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
                          "('E1', '10.0.0.1', '1999-12-31 23:59:59.999', 'in'), "
                          "('E1', '10.0.0.1', '2028-12-28 22:48:38.888', 'out')");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        TfrmTables& w = open(0, 0);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        TDBGrid* grid = child<TDBGrid>(w, "DBGrid1");
        const QString shown = grid->model()->index(0, TimeStampColumn).data().toString();
        EXPECT_TRUE(shown.endsWith("23:59:59.999")) << shown.toStdString();
        EXPECT_GE(grid->columnWidth(TimeStampColumn), (grid->*ContentWidth::of)(TimeStampColumn));
        EXPECT_GE(grid->columnWidth(TimeStampColumn), grid->fontMetrics().horizontalAdvance(shown) + 8);
        form.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, DataManagerDates, testing::Values("en_US", "de_DE", "en_GB", "C"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A date typed with the locale's two-digit year lands within fifty years of today; a
// four-digit year is taken as typed.
TEST_F(DataManager, TwoDigitYearsFallInTheCenturyWindow)
{
    testsupport::ScopedLocale english(QLocale(QStringLiteral("en_US")));
    folder.check->execute("INSERT INTO Audit (EmployeeID, TimeStamp) VALUES ('E1', '2000-01-01 00:00:00')");
    TTable& audit = *module().tblAudit();
    audit.Open();
    const int thisYear = QDate::currentDate().year();
    const auto twoDigits = [](int year) { return QString("%1").arg(year % 100, 2, 10, QChar('0')); };
    const struct {
        QString typed;
        int year;
    } cases[] = {
        { "5/1/" + twoDigits(thisYear) + " 08:30:00", thisYear },
        { "5/1/" + twoDigits(thisYear + 40), thisYear + 40 },
        { "5/1/" + twoDigits(thisYear - 45) + " 08:30", thisYear - 45 },
        { "5/1/1924 08:30:00", 1924 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        audit.Edit();
        audit.FieldByName("TimeStamp")->setAsString(c.typed);
        EXPECT_EQ(audit.FieldByName("TimeStamp")->AsDateTime().date(), QDate(c.year, 5, 1));
        audit.Cancel();
    }
}
