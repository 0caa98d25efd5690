// Restore data from the Data Manager's menu with an archive whose entries would not fit in
// the free space of the data folder: refused, with a box, before anything is written.
#include "DataManagerFixture.h"
#include "FindChild.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <optional>

using namespace datamanagertest;

namespace {

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void put64(QByteArray& out, quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

// A small zip archive with one deflated entry that states it unpacks to `size` bytes (in
// the zip64 fields), as a zip bomb does; its data is an empty deflate stream.
QByteArray archiveStating(const QByteArray& name, quint64 size)
{
    const QByteArray data("\x03\x00", 2);
    QByteArray extra;
    put16(extra, 0x0001); // zip64 extended information
    put16(extra, 16);
    put64(extra, size);
    put64(extra, quint64(data.size()));

    QByteArray zip;
    put32(zip, 0x04034b50); // local file header
    put16(zip, 45);
    put16(zip, 0);
    put16(zip, 8); // deflated
    put16(zip, 0);
    put16(zip, 0x21);
    put32(zip, 0); // CRC of the stated content is never reached
    put32(zip, 0xFFFFFFFF);
    put32(zip, 0xFFFFFFFF);
    put16(zip, quint16(name.size()));
    put16(zip, quint16(extra.size()));
    zip += name + extra + data;

    const quint32 directory = quint32(zip.size());
    put32(zip, 0x02014b50); // central directory header
    put16(zip, 45);
    put16(zip, 45);
    put16(zip, 0);
    put16(zip, 8);
    put16(zip, 0);
    put16(zip, 0x21);
    put32(zip, 0);
    put32(zip, 0xFFFFFFFF);
    put32(zip, 0xFFFFFFFF);
    put16(zip, quint16(name.size()));
    put16(zip, quint16(extra.size()));
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0);
    put32(zip, 0);
    put32(zip, 0); // the local header's offset
    zip += name + extra;
    const quint32 directorySize = quint32(zip.size()) - directory;

    put32(zip, 0x06054b50); // end of central directory
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, directorySize);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

class RestoreFromDataManager : public DataManager {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        m_tmpEnv.emplace("TMPDIR", tmp.path().toUtf8());
        folder.addEmployee("E1");
        folder.addAudit("E1");
    }
    void TearDown() override
    {
        DataManager::TearDown();
        m_tmpEnv.reset();
    }
    QStringList entries(const QString& path) const
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir tmp;

private:
    std::optional<testsupport::ScopedEnv> m_tmpEnv;
};

} // namespace

TEST_F(RestoreFromDataManager, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten)
{
    // A petabyte, far beyond the free space of any test machine.
    const QString archive = tmp.filePath("huge.zip");
    ASSERT_TRUE(testsupport::writeFile(archive, archiveStating("Huge.DAT", quint64(1) << 50)));
    TfrmTables& w = open(0, 0);
    const QStringList dataBefore = entries(folder.path());
    const QStringList tmpBefore = entries(tmp.path());

    boxes.setAnswer(ui::mrYes);
    answers << archive;
    w.Restoredata1Click();

    ASSERT_EQ(boxes.texts().size(), 2) << boxes.texts().join('\n').toStdString();
    EXPECT_TRUE(boxes.texts()[0].startsWith("Are you sure you want to overwrite"));
    const QString refusal = boxes.texts()[1];
    EXPECT_TRUE(refusal.startsWith("The archive needs ")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(folder.path())) << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith("Nothing was restored.")) << refusal.toStdString();
    // Nothing written: no Huge.DAT, no scratch folder, here or in the temporary folder.
    EXPECT_EQ(entries(folder.path()), dataBefore);
    EXPECT_EQ(entries(tmp.path()), tmpBefore);
    EXPECT_EQ(folder.count("Audit"), 1);
    EXPECT_TRUE(dm->DB()->Connected());
}

TEST_F(RestoreFromDataManager, AFittingArchiveIsStagedInTheDataFolderNotTheTemporaryFolder)
{
    TfrmTables& w = open(0, 0);
    w.Backup1Click();
    ASSERT_EQ(archives(), 1);
    const QString archive = QDir(folder.path() + "Backup").entryInfoList({ "*.zip" })[0].absoluteFilePath();
    folder.addAudit("E1", "later");
    // A temporary folder that cannot take a scratch folder.
    const QString notAFolder = tmp.filePath("not-a-folder");
    ASSERT_TRUE(testsupport::writeFile(notAFolder, "x"));
    testsupport::ScopedEnv unusableTmp("TMPDIR", notAFolder.toUtf8());

    boxes.clear();
    boxes.setAnswer(ui::mrYes);
    answers << archive;
    w.Restoredata1Click();
    EXPECT_EQ(boxes.texts().value(1), "Data restored.") << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(folder.count("Audit"), 1);
    for (const QString& name : entries(folder.path()))
        EXPECT_FALSE(name.startsWith(".kestrova-restore")) << name.toStdString();
}
