// The zip layer: archives from wildcard specs with bare names that standard unzip tools
// accept, and safe extraction that never leaves a half-written or partly restored folder.
#include "TestSupport.h"
#include "zip/ZipMaster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Entry names of an archive, read through libzip rather than TZipMaster, so the tests check the
// archive on its own terms.
QStringList archiveNames(const QString& archive)
{
    QStringList names;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    // A sentinel list instead of an empty one, so a comparison against expected names fails with a
    // readable value.
    if (!za)
        return { "<not a zip>" };
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    // The archive was opened read-only, so it is closed without writing anything back.
    zip_discard(za);
    // Sorted, so the comparisons do not depend on the order the entries were stored in.
    names.sort();
    return names;
}

// Builds an archive with the given entry names and contents, bypassing our own checks.
void makeRawArchive(const QString& archive, const QList<QPair<QByteArray, QByteArray>>& entries)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : entries) {
        // One byte more than the data, so an empty entry still gets a real allocation to hand
        // over.
        auto* copy = static_cast<char*>(malloc(size_t(data.size()) + 1));
        memcpy(copy, data.constData(), size_t(data.size()));
        // With the last argument 1, libzip takes the buffer and frees it once the source is done
        // with it.
        zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
        ASSERT_GE(zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is only written to disk here; before this call the file does not exist.
    ASSERT_EQ(zip_close(za), 0);
}

class ZipMasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test works in its own temporary folder, removed with the fixture.
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data/";
        backup = tmp.path() + "/backup/";
        // The subfolder holds a matching name (Nested.DAT) that must never be taken, since specs
        // only cover files directly in the folder.
        QDir().mkpath(data + "sub");
        QDir().mkpath(backup);
        // A 100000 byte file so that at least one entry is large enough to be really compressed.
        ASSERT_TRUE(writeFile(data + "Employees.DAT", QByteArray(100000, 'e')));
        ASSERT_TRUE(writeFile(data + "Employees.IDX", "employees index"));
        ASSERT_TRUE(writeFile(data + "Audit.DAT", "audit rows"));
        ASSERT_TRUE(writeFile(data + "Audit.IDX", "audit index"));
        // Audit.BLB and Employees.DAT-journal match none of the specs: "*.DAT" must match the
        // whole name, not a prefix.
        ASSERT_TRUE(writeFile(data + "Audit.BLB", "blobs stay out"));
        ASSERT_TRUE(writeFile(data + "Employees.DAT-journal", "journal stays out"));
        ASSERT_TRUE(writeFile(data + "sub/Nested.DAT", "subfolders stay out"));
        ASSERT_TRUE(writeFile(data + "Kestrova.ini", "[Server]\nPort=9000\n"));
    }

    int backupTo(const QString& archive)
    {
        TZipMaster zip;
        zip.ZipFileName = archive;
        // These specs match five files: Audit.DAT, Employees.DAT, Audit.IDX, Employees.IDX and
        // Kestrova.ini.
        zip.FSpecArgs = QStringList { data + "*.DAT", data + "*.IDX", data + "Kestrova.ini" };
        return zip.Add();
    }

    QStringList folderFiles(const QString& dir)
    {
        // Hidden files are listed too, so a temporary file left behind would show even if its name
        // started with a dot.
        return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir tmp;
    QString data;
    QString backup;
};

} // namespace

TEST_F(ZipMasterTest, BackupTakesMatchingFilesWithBareNamesAndPassesUnzipTest)
{
    const QString archive = backup + "2026-12-12_14-00-00.zip";
    TZipMaster zip;
    zip.ZipFileName = archive;
    zip.FSpecArgs = QStringList { data + "*.DAT", data + "*.IDX", data + "Kestrova.ini" };
    ASSERT_EQ(zip.Add(), 0) << zip.Message().toStdString();
    EXPECT_EQ(zip.ErrCode(), 0);
    // Five files: the two .DAT, the two .IDX and the ini file; the subfolder, the .BLB and the
    // journal file add nothing.
    EXPECT_EQ(zip.SuccessCnt(), 5);
    EXPECT_EQ(archiveNames(archive),
        QStringList({ "Audit.DAT", "Audit.IDX", "Employees.DAT", "Employees.IDX", "Kestrova.ini" }));

    QProcess unzip;
    // The standard unzip tool tests every entry; it must be on the PATH for this test to pass.
    unzip.start("unzip", { "-t", archive });
    // Waits at most 30000 ms for the tool.
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    EXPECT_TRUE(unzip.readAllStandardOutput().contains("No errors detected"));
}

TEST_F(ZipMasterTest, SecondBackupIntoSameArchiveReplacesEntries)
{
    const QString archive = backup + "same.zip";
    ASSERT_EQ(backupTo(archive), 0);
    // Changed between the two backups, so the second Add must replace the entry.
    ASSERT_TRUE(writeFile(data + "Audit.DAT", "newer audit rows"));
    ASSERT_EQ(backupTo(archive), 0);
    // Still five entries: the replaced entry was not stored a second time.
    EXPECT_EQ(archiveNames(archive).size(), 5);

    const QString restoreDir = tmp.path() + "/restore";
    TZipMaster unzip;
    unzip.ZipFileName = archive;
    unzip.ExtrBaseDir = restoreDir;
    unzip.ExtrOptions = ExtrOverWrite;
    ASSERT_EQ(unzip.Extract(), 0);
    EXPECT_EQ(readFile(restoreDir + "/Audit.DAT"), "newer audit rows");
}

TEST_F(ZipMasterTest, AddFailuresReportCodeAndMessage)
{
    TZipMaster nothing;
    nothing.ZipFileName = backup + "empty.zip";
    // No file ends in .XYZ, so there is nothing to add and no archive may be created.
    nothing.FSpecArgs = QStringList { data + "*.XYZ" };
    EXPECT_EQ(nothing.Add(), ZE_NothingToDo);
    EXPECT_FALSE(nothing.Message().isEmpty());
    EXPECT_FALSE(QFile::exists(backup + "empty.zip"));

    // An existing file that is not a zip is not overwritten.
    ASSERT_TRUE(writeFile(backup + "notazip.zip", "plain text"));
    // The existing file cannot be opened as a zip, so Add refuses it rather than replacing it.
    EXPECT_EQ(backupTo(backup + "notazip.zip"), ZE_OpenArchive);
    EXPECT_EQ(readFile(backup + "notazip.zip"), "plain text");

    // The folder does not exist, so the archive cannot be written; this is a write error, not an
    // open error.
    EXPECT_EQ(backupTo(tmp.path() + "/no/such/folder/x.zip"), ZE_WriteArchive);
}

TEST_F(ZipMasterTest, RestoreOverwritesArchivedFilesAndLeavesOthers)
{
    const QString archive = backup + "b.zip";
    ASSERT_EQ(backupTo(archive), 0);
    // These changes happen after the backup; the restore must bring back the archived contents.
    ASSERT_TRUE(writeFile(data + "Employees.DAT", "changed after backup"));
    ASSERT_TRUE(writeFile(data + "Kestrova.ini", "changed"));
    // Not in the archive, so the restore must leave it as it is.
    ASSERT_TRUE(writeFile(data + "NewTable.DAT", "created after backup"));

    TZipMaster zip;
    zip.ZipFileName = archive;
    zip.ExtrBaseDir = data;
    zip.ExtrOptions = ExtrOverWrite;
    ASSERT_EQ(zip.Extract(), 0) << zip.Message().toStdString();
    EXPECT_EQ(zip.SuccessCnt(), 5);
    EXPECT_EQ(readFile(data + "Employees.DAT"), QByteArray(100000, 'e'));
    EXPECT_EQ(readFile(data + "Kestrova.ini"), "[Server]\nPort=9000\n");
    EXPECT_EQ(readFile(data + "NewTable.DAT"), "created after backup");
    // A temporary file that was not renamed into place would carry ".part" in its name.
    EXPECT_FALSE(folderFiles(data).join(",").contains(".part"));
}

TEST_F(ZipMasterTest, WithoutOverwriteExistingFilesAreKept)
{
    const QString archive = backup + "b.zip";
    ASSERT_EQ(backupTo(archive), 0);
    // Audit.DAT exists and is kept; Audit.IDX is missing and is the only file written, which gives
    // SuccessCnt 1.
    ASSERT_TRUE(writeFile(data + "Audit.DAT", "kept"));
    QFile::remove(data + "Audit.IDX");
    TZipMaster zip;
    zip.ZipFileName = archive;
    zip.ExtrBaseDir = data;
    ASSERT_EQ(zip.Extract(), 0);
    EXPECT_EQ(zip.SuccessCnt(), 1);
    EXPECT_EQ(readFile(data + "Audit.DAT"), "kept");
    EXPECT_EQ(readFile(data + "Audit.IDX"), "audit index");
}

// Each damaged or unsafe archive is refused with an error, and the target folder is
// exactly as it was: no file replaced, no temporary file left behind.
TEST_F(ZipMasterTest, BadArchivesChangeNothing)
{
    const QString good = backup + "good.zip";
    ASSERT_EQ(backupTo(good), 0);
    // The bytes of a good archive, from which the truncated and damaged cases are cut.
    const QByteArray goodBytes = readFile(good);

    struct Case {
        const char* name;
        int expected;
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases = {
        { "not a zip", ZE_OpenArchive,
            [](const QString& p) { ASSERT_TRUE(writeFile(p, QByteArray(5000, 'x'))); } },
        { "empty file", ZE_OpenArchive, [](const QString& p) { ASSERT_TRUE(writeFile(p, {})); } },
        { "missing", ZE_OpenArchive, [](const QString&) {} },
        { "truncated", ZE_OpenArchive,
            [&](const QString& p) { ASSERT_TRUE(writeFile(p, goodBytes.left(goodBytes.size() / 2))); } },
        { "truncated central directory", ZE_OpenArchive,
            [&](const QString& p) { ASSERT_TRUE(writeFile(p, goodBytes.left(goodBytes.size() - 30))); } },
        { "damaged data", ZE_ReadEntry,
            [&](const QString& p) {
                // Flip bytes inside the stored data of the last entry (CRC mismatch).
                QByteArray bytes = goodBytes;
                // Searching backwards from the first "PK\x01\x02" finds the name where the entry's
                // data follows it; 12 is the length of "Kestrova.ini", so the four flipped bytes
                // come right after the name.
                const qsizetype at = bytes.lastIndexOf("Kestrova.ini", bytes.indexOf("PK\x01\x02"));
                ASSERT_GT(at, 0);
                for (int i = 0; i < 4; ++i)
                    bytes[at + 12 + i] = char(bytes[at + 12 + i] ^ 0x55);
                ASSERT_TRUE(writeFile(p, bytes));
            } },
        { "parent folder", ZE_BadEntryName,
            [](const QString& p) {
                // The first entry is valid; the whole archive must still be refused, so Audit.DAT
                // keeps "audit rows".
                makeRawArchive(p, { { "Audit.DAT", "evil" }, { "../escape.txt", "evil" } });
            } },
        { "out through a folder", ZE_BadEntryName,
            [](const QString& p) {
                // The bare name would be escape.txt, but the path climbs out of the folder, so the
                // name is refused and not merely stripped.
                makeRawArchive(p, { { "Audit.DAT", "evil" }, { "sub/../../escape.txt", "evil" } });
            } },
        { "drive letter", ZE_BadEntryName,
            [](const QString& p) {
                // A drive letter with a backslash.
                makeRawArchive(p, { { "Audit.DAT", "evil" }, { "C:\\evil", "evil" } });
            } },
        { "absolute with backslashes", ZE_BadEntryName,
            [](const QString& p) {
                // A leading backslash makes the name absolute.
                makeRawArchive(p, { { "Audit.DAT", "evil" }, { "\\server\\evil", "evil" } });
            } },
        { "absolute", ZE_BadEntryName,
            [](const QString& p) {
                // The only entry is an absolute path.
                makeRawArchive(p, { { "/tmp/evil", "evil" } });
            } },
        { "backslash", ZE_BadEntryName,
            [](const QString& p) {
                // A backslash separates folders too, so ".." before it still climbs out.
                makeRawArchive(p, { { "..\\evil", "evil" } });
            } },
        { "dot dot", ZE_BadEntryName,
            [](const QString& p) {
                // A name that is just "..".
                makeRawArchive(p, { { "..", "evil" } });
            } },
    };

    // A snapshot of the target folder before any case, compared after each one.
    const QStringList before = folderFiles(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = tmp.path() + "/case.zip";
        // Removes the previous case's archive, so the "missing" case really finds no file.
        QFile::remove(archive);
        c.make(archive);
        TZipMaster zip;
        zip.ZipFileName = archive;
        zip.ExtrBaseDir = data;
        zip.ExtrOptions = ExtrOverWrite;
        EXPECT_EQ(zip.Extract(), c.expected) << zip.Message().toStdString();
        EXPECT_EQ(zip.ErrCode(), c.expected);
        EXPECT_FALSE(zip.Message().isEmpty());
        // No file was extracted: a refused archive counts nothing.
        EXPECT_EQ(zip.SuccessCnt(), 0);
        EXPECT_EQ(folderFiles(data), before);
        EXPECT_EQ(readFile(data + "Audit.DAT"), "audit rows");
        // "../escape.txt" relative to the data folder would land in the temporary folder itself.
        EXPECT_FALSE(QFile::exists(tmp.path() + "/escape.txt"));
    }
}

// Entries stored with folder names are extracted by their bare names into the extract
// folder; folder entries themselves are skipped; nothing is created below the folder.
TEST_F(ZipMasterTest, EntriesWithFolderNamesAreExtractedByTheirBareNames)
{
    const QString archive = backup + "folders.zip";
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    // Two folder entries, which extraction must skip and never create.
    ASSERT_GE(zip_dir_add(za, "office", ZIP_FL_ENC_UTF_8), 0);
    ASSERT_GE(zip_dir_add(za, "office/data", ZIP_FL_ENC_UTF_8), 0);
    const QList<QPair<QByteArray, QByteArray>> files = {
        { "office/data/Audit.DAT", "restored audit" },
        { "office\\Audit.IDX", "restored index" },
        { "./Kestrova.ini", "[Server]\nPort=9100\n" },
        { "Employees.IDX", "restored employees index" },
        { "office/..data/New.DAT", "a folder whose name starts with dots" },
    };
    for (const auto& [name, bytes] : files) {
        // With the last argument 0 the buffer stays with the QByteArray; libzip reads it at
        // zip_close, so the list must live until then.
        zip_source_t* src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(za), 0);

    TZipMaster zip;
    zip.ZipFileName = archive;
    zip.ExtrBaseDir = data;
    zip.ExtrOptions = ExtrOverWrite;
    ASSERT_EQ(zip.Extract(), ZE_OK) << zip.Message().toStdString();
    // Five file entries; the two folder entries are not counted.
    EXPECT_EQ(zip.SuccessCnt(), 5);
    EXPECT_EQ(readFile(data + "Audit.DAT"), "restored audit");
    EXPECT_EQ(readFile(data + "Audit.IDX"), "restored index");
    EXPECT_EQ(readFile(data + "Kestrova.ini"), "[Server]\nPort=9100\n");
    EXPECT_EQ(readFile(data + "Employees.IDX"), "restored employees index");
    // "..data" is a folder name that merely starts with dots, not "..", so the entry is accepted.
    EXPECT_EQ(readFile(data + "New.DAT"), "a folder whose name starts with dots");
    EXPECT_EQ(readFile(data + "Employees.DAT"), QByteArray(100000, 'e')); // not in the archive
    // Only the existing "sub" folder: no folder from the entry names was created.
    EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { "sub" });
    EXPECT_EQ(folderFiles(data),
        QStringList({ "Audit.BLB", "Audit.DAT", "Audit.IDX", "Employees.DAT", "Employees.DAT-journal",
            "Employees.IDX", "Kestrova.ini", "New.DAT" }));
}

TEST_F(ZipMasterTest, UnpackedSizeAddsTheSizesTheEntriesState)
{
    const QString archive = tmp.path() + "/sizes.zip";
    makeRawArchive(
        archive, { { "a.DAT", QByteArray(70000, 'a') }, { "dir/", QByteArray() }, { "b.IDX", "12345" } });
    TZipMaster zip;
    zip.ZipFileName = archive;
    // Starts at 1 to show that the call sets the value rather than adding to it.
    quint64 bytes = 1;
    EXPECT_EQ(zip.UnpackedSize(bytes), ZE_OK);
    EXPECT_EQ(bytes, quint64(70005));

    ASSERT_TRUE(writeFile(tmp.path() + "/not.zip", "no zip at all"));
    zip.ZipFileName = tmp.path() + "/not.zip";
    EXPECT_EQ(zip.UnpackedSize(bytes), ZE_OpenArchive);
    EXPECT_EQ(zip.ErrCode(), ZE_OpenArchive);
    // On failure the count is set to 0, not left at the earlier 70005.
    EXPECT_EQ(bytes, quint64(0));
}
