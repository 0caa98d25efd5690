// Re-index, backup, restore and import commands of the Data Manager.
#include "Config.h"
#include "DataArchive.h"
#include "DataManagerImport.h"
#include "ShowOutcome.h"
#include "SqlWaitCursor.h"
#include "TDM.h"
#include "TfrmTables.h"
#include "VelmoraDBISAM.h"
#include "VelmoraFile.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

// The backup runs only after PrepareBackup accepts the settings and program folders; when it
// refuses, its outcome is shown and nothing is archived. Silent is passed straight to the archive
// step.
void TfrmTables::BackupData(bool Silent, const TConfig& config)
{
    const Outcome ready = DataArchive::PrepareBackup(config.ServerSettingsFolder, config.AppFolder);
    if (!ready.ok) {
        ShowOutcome(ready);
        return;
    }
    // The hourglass while the backup runs.
    SqlWaitCursor wait(Qt::WaitCursor);
    ShowOutcome(DataArchive::Backup(Silent, config.ServerSettingsFolder, config.AppFolder));
}

void TfrmTables::RestoreData(const QString& ArchiveFile, const TConfig& config, TDatabase& officeDatabase)
{
    const Outcome ready = DataArchive::CanRestore(ArchiveFile, config.AppFolder);
    if (!ready.ok) {
        ShowOutcome(ready);
        return;
    }
    // The question is asked only after CanRestore has accepted the archive. Any answer but Yes
    // leaves the data as it is.
    if (ui::messageBox(DataArchive::RestoreQuestion(config.ServerSettingsFolder),
            Translate(QCoreApplication::translate("TfrmTables", "Confirmation")), ui::Icon::Question,
            ui::btYes | ui::btNo)
        != ui::mrYes)
        return;
    ShowOutcome(DataArchive::Restore(ArchiveFile, config.ServerSettingsFolder, officeDatabase));
}

void TfrmTables::Repair1Click()
{
    TTable* table = GetCurrentTable();
    if (!table) {
        ui::showMessage(QStringLiteral("Cannot re-index this dataset."));
        return;
    }
    // The table is closed before it is made exclusive. The Reopen guard clears exclusive on every
    // exit, but reopens the table only when no exception is in flight. Engine errors are caught
    // below, so the table is reopened after them too. Any other exception leaves the table closed.
    // Because the destructor is noexcept(false), a failing Open on a normal exit reaches the
    // caller instead of ending the program.
    table->Close();
    SqlWaitCursor wait;
    // The table is opened again for shared use on every path.
    struct Reopen {
        TTable* t;
        ~Reopen() noexcept(false)
        {
            t->setExclusive(false);
            if (std::uncaught_exceptions() == 0)
                t->Open();
        }
    } reopen { table };
    db::Session& session = m_dm.DB()->Session();
    try {
        table->setExclusive(true);
        // The session's private directory points at the database's own directory while the repair
        // and the optimise run. It goes back to the temporary folder once both have finished.
        session.setPrivateDir(m_dm.DB()->Directory());
        const db::RepairResult result = table->RepairTable(true);
        table->OptimizeTable();
        session.setPrivateDir(GetTempFolder());
        QString text = Translate(QCoreApplication::translate("TfrmTables", "Re-Indexing successful."));
        // Details are added only when indexes were rebuilt or rows were lost. For example, a
        // rebuild that saved 40 rows and lost none adds "Table 'X': 40 rows saved, 0 rows lost."
        if (result.rebuilt || result.lost > 0)
            text += QLatin1Char('\n') + RepairResultText(table->TableName(), result);
        ui::showMessage(text);
    } catch (const EDBISAMEngineError& e) {
        if (e.errorCode() == db::ErrExclusiveAccess)
            ui::showMessage(Translate(QCoreApplication::translate("TfrmTables",
                "Re-index failed: To re-index this table no one else can have "
                "it open. You must also have write access to the data folder.")));
        else
            ui::showMessage(QStringLiteral("Error: \"%1\" \"%2\"").arg(e.errorCode()).arg(e.message()));
    }
}

void TfrmTables::Backup1Click()
{
    BackupData(false, m_config);
}

void TfrmTables::Restoredata1Click()
{
    // The dialog's starting folder is saved here and put back on both the normal and the throwing
    // path. PageControl1Change also runs on both paths, so the page is shown again after a
    // restore.
    const QString initialDir = OpenDialog1.InitialDir;
    OpenDialog1.DefaultExt = QStringLiteral("*.ZIP");
    OpenDialog1.Filter
        = Translate(QCoreApplication::translate("TfrmTables", "ZIP Files|*.ZIP|All Files|*.*"));
    // The settings folder is joined to "Backup/" with no separator in between.
    OpenDialog1.InitialDir = m_config.ServerSettingsFolder + QStringLiteral("Backup/");
    try {
        if (OpenDialog1.Execute())
            RestoreData(OpenDialog1.FileName, m_config, *m_dm.DB());
    } catch (...) {
        OpenDialog1.InitialDir = initialDir;
        PageControl1Change();
        throw;
    }
    OpenDialog1.InitialDir = initialDir;
    PageControl1Change();
}

void TfrmTables::ImportCSVFile1Click()
{
    SqlWaitCursor wait;
    RunImportCSVWizard(m_dm, this);
}
