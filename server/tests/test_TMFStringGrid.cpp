// The import wizard's column grid: the title row, inserting, deleting and moving columns
// (by dragging a title too) and the comma-separated text it saves.
#include "TMFStringGrid.h"
#include "TestSupport.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A grid with a title row: names, then rows of cells (row count = rows + 2, the last empty).
void fill(TMFStringGrid& grid, const QStringList& names, const QList<QStringList>& rows)
{
    grid.setFixedRows(1);
    grid.setColCount(int(names.size()));
    grid.setRowCount(int(rows.size()) + 2);
    for (int c = 0; c < names.size(); ++c)
        grid.setCells(c, 0, names[c]);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid.setCells(c, r + 1, rows[r][c]);
}

QStringList row(const TMFStringGrid& grid, int r)
{
    QStringList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
        cells << grid.Cells(c, r);
    return cells;
}

} // namespace

TEST(TMFStringGrid, SavesNamesLineAndQuotedCellsLeavingOutEmptyRows)
{
    TMFStringGrid grid;
    fill(grid, { "ID", "", "Note" }, { { "1", "", "a b" }, { "", "", "" }, { "2", "x", "" } });
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.CSVText(true), QStringLiteral("ID,,Note\r\n\"1\",,\"a b\"\r\n\"2\",\"x\",\r\n"));
    EXPECT_EQ(grid.CSVText(false), QStringLiteral("\"1\",,\"a b\"\r\n\"2\",\"x\",\r\n"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.csv"));
    grid.SaveToCSV(file, true);
    EXPECT_EQ(testsupport::readFile(file), grid.CSVText(true).toUtf8());
}

TEST(TMFStringGrid, QuotesInsideValuesAreDoubledSoTheLineKeepsItsFields)
{
    TMFStringGrid grid;
    fill(grid, { "Na,me", "Say \"x\"" }, { { "a\",b", "  " } });
    // A blank cell is a value: it is written.
    EXPECT_EQ(grid.CSVText(true), QStringLiteral("\"Na,me\",\"Say \"\"x\"\"\"\r\n\"a\"\",b\",\"  \"\r\n"));
}

TEST(TMFStringGrid, InsertDeleteAndMoveColumns)
{
    TMFStringGrid grid;
    fill(grid, { "A", "B", "C" }, { { "a1", "b1", "c1" } });
    grid.setColWidths(2, 120);

    grid.InsertColumn(0);
    EXPECT_EQ(row(grid, 0), QStringList({ "", "A", "B", "C" }));
    EXPECT_EQ(row(grid, 1), QStringList({ "", "a1", "b1", "c1" }));
    EXPECT_EQ(grid.CSVText(true), QStringLiteral(",A,B,C\r\n,\"a1\",\"b1\",\"c1\"\r\n"));

    grid.InsertColumn(4); // after the last
    EXPECT_EQ(row(grid, 1), QStringList({ "", "a1", "b1", "c1", "" }));
    grid.DeleteColumn(0);
    grid.DeleteColumn(3);
    EXPECT_EQ(row(grid, 0), QStringList({ "A", "B", "C" }));

    grid.MoveColumn(2, 0); // the column takes its width along
    EXPECT_EQ(row(grid, 0), QStringList({ "C", "A", "B" }));
    EXPECT_EQ(row(grid, 1), QStringList({ "c1", "a1", "b1" }));
    EXPECT_EQ(grid.ColWidths(0), 120);
    grid.MoveColumn(0, 2);
    EXPECT_EQ(row(grid, 1), QStringList({ "a1", "b1", "c1" }));
}

TEST(TMFStringGrid, DraggingATitleMovesTheColumnsData)
{
    TMFStringGrid grid;
    fill(grid, { "A", "B", "C" }, { { "a1", "b1", "c1" } });
    grid.setColumnMoving(true);
    // A finished drag of the title of A onto the place of C.
    grid.horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(row(grid, 0), QStringList({ "B", "C", "A" }));
    EXPECT_EQ(row(grid, 1), QStringList({ "b1", "c1", "a1" }));
    // Index and place on the screen stay the same, so the saved file follows the screen.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid.horizontalHeader()->visualIndex(c), c);
    EXPECT_EQ(grid.CSVText(true), QStringLiteral("B,C,A\r\n\"b1\",\"c1\",\"a1\"\r\n"));
}

TEST(TMFStringGrid, TitlePressSelectsTheColumnBelowIt)
{
    TMFStringGrid grid;
    fill(grid, { "A", "B", "C" }, { { "a1", "b1", "c1" }, { "a2", "b2", "c2" } });
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    int pressed = -1;
    QObject::connect(&grid, &TMFStringGrid::titleCellPressed, [&](int column, Qt::MouseButton) {
        pressed = column;
        grid.SelectColumnCells(column);
    });
    QHeaderView* header = grid.horizontalHeader();
    const QPoint onB(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::RightButton, {}, onB);
    QTest::mouseRelease(header->viewport(), Qt::RightButton, {}, onB);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(grid.currentColumn(), 1);
    const QItemSelection ranges = grid.selectionModel()->selection();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].left(), 1);
    EXPECT_EQ(ranges[0].right(), 1);
    EXPECT_EQ(ranges[0].top(), 0); // the first row below the title
    EXPECT_EQ(ranges[0].bottom(), grid.rowCount() - 1);
}

TEST(TMFStringGrid, WithoutTitleRowRowZeroIsACell)
{
    TMFStringGrid grid;
    grid.setColCount(2);
    grid.setRowCount(2);
    grid.setCells(1, 0, QStringLiteral("x"));
    EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("x"));
    EXPECT_EQ(grid.rowCount(), 2);
    grid.setDefaultColWidth(64);
    grid.setColWidths(0, 200);
    grid.setDefaultColWidth(64);
    EXPECT_EQ(grid.ColWidths(0), 64);
    grid.clearCells();
    EXPECT_EQ(grid.Cells(1, 0), QString());
}
