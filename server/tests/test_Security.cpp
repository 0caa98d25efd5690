// The security file "derizo.sec": created when missing, recreated when its version is not
// "1.00", its flag loaded.
#include "MessageBoxRecorder.h"
#include "Security.h"
#include "ShowOutcome.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray Fresh = QByteArray::fromHex("04312e303000");

class SecurityFile : public ::testing::Test {
protected:
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    QString file() const { return SecurityFileName(folder()); }
    void write(const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeFile(file(), bytes)); }
    QByteArray read() const { return testsupport::readFile(file()); }
    // What start-up does.
    quint8 startUp()
    {
        TSecure secure;
        secure.Flag = 99;
        ShowOutcome(CheckSecurityFile(folder()));
        ShowOutcome(LoadSecurity(secure, folder()));
        return secure.Flag;
    }

    QTemporaryDir dir;
    MessageBoxRecorder boxes;
};

} // namespace

TEST_F(SecurityFile, MissingFileIsCreatedWithFlagZero)
{
    EXPECT_EQ(startUp(), 0);
    EXPECT_EQ(read(), Fresh);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SecurityFile, CurrentVersionIsKeptWithItsFlagAndTrailingBytes)
{
    struct Case {
        QByteArray bytes;
        quint8 flag;
    };
    const Case cases[] = {
        { QByteArray::fromHex("04312e303007"), 7 }, { QByteArray::fromHex("04312e3030ff"), 255 },
        { QByteArray::fromHex("04312e303003aabbccdd"), 3 }, // 10 bytes: the rest is left alone
    };
    for (const Case& c : cases) {
        write(c.bytes);
        EXPECT_EQ(startUp(), c.flag) << c.bytes.toHex().constData();
        EXPECT_EQ(read(), c.bytes);
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SecurityFile, OtherVersionsAndShortFilesAreRecreated)
{
    const QByteArray cases[] = {
        QByteArray::fromHex("04312e303107"), // "1.01"
        QByteArray::fromHex("03312e303007"), // a length byte of 3
        QByteArray(), // empty
        QByteArray::fromHex("04312e30"), // four bytes
        QByteArray("garbage that is long"),
    };
    for (const QByteArray& bytes : cases) {
        // A valid file read just before must not make a short one look valid.
        write(QByteArray::fromHex("04312e303007"));
        startUp();
        write(bytes);
        EXPECT_EQ(startUp(), 0) << bytes.toHex().constData();
        EXPECT_EQ(read(), Fresh) << bytes.toHex().constData();
    }
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(SecurityFile, FiveBytesOfTheCurrentVersionAreValid)
{
    write(QByteArray::fromHex("04312e3030"));
    EXPECT_EQ(startUp(), 0);
    EXPECT_EQ(read(), QByteArray::fromHex("04312e3030"));
}

TEST_F(SecurityFile, FileThatCannotBeReplacedShowsTheRecordFileMessages)
{
    // A folder in the file's place can be neither read, deleted nor written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("derizo.sec")));
    // Checking reads it, then tries to write a fresh one; loading reads it again.
    const QString access = QStringLiteral("An Error Occurred: could not access ") + file();
    const QString write = QStringLiteral("An Error Occurred: could not write to file: ") + file();
    EXPECT_EQ(startUp(), 0);
    EXPECT_EQ(boxes.texts(), QStringList({ access, access, write, access }));
}

TEST_F(SecurityFile, RoutinesReportWhetherTheFileWasUsable)
{
    // The routines show nothing: a failed record file is a failed outcome that carries the
    // record file's messages.
    struct Case {
        const char* what;
        bool folderInTheWay;
        QByteArray bytes; // written first unless empty
        bool ok;
    };
    const Case cases[] = {
        { "missing file", false, {}, true },
        { "current version", false, QByteArray::fromHex("04312e303007"), true },
        { "other version", false, QByteArray::fromHex("04312e303107"), true },
        { "folder in the file's place", true, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file());
        QDir(file()).removeRecursively();
        if (c.folderInTheWay)
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("derizo.sec")));
        else if (!c.bytes.isEmpty())
            write(c.bytes);
        boxes.clear();
        TSecure secure;
        const Outcomes checked = CheckSecurityFile(folder());
        const Outcomes loaded = LoadSecurity(secure, folder());
        EXPECT_EQ(allSucceeded(checked), c.ok);
        EXPECT_EQ(allSucceeded(loaded), c.ok);
        EXPECT_TRUE(boxes.boxes().isEmpty());
        // Only the record file's own messages are told, and only on failure.
        QStringList texts;
        for (const Outcome& outcome : checked + loaded)
            if (!outcome.text.isEmpty())
                texts.append(outcome.text);
        for (const QString& text : texts)
            EXPECT_TRUE(text.startsWith(QStringLiteral("An Error Occurred: "))) << text.toStdString();
        EXPECT_EQ(texts.isEmpty(), c.ok);
    }
}
