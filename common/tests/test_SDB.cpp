#include "MessageBoxRecorder.h"
#include "SDB.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class SDBTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("secure.dat"));
    MessageBoxRecorder boxes;

    void put(const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeFile(path, bytes)); }
    QByteArray get() const { return testsupport::readFile(path); }
    QString accessMessage() const { return "An Error Occurred: could not access " + path; }
    QString writeMessage() const { return "An Error Occurred: could not write to file: " + path; }
};

TEST_F(SDBTest, MissingFileIsCreatedEvenReadOnlyAndTheFirstWriteGoesToOffsetZero)
{
    char buffer[6] = { 'x', 'x', 'x', 'x', 'x', 'x' };
    TSDB db;
    db.Open(buffer, path, true, 6);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(db.Eof, -1);
    EXPECT_EQ(db.RecordCount, 0);
    EXPECT_EQ(QByteArray(buffer, 6), "xxxxxx"); // nothing read
    const char record[6] = { 'a', 'b', 'c', 'd', 'e', 'f' };
    db.WriteCurrent(record);
    db.Close();
    EXPECT_EQ(db.Stream, nullptr);
    EXPECT_EQ(get(), "abcdef");
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SDBTest, ReadsTheFirstRecordAndCountsWholeRecords)
{
    struct Case {
        QByteArray content;
        qint32 recordCount;
        qint16 eof;
        QByteArray buffer;
    } cases[] = {
        { "0123456789abc", 2, 0, "012345" }, // 13 bytes: the remainder does not count
        { "012", 0, -1, "012..." }, // short: only the front is filled
        { "", 0, -1, "......" },
    };
    for (const Case& c : cases) {
        put(c.content);
        char buffer[6];
        memset(buffer, '.', sizeof buffer);
        TSDB db;
        db.Open(buffer, path, false, 6);
        EXPECT_EQ(db.RecordCount, c.recordCount) << c.content.constData();
        EXPECT_EQ(db.Eof, c.eof) << c.content.constData();
        EXPECT_EQ(QByteArray(buffer, 6), c.buffer) << c.content.constData();
        db.Close();
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SDBTest, WriteCurrentOverwritesTheRecordReadInPlace)
{
    put("0123456789abc");
    char buffer[6];
    TSDB db;
    db.Open(buffer, path, false, 6);
    memcpy(buffer, "ABCDEF", 6);
    db.WriteCurrent(buffer);
    EXPECT_EQ(get(), "ABCDEF6789abc"); // reaches the file at once
    memcpy(buffer, "UVWXYZ", 6);
    db.WriteCurrent(buffer); // again over the same record
    db.Close();
    EXPECT_EQ(get(), "UVWXYZ6789abc");
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// Windows share modes stand in as an advisory lock: a read-write opener holds it, a
// second read-write opener fails, read-only openers are never kept out.
TEST_F(SDBTest, ReadWriteOpenFailsWhileAnotherOpenerWritesReadOnlyNeverBlocks)
{
    put("0123456789ab");
    char a[6], b[6], c[6];
    memset(b, '.', 6);
    TSDB writer, second, reader;
    writer.Open(a, path, false, 6);
    ASSERT_NE(writer.Stream, nullptr);

    second.Open(b, path, false, 6);
    EXPECT_EQ(boxes.texts(), QStringList({ accessMessage() }));
    EXPECT_EQ(boxes.boxes().value(0).buttons, ui::btOK);
    EXPECT_EQ(second.Stream, nullptr);
    EXPECT_EQ(second.Eof, -1);
    EXPECT_EQ(QByteArray(b, 6), "......");

    boxes.clear();
    reader.Open(c, path, true, 6);
    EXPECT_EQ(reader.Eof, 0);
    EXPECT_EQ(QByteArray(c, 6), "012345");
    EXPECT_TRUE(boxes.boxes().isEmpty());

    // The read-only opener does not keep a new writer out once the first one closed.
    writer.Close();
    second.Open(b, path, false, 6);
    EXPECT_EQ(second.Eof, 0);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SDBTest, FileThatCannotBeOpenedShowsTheAccessMessage)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("secure.dat")); // a folder where the file should be
    char buffer[6];
    TSDB db;
    db.Open(buffer, path, true, 6);
    EXPECT_EQ(boxes.texts(), QStringList({ accessMessage() }));
    EXPECT_EQ(db.Eof, -1);
    EXPECT_EQ(db.Stream, nullptr);

    if (geteuid() != 0) {
        QDir(dir.path()).rmdir("secure.dat");
        put("0123456789ab");
        QFile::setPermissions(path, QFile::ReadOwner);
        boxes.clear();
        db.Open(buffer, path, false, 6);
        EXPECT_EQ(boxes.texts(), QStringList({ accessMessage() }));
    }
}

TEST_F(SDBTest, WriteWithoutAWritableStreamShowsTheWriteMessage)
{
    char buffer[6] = {};
    TSDB closed;
    closed.FileName = path;
    closed.WriteCurrent(buffer);
    EXPECT_EQ(boxes.texts(), QStringList({ writeMessage() }));

    put("0123456789ab");
    boxes.clear();
    TSDB readOnly;
    readOnly.Open(buffer, path, true, 6);
    readOnly.WriteCurrent(buffer);
    EXPECT_EQ(boxes.texts(), QStringList({ writeMessage() }));
    EXPECT_EQ(get(), "0123456789ab");
}

} // namespace
