#pragma once
// A Data Manager on a throw-away office database: the office database module connected
// to it, the settings pointing at it, file dialogs answered from a queue and message
// boxes recorded.
#include "Config.h"
#include "FindChild.h"
#include "MessageBoxRecorder.h"
#include "OfficeFixture.h"
#include "TDM.h"
#include "TRadioGroup.h"
#include "TfrmTables.h"
#include "errors/Exceptions.h"
#include "widgets/TDBGrid.h"
#include "widgets/TDBNavigator.h"
#include "widgets/TFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace datamanagertest {

class DataManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.config.IniFileName = folder.file("local.ini");
        folder.config.DataFolder = folder.path();
        TFileDialog::setHook([this](const TFileDialog& d) {
            dialogs.append(d);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        form.reset();
        TFileDialog::setHook(nullptr);
    }

    // Connects the module (after the test has set up its rows, or straight away).
    TDM& module()
    {
        if (!dm) {
            dm = std::make_unique<TDM>();
            dm->DataModuleCreate(folder.config);
        }
        return *dm;
    }
    // Opens the window with the stored choice and page.
    TfrmTables& open(int lastTable = 0, int lastTableTab = 0)
    {
        folder.config.LastTable = quint16(lastTable);
        folder.config.LastTableTab = quint16(lastTableTab);
        form = std::make_unique<TfrmTables>(module(), folder.config);
        return *form;
    }
    // The window opened as open() does, shown and active.
    TfrmTables& shownAt(int lastTable, int lastTableTab)
    {
        TfrmTables& w = open(lastTable, lastTableTab);
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    QString writeSql(const QString& name, const QString& text)
    {
        folder.writeFile(name, text.toUtf8());
        return folder.file(name);
    }
    // The names of the grid's and the navigator's datasets' sources.
    TDataSource* gridSource() const { return child<TDBGrid>(form, "DBGrid1")->DataSource(); }
    TDataSource* navigatorSource() const { return child<TDBNavigator>(form, "DBNavigator1")->DataSource(); }
    int archives() const
    {
        return int(QDir(folder.path() + "Backup").entryList({ "*.zip" }, QDir::Files).size());
    }

    OfficeFolder folder;
    MessageBoxRecorder boxes;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmTables> form;
    QList<TFileDialog> dialogs;
    QStringList answers; // files the next file dialogs choose ("" cancels)

private:
};

} // namespace datamanagertest
