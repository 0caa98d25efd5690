// The Data Manager opens when a table cannot be opened even by repairing it: the person
// at the server sees the engine's message and can still work with the other table.
#include "DataManagerFixture.h"
#include "FindChild.h"

#include <QFile>

using namespace datamanagertest;

namespace {

class TfrmTablesOpen : public DataManager { };

} // namespace

TEST_F(TfrmTablesOpen, WindowOpensAndNamesTheFailureWhenATableCannotBeRepaired)
{
    module();
    // Not a table file at all: neither opening nor repairing can read it.
    module().tblAudit()->Close();
    module().DB()->Session().close();
    folder.writeFile("Audit.DAT", QByteArray(8192, 'x'));

    TfrmTables* w = nullptr;
    EXPECT_NO_THROW(w = &open(0, 0));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(module().tblAudit()->Active());
    ASSERT_FALSE(boxes.titles().isEmpty());
    EXPECT_EQ(boxes.titles().value(0), "Error");
    EXPECT_TRUE(boxes.texts().value(0).contains("Audit")) << qPrintable(boxes.texts().value(0));

    // The other table is there to work with.
    child<TRadioGroup>(w, "rgTableList")->setItemIndex(1);
    w->rgTableListClick();
    EXPECT_TRUE(module().tblEmployees()->Active());
    EXPECT_EQ(child<TDBGrid>(w, "DBGrid1")->DataSource(), module().dsEmployees());
}
