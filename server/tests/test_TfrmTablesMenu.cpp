// The server main window's Data Manager command: shows the Data Manager modally on the
// office database module and releases it when it closes.
#include "ServerFormFixture.h"
#include "TDM.h"
#include "TfrmTables.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

using namespace servertest;

namespace {

class DataManagerCommand : public ServerForm {
protected:
    void TearDown() override
    {
        ServerForm::TearDown();
        module.reset();
    }
    std::unique_ptr<TDM> module;
};

} // namespace

TEST_F(DataManagerCommand, ShowsTheDataManagerModallyAndReleasesIt)
{
    // The office database module exists before the window, unconnected, as in the program.
    module = std::make_unique<TDM>();
    officeModule = module.get();
    start();
    core->config().ServerSettingsFolder = databaseFolder();
    module->DataModuleCreate(core->config());
    auto* command = form->findChild<QAction*>("Datamanger1");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* dataManager = qobject_cast<TfrmTables*>(QApplication::activeModalWidget());
        shown = dataManager && dataManager->isModal() && dataManager->isVisible();
        if (dataManager)
            dataManager->Close1Click();
    });
    command->trigger();
    EXPECT_TRUE(shown);
    // Released when it closed.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmTables*>(window), nullptr);
    EXPECT_EQ(core->config().LastTable, 0);
}
