// The grid model over datasets: lazy loading, order by key pages, editing through it.
#include "DataFixture.h"
#include "TestSupport.h"
#include "data/TDataSetTableModel.h"
#include "db/TextImportOptions.h"

using namespace db;

class DataModelTest : public DataFixture {
protected:
    // Audit rows with repeated and missing EmployeeIDs, so key pages meet ties and NULLs.
    void fillAudit(int rows)
    {
        QByteArray csv;
        for (int i = 0; i < rows; ++i) {
            const QByteArray id = i % 7 == 0 ? QByteArray() : "E" + QByteArray::number((i * 7919) % 97);
            csv += id + ",10.0.0.1,2024-01-01 10:00:00,n" + QByteArray::number(i) + "\n";
        }
        ASSERT_TRUE(testsupport::writeFile(dir.filePath("audit.csv"), csv));
        session.importTable("Audit", dir.filePath("audit.csv"), TextImportOptions());
    }
};

TEST_F(DataModelTest, LoadsLazilyAndVisitsEveryRowOnceInIndexOrder)
{
    constexpr int rows = 20000;
    fillAudit(rows);
    TTable t(&database);
    openTable(t, "Audit", "EmployeeID");
    TDataSource source;
    source.setDataSet(&t);
    TDataSetTableModel model(&source);
    EXPECT_LT(model.rowCount(), 1000); // only a first page
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Note");
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    model.setPageSize(1000);
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    ASSERT_EQ(model.rowCount(), rows);

    // The same order as the engine's own sort, with ties in row order and NULLs first.
    auto st = session.prepare("SELECT Note FROM Audit ORDER BY EmployeeID, rowid");
    int mismatches = 0;
    for (int r = 0; st->step(); ++r)
        mismatches += model.data(model.index(r, 3)).toString() != st->value(0).toString();
    EXPECT_EQ(mismatches, 0);

    // Walking the dataset itself gives the same count, and Prior walks back.
    int n = 0;
    for (t.First(); !t.Eof(); t.Next())
        ++n;
    EXPECT_EQ(n, rows);
    n = 0;
    for (t.Last(); !t.Bof(); t.Prior())
        ++n;
    EXPECT_EQ(n, rows);
}

TEST_F(DataModelTest, EditsThroughTheModelPostToTheTable)
{
    addEmployee("alice", "Alice", 1);
    addEmployee("bob", "Bob", 2);
    TTable t(&database);
    openTable(t, "Employees");
    TDataSource source;
    source.setDataSet(&t);
    TDataSetTableModel model(&source);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1, 1), "Robert"));
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE Name = 'Robert'"), 1);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Robert");
    // A refused value leaves the row as it was.
    EXPECT_THROW(model.setData(model.index(0, 4), "toolong"), EDBISAMEngineError);
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(scalar("SELECT count(*) FROM Employees WHERE Level IS NULL"), 2);

    // A record appended through the dataset shows in the model.
    t.Append();
    EXPECT_EQ(model.rowCount(), 3);
    t.FieldByName("EmployeeID")->setAsString("carl");
    t.FieldByName("Name")->setAsString("Carl");
    t.FieldByName("Type")->setAsInteger(0);
    t.Post();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "carl");
    t.Close();
    EXPECT_EQ(model.rowCount(), 0);
}
