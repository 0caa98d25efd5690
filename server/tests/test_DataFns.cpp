// Backup and restore of the office database.
#include "DataArchive.h"
#include "MessageBoxRecorder.h"
#include "OfficeFixture.h"
#include "TDM.h"
#include "TDataModule1.h"
#include "TfrmTables.h"

#include "db/EngineErrors.h"
#include "errors/Exceptions.h"
#include "zip/ZipMaster.h"

#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The leading space joins this to an engine error text, as in "Error:" plus ZE_OpenArchive plus
// NotAll.
const QString NotAll
    = QStringLiteral(" Not all tables could be restored. Make sure no one else is using the software.");

// Each test starts with employee E1, one audit row for E1, and a Kestrova.ini in the data folder.
// The boxes start with the answer Yes.
class BackupRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.addEmployee(QStringLiteral("E1"));
        folder.addAudit(QStringLiteral("E1"));
        folder.writeFile(QStringLiteral("Kestrova.ini"), "[Network]\nIPAddr=10.0.0.1\n");
    }
    // Gives the archive names in the Backup subfolder, sorted by name; the list is empty while
    // that folder does not exist.
    QStringList archives() const
    {
        return QDir(folder.path() + QStringLiteral("Backup"))
            .entryList({ QStringLiteral("*.zip") }, QDir::Files, QDir::Name);
    }
    // With no archive, value(0) is empty, so this returns only the Backup folder path.
    QString archive() const { return folder.path() + QStringLiteral("Backup/") + archives().value(0); }
    // Backs up silently and returns the archive.
    QString backup()
    {
        // Silent, so a backup that succeeds shows no box. Expecting exactly one archive assumes
        // the Backup folder held none before.
        TfrmTables::BackupData(true, folder.config);
        EXPECT_EQ(archives().size(), 1);
        return archive();
    }
    // The archive's entries, extracted into scratch.
    QStringList entries(const QString& zipFile)
    {
        // Extracts into the fixture's scratch folder and overwrites what is there. Only the files
        // at its top level are listed.
        TZipMaster zip;
        zip.ZipFileName = zipFile;
        zip.ExtrBaseDir = scratch.path();
        zip.ExtrOptions = ExtrOverWrite;
        EXPECT_EQ(zip.Extract(), 0) << zip.Message().toStdString();
        return QDir(scratch.path()).entryList(QDir::Files, QDir::Name);
    }
    void connectModule()
    {
        // Restores need this module, because RestoreData is handed its database.
        dm = std::make_unique<TDM>();
        dm->DataModuleCreate(folder.config);
        ASSERT_TRUE(dm->tblEmployees()->Active());
    }

    OfficeFolder folder;
    QTemporaryDir scratch;
    MessageBoxRecorder boxes { ui::mrYes };
    std::unique_ptr<TDM> dm;
};

} // namespace

TEST_F(BackupRestore, BackupHoldsTheTablesIndexFilesAndSettingsUnderBareNames)
{
    // Of these, only the .IDX file is expected in the archive; the .BLB file, the text file and
    // the file in the subfolder are left out.
    folder.writeFile(QStringLiteral("Old.IDX"), "index");
    folder.writeFile(QStringLiteral("Memo.BLB"), "blob");
    folder.writeFile(QStringLiteral("notes.txt"), "text");
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    folder.writeFile(QStringLiteral("sub/Deep.DAT"), "deep");
    // A table the server cannot open is still backed up, as its file.
    db::TableDef foreign = OfficeSchema::auditDef();
    // Giving the table a password other than the table password makes it one the server cannot
    // open.
    foreign.password = QStringLiteral("other");
    folder.check->createTable(QStringLiteral("Foreign"), foreign);
    connectModule(); // the tables are open while the archive is written

    // The bounds are widened by a second on each side because the archive name holds only whole
    // seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    TfrmTables::BackupData(false, folder.config);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    ASSERT_EQ(archives().size(), 1);
    const QString name = archives().first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.zip$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    // chopped(4) drops ".zip" before the stamp is parsed.
    const QDateTime stamp = QDateTime::fromString(name.chopped(4), QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
    // The lower bound drops the milliseconds: 12:00:03.750 becomes 12:00:03.000, so a name stamped
    // within that same second still passes.
    EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after) << name.toStdString();
    EXPECT_EQ(boxes.texts(), QStringList({ "Data backed up to " + archive() + "." }));
    EXPECT_EQ(entries(archive()),
        QStringList({ "Audit.DAT", "Employees.DAT", "Foreign.DAT", "Kestrova.ini", "Old.IDX" }));
    QFile foreignCopy(scratch.path() + QStringLiteral("/Foreign.DAT"));
    ASSERT_TRUE(foreignCopy.open(QIODevice::ReadOnly));
    // The foreign table is compared byte for byte with its file, as it could not be read as a
    // table.
    EXPECT_EQ(foreignCopy.readAll(), folder.readFile(QStringLiteral("Foreign.DAT")));

    // The copy is a whole table.
    db::Session copy;
    copy.setDatabaseFolder(scratch.path());
    copy.addPassword(OfficeSchema::TablePassword);
    // Verified with the table password. The module is still connected and its table still open
    // after the backup.
    EXPECT_NO_THROW(copy.verifyTable(QStringLiteral("Employees")));
    EXPECT_TRUE(dm->DB()->Connected());
    EXPECT_TRUE(dm->tblEmployees()->Active());
}

TEST_F(BackupRestore, BackupMessagesFollowSilentExceptForAnUnusableFolder)
{
    // Nothing to back up: the add fails.
    OfficeFolder empty(false);
    // A folder with no tables gives ZE_NothingToDo. It shows nothing when silent and an "Error: "
    // box otherwise.
    TfrmTables::BackupData(true, empty.config);
    EXPECT_TRUE(boxes.texts().isEmpty());
    TfrmTables::BackupData(false, empty.config);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("Error: %1 ").arg(ZE_NothingToDo)))
        << boxes.texts().first().toStdString();

    // A file where the backup folder should be: shown even when silent.
    boxes.clear();
    // A plain file named Backup keeps the folder from being made. The path in the message ends in
    // "Backup/.".
    folder.writeFile(QStringLiteral("Backup"), "in the way");
    TfrmTables::BackupData(true, folder.config);
    EXPECT_EQ(boxes.texts(), QStringList({ "Invalid data path: " + folder.path() + "Backup/." }));
}

TEST_F(BackupRestore, BackupWhileAnotherSessionWritesRestoresAWholeTable)
{
    connectModule();
    std::atomic<bool> stop { false };
    std::atomic<int> batches { 0 };
    // The writer commits batches of ten audit rows for 'W' until stop is set.
    std::thread writer([&] {
        auto session = folder.openSession();
        while (!stop) {
            session->startTransaction();
            for (int i = 0; i < 10; ++i)
                session->execute(
                    QStringLiteral("INSERT INTO Audit (EmployeeID, Note) VALUES ('W', ?)"), { i });
            session->commit();
            ++batches;
        }
    });
    // The backup waits for at least five batches, and writing goes on for five more afterwards, so
    // the backup is taken mid-write.
    while (batches < 5)
        std::this_thread::yield();
    TfrmTables::BackupData(true, folder.config);
    const int atBackup = batches;
    while (batches < atBackup + 5)
        std::this_thread::yield();
    stop = true;
    writer.join();
    ASSERT_EQ(archives().size(), 1);

    TfrmTables::RestoreData(archive(), folder.config, *dm->DB());
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Data restored."));
    const int rows = folder.count(QStringLiteral("Audit"), QStringLiteral("EmployeeID = 'W'"));
    // A count that is a multiple of ten shows every transaction is wholly in or wholly out of the
    // restored table. The bounds show the restore came from neither the start nor the end of the
    // writing.
    EXPECT_EQ(rows % 10, 0) << "a transaction was cut in half";
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, batches * 10);
    EXPECT_NO_THROW(folder.check->verifyTable(QStringLiteral("Audit")));
}

TEST_F(BackupRestore, RestorePutsBackTablesAndSettingsAndKeepsNewerTables)
{
    connectModule();
    const QString zip = backup();
    // A second client session on the same folder must stay connected through the restore.
    TDataModule1 session(folder.path());
    session.AstaDB->Open();

    // The changes after the backup are the deleted E1, a changed ini and a new table Extra.
    // Restore undoes the first two but keeps Extra.
    folder.check->execute(QStringLiteral("DELETE FROM Employees WHERE EmployeeID = 'E1'"));
    folder.writeFile(QStringLiteral("Kestrova.ini"), "[Network]\nIPAddr=changed\n");
    folder.check->createTable(QStringLiteral("Extra"), OfficeSchema::auditDef());
    folder.check->execute(QStringLiteral("INSERT INTO Extra (EmployeeID) VALUES ('X')"));
    boxes.clear();

    TfrmTables::RestoreData(zip, folder.config, *dm->DB());
    // There are two boxes: the confirmation question, then the outcome.
    ASSERT_EQ(boxes.boxes().size(), 2);
    const ui::MessageRequest& question = boxes.boxes().first();
    EXPECT_EQ(question.text,
        "Are you sure you want to overwrite your existing data in " + folder.path()
            + " with this archived data?");
    EXPECT_EQ(question.title, QStringLiteral("Confirmation"));
    EXPECT_EQ(question.icon, ui::Icon::Question);
    EXPECT_EQ(question.buttons, ui::btYes | ui::btNo);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Data restored."));

    EXPECT_EQ(folder.count(QStringLiteral("Employees"), QStringLiteral("EmployeeID = 'E1'")), 1);
    EXPECT_EQ(folder.readFile(QStringLiteral("Kestrova.ini")), QByteArray("[Network]\nIPAddr=10.0.0.1\n"));
    EXPECT_EQ(folder.count(QStringLiteral("Extra")), 1);
    // Only the office module was disconnected; its tables open again on demand.
    EXPECT_FALSE(dm->DB()->Connected());
    EXPECT_TRUE(session.AstaDB->Connected());
    session.Query->setSQL(QStringLiteral("SELECT * FROM Employees WHERE EmployeeID = 'E1'"));
    session.Query->Open();
    EXPECT_EQ(session.Query->RecordCount(), 1);
    dm->tblEmployees()->Open();
    EXPECT_TRUE(dm->DB()->Connected());
    EXPECT_TRUE(dm->tblEmployees()->Locate(QStringLiteral("EmployeeID"), QStringLiteral("E1")));
    // No scratch files are left beside the tables.
    EXPECT_EQ(QDir(folder.path()).entryList({ QStringLiteral("*.restoring") }, QDir::Files), QStringList());
}

TEST_F(BackupRestore, RestoreThatCannotRunChangesNothing)
{
    connectModule();
    const QString zip = backup();
    // whole.zip is a good archive under a known name.
    QFile::copy(zip, folder.path() + QStringLiteral("whole.zip"));
    folder.check->execute(QStringLiteral("DELETE FROM Employees WHERE EmployeeID = 'E1'"));
    folder.writeFile(QStringLiteral("Kestrova.ini"), "changed");
    folder.writeFile(QStringLiteral("notzip.zip"), "this is not a zip archive at all");
    {
        QFile whole(zip);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        // Keeping two thirds of the bytes cuts off the end of the zip, where its central directory
        // is recorded.
        folder.writeFile(QStringLiteral("truncated.zip"), bytes.left(bytes.size() * 2 / 3));
    }
    boxes.clear();

    struct Case {
        const char* what;
        QString archive;
        int answer;
        QStringList texts; // after the question
        // connected is whether the module's database is still connected after the case.
        bool connected;
    };
    // A missing archive and the answer No leave the module connected. The two broken archives
    // disconnect it and then fail to open.
    const Case cases[] = {
        { "missing archive", folder.path() + "nothing.zip", ui::mrYes, {}, true },
        { "answer No", folder.path() + "whole.zip", ui::mrNo, {}, true },
        { "not a zip", folder.path() + "notzip.zip", ui::mrYes,
            { QStringLiteral("Error:%1").arg(ZE_OpenArchive) + NotAll }, false },
        { "truncated", folder.path() + "truncated.zip", ui::mrYes,
            { QStringLiteral("Error:%1").arg(ZE_OpenArchive) + NotAll }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failing case leaves the module disconnected, so the next case opens a table to
        // reconnect first.
        if (!dm->DB()->Connected())
            dm->tblEmployees()->Open();
        boxes.clear();
        boxes.setAnswer(c.answer);
        TfrmTables::RestoreData(c.archive, folder.config, *dm->DB());
        QStringList texts = boxes.texts();
        // The question is dropped when present, so the cases compare only the boxes after it.
        if (!texts.isEmpty() && texts.first().startsWith(QStringLiteral("Are you sure")))
            texts.removeFirst();
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(dm->DB()->Connected(), c.connected);
        // In every case nothing is restored: E1 stays deleted and the ini keeps its changed text.
        EXPECT_EQ(folder.count(QStringLiteral("Employees"), QStringLiteral("EmployeeID = 'E1'")), 0);
        EXPECT_EQ(folder.readFile(QStringLiteral("Kestrova.ini")), QByteArray("changed"));
    }
}

TEST_F(BackupRestore, TableHeldByAnotherSessionKeepsItsContent)
{
    connectModule();
    const QString zip = backup();
    folder.check->execute(QStringLiteral("DELETE FROM Employees WHERE EmployeeID = 'E1'"));
    auto other = folder.openSession();
    // Another session holding Employees open keeps the restore from getting exclusive access to
    // it. The table keeps its content and still verifies.
    other->openTable(QStringLiteral("Employees"));
    boxes.clear();

    TfrmTables::RestoreData(zip, folder.config, *dm->DB());
    ASSERT_EQ(boxes.texts().size(), 2);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Error:%1").arg(db::ErrExclusiveAccess) + NotAll);
    EXPECT_EQ(folder.count(QStringLiteral("Employees"), QStringLiteral("EmployeeID = 'E1'")), 0);
    EXPECT_NO_THROW(folder.check->verifyTable(QStringLiteral("Employees")));
}

TEST_F(BackupRestore, BackupWorkReturnsWhatToTellAndShowsNothing)
{
    const QString data = folder.path();
    const QString app = folder.config.AppFolder;
    // The archive names of the next seconds taken by folders: the archive cannot be written.
    const auto blockArchives = [&] {
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 5; ++s)
            QDir().mkpath(data + "Backup/" + BackupArchiveName(now.addSecs(s)));
    };
    // Both a Backup folder and a file of that name are removed, since one case leaves a file.
    const auto clearBackups = [&] {
        QDir(data + "Backup").removeRecursively();
        QFile::remove(data + "Backup");
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool silent;
        bool ok;
        QString textStart; // empty: no text
    };
    // Silent suppresses the success text and the error text, but not the text for an unusable
    // folder.
    const Case cases[] = {
        { "made, silent", [] {}, true, true, {} },
        { "made", [] {}, false, true, "Data backed up to " + data + "Backup/" },
        { "unwritable archive, silent", blockArchives, true, false, {} },
        { "unwritable archive", blockArchives, false, false, "Error: " },
        { "file in the backup folder's place, silent", [&] { folder.writeFile("Backup", "in the way"); },
            true, false, "Invalid data path: " + data + "Backup/." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearBackups();
        c.arrange();
        const Outcome outcome = DataArchive::Backup(c.silent, data, app);
        EXPECT_EQ(outcome.ok, c.ok);
        // An empty title means the text is shown as a plain message.
        EXPECT_TRUE(outcome.title.isEmpty()); // plain messages
        if (c.textStart.isEmpty())
            EXPECT_EQ(outcome.text, QString());
        else
            EXPECT_TRUE(outcome.text.startsWith(c.textStart)) << outcome.text.toStdString();
        // One archive exists on success and none otherwise, as each case starts from a cleared
        // Backup folder.
        EXPECT_EQ(archives().size(), c.ok ? 1 : 0);
    }
    clearBackups();
    // The work itself shows no box in any case; showing is left to the caller.
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(BackupRestore, RestoreWorkReturnsWhatToTellAndShowsNothing)
{
    connectModule();
    const QString zip = backup();
    folder.writeFile(QStringLiteral("notzip.zip"), "this is not a zip archive at all");
    folder.check->execute(QStringLiteral("DELETE FROM Employees WHERE EmployeeID = 'E1'"));

    // A missing archive is refused with no text.
    const Outcome missing = DataArchive::CanRestore(folder.path() + "nothing.zip", folder.config.AppFolder);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.text.isEmpty());
    EXPECT_TRUE(DataArchive::CanRestore(zip, folder.config.AppFolder).ok);
    EXPECT_EQ(DataArchive::RestoreQuestion(folder.path()),
        "Are you sure you want to overwrite your existing data in " + folder.path()
            + " with this archived data?");

    // Restore asks no question. A bad archive returns the same text RestoreData shows and leaves
    // E1 deleted.
    const Outcome bad = DataArchive::Restore(folder.path() + "notzip.zip", folder.path(), *dm->DB());
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.text, QStringLiteral("Error:%1").arg(ZE_OpenArchive) + NotAll);
    EXPECT_EQ(folder.count(QStringLiteral("Employees"), QStringLiteral("EmployeeID = 'E1'")), 0);

    const Outcome good = DataArchive::Restore(zip, folder.path(), *dm->DB());
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.text, QStringLiteral("Data restored."));
    EXPECT_TRUE(good.title.isEmpty());
    EXPECT_EQ(folder.count(QStringLiteral("Employees"), QStringLiteral("EmployeeID = 'E1'")), 1);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}
