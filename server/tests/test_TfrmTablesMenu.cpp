// The server main window's Data Manager command: shows the Data Manager modally on the
// office database module and releases it when it closes.
#include "ServerFormFixture.h"
#include "TDM.h"
#include "TfrmTables.h"

#include <QAction>
#include <QTimer>

using namespace servertest;

namespace {

class DataManagerCommand : public ServerForm {
protected:
    void TearDown() override
    {
        DM = nullptr;
        module.reset();
        ServerForm::TearDown();
    }
    std::unique_ptr<TDM> module;
};

} // namespace

TEST_F(DataManagerCommand, ShowsTheDataManagerModallyAndReleasesIt)
{
    start();
    Config->ServerSettingsFolder = databaseFolder();
    module = std::make_unique<TDM>();
    module->DataModuleCreate(*Config);
    DM = module.get();
    auto* command = form->findChild<QAction*>("Datamanger1");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = frmTables && frmTables->isModal() && frmTables->isVisible();
        if (frmTables)
            frmTables->Close1Click();
    });
    command->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(frmTables, nullptr);
    EXPECT_EQ(Config->LastTable, 0);
}
