/*
 * Tests TSDB, a file of fixed-size records read and written through the caller's buffer. Open
 * fills the buffer with the first record and sets RecordCount and Eof. WriteCurrent writes the
 * buffer back over the record last read, and Close drops the stream. Failures come back as Outcome
 * values carrying plain messages that name the file; no box is shown. A read-write open refuses a
 * second read-write opener until the first closes, while read-only opens always succeed.
 */
#include "MessageBoxRecorder.h"
#include "SDB.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Each test gets its own temporary folder and record path. The recorder checks that TSDB itself
// never shows a box.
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

// Opening a missing file read-only still creates it empty. Eof is -1 because no record was read,
// and the buffer stays untouched. The first WriteCurrent then lands at offset 0.
TEST_F(SDBTest, MissingFileIsCreatedEvenReadOnlyAndTheFirstWriteGoesToOffsetZero)
{
    char buffer[6] = { 'x', 'x', 'x', 'x', 'x', 'x' };
    TSDB db;
    EXPECT_TRUE(db.Open(buffer, path, true, 6).ok);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(db.Eof, -1);
    EXPECT_EQ(db.RecordCount, 0);
    EXPECT_EQ(QByteArray(buffer, 6), "xxxxxx"); // nothing read
    const char record[6] = { 'a', 'b', 'c', 'd', 'e', 'f' };
    EXPECT_TRUE(db.WriteCurrent(record).ok);
    db.Close();
    EXPECT_EQ(db.Stream, nullptr);
    EXPECT_EQ(get(), "abcdef");
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SDBTest, ReadsTheFirstRecordAndCountsWholeRecords)
{
    // Each case gives the file bytes, the whole-record count for 6-byte records, Eof (0 once a
    // record is read, -1 otherwise) and the buffer after Open. For example, 13 bytes make 2
    // records with 1 byte over.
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
        // Prefilling with '.' shows which bytes Open wrote; for "012" only the first three change.
        memset(buffer, '.', sizeof buffer);
        TSDB db;
        EXPECT_TRUE(db.Open(buffer, path, false, 6).ok) << c.content.constData();
        EXPECT_EQ(db.RecordCount, c.recordCount) << c.content.constData();
        EXPECT_EQ(db.Eof, c.eof) << c.content.constData();
        EXPECT_EQ(QByteArray(buffer, 6), c.buffer) << c.content.constData();
        db.Close();
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SDBTest, WriteCurrentOverwritesTheRecordReadInPlace)
{
    // With 6-byte records the first record is bytes 0 to 5, "012345"; the rest of the 13 bytes
    // must stay as they are.
    put("0123456789abc");
    char buffer[6];
    TSDB db;
    ASSERT_TRUE(db.Open(buffer, path, false, 6).ok);
    memcpy(buffer, "ABCDEF", 6);
    EXPECT_TRUE(db.WriteCurrent(buffer).ok);
    EXPECT_EQ(get(), "ABCDEF6789abc"); // reaches the file at once
    memcpy(buffer, "UVWXYZ", 6);
    // The second write lands at offset 0 again, so WriteCurrent does not move on past the record
    // it rewrites.
    EXPECT_TRUE(db.WriteCurrent(buffer).ok); // again over the same record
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
    ASSERT_TRUE(writer.Open(a, path, false, 6).ok);
    ASSERT_NE(writer.Stream, nullptr);

    // The refused open returns the access message with an empty title, keeps no stream, leaves Eof
    // at -1 and does not touch the buffer.
    const Outcome refused = second.Open(b, path, false, 6);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, accessMessage());
    EXPECT_TRUE(refused.title.isEmpty()); // a plain message
    EXPECT_EQ(second.Stream, nullptr);
    EXPECT_EQ(second.Eof, -1);
    EXPECT_EQ(QByteArray(b, 6), "......");

    // A read-only open succeeds while the writer still holds the file, and it reads the first
    // record.
    EXPECT_TRUE(reader.Open(c, path, true, 6).ok);
    EXPECT_EQ(reader.Eof, 0);
    EXPECT_EQ(QByteArray(c, 6), "012345");

    // The read-only opener does not keep a new writer out once the first one closed.
    writer.Close();
    EXPECT_TRUE(second.Open(b, path, false, 6).ok);
    EXPECT_EQ(second.Eof, 0);
    EXPECT_TRUE(boxes.boxes().isEmpty()); // the record file shows nothing itself
}

TEST_F(SDBTest, FileThatCannotBeOpenedGivesTheAccessMessage)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("secure.dat")); // a folder where the file should be
    char buffer[6];
    TSDB db;
    // Opening a directory as the record file fails with the same access message, leaving Eof at -1
    // and no stream.
    EXPECT_EQ(db.Open(buffer, path, true, 6).text, accessMessage());
    EXPECT_EQ(db.Eof, -1);
    EXPECT_EQ(db.Stream, nullptr);

    // The root user passes file permission checks, so the read-only-file case runs only for other
    // users.
    if (geteuid() != 0) {
        QDir(dir.path()).rmdir("secure.dat");
        put("0123456789ab");
        // The file is made readable by its owner only, so a read-write open is refused with the
        // access message.
        QFile::setPermissions(path, QFile::ReadOwner);
        EXPECT_EQ(db.Open(buffer, path, false, 6).text, accessMessage());
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// With no stream, or with a stream opened read-only, WriteCurrent returns the write message and
// leaves the file's bytes as they were.
TEST_F(SDBTest, WriteWithoutAWritableStreamGivesTheWriteMessage)
{
    char buffer[6] = {};
    TSDB closed;
    // FileName is set by hand because the write message names it even when Open was never called.
    closed.FileName = path;
    const Outcome notOpen = closed.WriteCurrent(buffer);
    EXPECT_FALSE(notOpen.ok);
    EXPECT_EQ(notOpen.text, writeMessage());

    put("0123456789ab");
    TSDB readOnly;
    ASSERT_TRUE(readOnly.Open(buffer, path, true, 6).ok);
    EXPECT_EQ(readOnly.WriteCurrent(buffer).text, writeMessage());
    EXPECT_EQ(get(), "0123456789ab");
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

} // namespace
