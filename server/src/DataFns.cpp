/*
 * Runs the Data Manager's backup and restore commands. Each one first asks DataArchive whether it
 * may start and shows a refusal at once through ShowOutcome. Otherwise it runs the work and shows
 * the outcome; a restore also needs a Yes to its question first.
 */
#include "DataFns.h"

#include "Config.h"
#include "ShowOutcome.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

// The hourglass while a backup runs, restored on every way out.
class WaitCursor {
public:
    // The override cursor is set only when the application object is a QApplication, so a run
    // without widgets neither sets nor restores one.
    WaitCursor()
        : m_set(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_set)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set;
};

} // namespace

void BackupData(bool Silent, const TConfig& config)
{
    const Outcome ready = DataArchive::PrepareBackup(config.ServerSettingsFolder, config.AppFolder);
    if (!ready.ok) {
        ShowOutcome(ready);
        return;
    }
    // Set only after PrepareBackup has passed, so a refusal is shown without the hourglass; it
    // goes again when the function returns.
    WaitCursor wait;
    ShowOutcome(DataArchive::Backup(Silent, config.ServerSettingsFolder, config.AppFolder));
}

void RestoreData(const QString& ArchiveFile, const TConfig& config, TDatabase& officeDatabase)
{
    const Outcome ready = DataArchive::CanRestore(ArchiveFile, config.AppFolder);
    if (!ready.ok) {
        ShowOutcome(ready);
        return;
    }
    if (ui::messageBox(DataArchive::RestoreQuestion(config.ServerSettingsFolder),
            Translate(QCoreApplication::translate("DataFns", "Confirmation")), ui::Icon::Question,
            ui::btYes | ui::btNo)
        != ui::mrYes)
        return;
    ShowOutcome(DataArchive::Restore(ArchiveFile, config.ServerSettingsFolder, officeDatabase));
}
