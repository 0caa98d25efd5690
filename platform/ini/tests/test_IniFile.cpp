/*
 * Runs TIniFile against real files in a temporary folder, through the fixture's put and get, which
 * write and read raw bytes. The tests cover write order, byte-exact edits, integer, bool, string
 * and float forms, rereads, duplicates, binary garbage, erasing and deleting, and writes that fail
 * through bad paths, permissions and a file-size limit.
 */
#include "ScopedFormatSettings.h"
#include "TestSupport.h"
#include "errors/Exceptions.h"
#include "ini/FormatSettings.h"
#include "ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file does not exist until put or a write creates it; the folder and its contents go away
    // with the fixture.
    QString path = dir.filePath(QStringLiteral("Kestrova.ini"));

    // As in any gtest helper, a failed ASSERT here ends only put; the test goes on.
    void put(const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeFile(path, bytes)); }
    QByteArray get() const { return testsupport::readFile(path); }
};

TEST_F(IniFileTest, NewFileListsSectionsAndKeysInTheOrderWritten)
{
    TIniFile ini(path);
    ini.WriteBool("Options", "ShowTips", true);
    ini.WriteInteger("Defaults", "StartingTip", 1);
    ini.WriteBool("Options", "MuteAudio", false);
    ini.WriteString("Defaults", "LastLogin", "  bob  ");
    ini.WriteInteger("Options", "VideoDevice", -3);
    // The new section gets a blank line before its header. The value keeps its blanks in the file
    // but reads back trimmed.
    EXPECT_EQ(get(),
        "[Options]\nShowTips=1\nMuteAudio=0\nVideoDevice=-3\n\n"
        "[Defaults]\nStartingTip=1\nLastLogin=  bob  \n");
    EXPECT_EQ(ini.ReadString("Defaults", "LastLogin", "x"), "bob");
    EXPECT_EQ(ini.ReadSections(), QStringList({ "Options", "Defaults" }));
    EXPECT_EQ(ini.ReadSection("options"), QStringList({ "ShowTips", "MuteAudio", "VideoDevice" }));
}

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLineAndKeepsEverythingElseByteForByte)
{
    const QByteArray before = "; made by hand\r\n"
                              "[Options]\r\n"
                              "  ShowTips = 0   \r\n"
                              "IPAddr=10.0.0.1\r\n"
                              "\r\n"
                              "[frmOptions]\r\n"
                              "Left=5\r\n"
                              "\r\n"
                              "[Defaults]\r\n"
                              "LastTable=3"; // no line end at the end
    put(before);
    TIniFile ini(path);
    // The existing line is rewritten as "ShowTips=1", keeping the file's spelling of the key and
    // its CRLF.
    ini.WriteBool("OPTIONS", "showtips", true); // existing key, other letter case
    ini.WriteString("Options", "FrameRate", "15"); // new key: end of its section
    // LastTable=3 first gains the file's CRLF, so the new key starts a line of its own.
    ini.WriteInteger("Defaults", "LastTableTab", 2); // new key after a last line without line end
    ini.WriteString("Other", "Key", "v"); // new section: end of file
    EXPECT_EQ(get(),
        "; made by hand\r\n"
        "[Options]\r\n"
        "ShowTips=1\r\n"
        "IPAddr=10.0.0.1\r\n"
        "FrameRate=15\r\n"
        "\r\n"
        "[frmOptions]\r\n"
        "Left=5\r\n"
        "\r\n"
        "[Defaults]\r\n"
        "LastTable=3\r\n"
        "LastTableTab=2\r\n"
        "\r\n"
        "[Other]\r\n"
        "Key=v\r\n");
}

TEST_F(IniFileTest, ValueForms)
{
    // Every value below goes through ReadInteger with default 99; 99 in the table means rejected.
    put("[S]\n"
        "dec=  42 \n"
        "neg=-17\n"
        "plus=+8\n"
        "hex=0x1F\n"
        "dollar=$ff\n"
        "negdollar=-$10\n"
        "allbits=$FFFFFFFF\n"
        "min=-2147483648\n"
        "over=2147483648\n"
        "hexover=0x100000000\n"
        "word=True\n"
        "trail=12abc\n"
        "inner=1 2\n"
        "empty=\n"
        "sign=-\n"
        "two=2\n"
        "zero=0\n"
        "float=12.5\n"
        "exp=2.5e3\n"
        "comma=12,5\n");
    const TIniFile ini(path);
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        { "dec", 42 },
        { "neg", -17 },
        { "plus", 8 },
        { "hex", 31 },
        { "dollar", 255 },
        { "negdollar", -16 },
        { "allbits", -1 },
        { "min", INT_MIN },
        { "over", 99 },
        { "hexover", 99 },
        { "word", 99 },
        { "trail", 99 },
        { "inner", 99 },
        { "empty", 99 },
        { "sign", 99 },
        { "missing", 99 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.expected) << c.key;

    EXPECT_TRUE(ini.ReadBool("S", "two", false));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    // "True" is not an integer, so ReadBool returns whichever default it gets.
    EXPECT_TRUE(ini.ReadBool("S", "word", true)); // not an integer: the default
    EXPECT_FALSE(ini.ReadBool("S", "word", false));

    EXPECT_EQ(ini.ReadString("S", "empty", "dflt"), ""); // present but empty
    EXPECT_EQ(ini.ReadString("S", "missing", "dflt"), "dflt");

    testsupport::ScopedFormatSettings formatSettings;
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "float", 0), 12.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "exp", 0), 2500);
    // With '.' as the separator, "12,5" is not a number and gives the default.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "comma", 7), 7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "word", 7), 7);
    FormatSettings().DecimalSeparator = u',';
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "comma", 0), 12.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "float", 7), 7);
}

TEST_F(IniFileTest, FloatsAreWrittenWithTheLocaleSeparatorAndFifteenDigits)
{
    testsupport::ScopedFormatSettings formatSettings;
    TIniFile ini(path);
    FormatSettings().DecimalSeparator = u',';
    ini.WriteFloat("O", "a", 12.5);
    ini.WriteFloat("O", "b", 1.0 / 3.0);
    FormatSettings().DecimalSeparator = u'.';
    ini.WriteFloat("O", "c", 25);
    ini.WriteFloat("O", "d", 1e20);
    ini.WriteFloat("O", "e", 0.00001);
    // Fifteen significant digits turn 1/3 into fifteen threes, and large or small values use an E
    // exponent ("1E20", "1E-5"), which reads back exactly.
    EXPECT_EQ(get(), "[O]\na=12,5\nb=0,333333333333333\nc=25\nd=1E20\ne=1E-5\n");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("O", "d", 0), 1e20);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("O", "e", 0), 0.00001);
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow)
{
    TIniFile ini(path);
    // A missing file reads as empty, so the default comes back without an error.
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), 5); // missing file: defaults
    put("[S]\nk=1\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), 1);
    put("[S]\nk=2\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), 2);
}

TEST_F(IniFileTest, DuplicatedSectionsAndKeysTheFirstOneCounts)
{
    put("[A]\nk=1\nk=2\n[a]\nk=3\nonly=4\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("A", "K", 0), 1);
    EXPECT_EQ(ini.ReadInteger("A", "only", 0), 0); // a later copy of the section does not count
    EXPECT_EQ(ini.ReadSection("A"), QStringList({ "k" }));
    EXPECT_EQ(ini.ReadSections(), QStringList({ "A" }));
    ini.WriteInteger("a", "k", 9);
    // Only the first k of the first [A] changes; the second k and the [a] copy stay as they were.
    EXPECT_EQ(get(), "[A]\nk=9\nk=2\n[a]\nk=3\nonly=4\n");
}

TEST_F(IniFileTest, GarbageBinaryAndOverlongLinesReadAsDefaultsAroundCleanKeys)
{
    QByteArray data;
    for (int i = 0; i < 4096; ++i)
        data.append(char((i * 7919) % 256)); // every byte value, NUL included
    // "[Options" without its closing bracket is no header, so broken=1 is not in Options. "=5" has
    // an empty key, and the ';' line holds no key.
    data += "\n[Options\nbroken=1\nno equals sign here\n=5\n; ShowTips=7\n";
    data += "[Options]\n" + QByteArray(1 << 20, 'x') + "\n";
    data += "ShowTips=" + QByteArray("\xff\xfe\x00\x01", 4) + "\n";
    data += "VideoSize=" + QByteArray(100000, '9') + "\n";
    // The test expects these 8-bit bytes to read back as Latin-1 characters.
    data += "IPAddr=\xe9t\xe9\n"; // 8-bit code page text
    data += "RenderAudio=0";
    put(data);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Options", "broken", 4), 4);
    EXPECT_TRUE(ini.ReadBool("Options", "ShowTips", true));
    EXPECT_EQ(ini.ReadInteger("Options", "VideoSize", 3), 3);
    EXPECT_EQ(ini.ReadString("Options", "IPAddr", ""), QString::fromLatin1("\xe9t\xe9"));
    EXPECT_FALSE(ini.ReadBool("Options", "RenderAudio", true));
    EXPECT_EQ(ini.ReadString("Options", "missing", "d"), "d");

    // Writing into such a file keeps every other byte.
    TIniFile(path).WriteInteger("Options", "RenderAudio", 1);
    // Dropping the final '0' and adding "1" shows that only the value byte changed, with no line
    // end added after the last line.
    data.chop(1);
    EXPECT_EQ(get(), data + "1");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    put("[A]\nx=1\ny=2\n\n[B]\nz=3\n[A]\nx=4\n");
    TIniFile ini(path);
    EXPECT_TRUE(ini.ValueExists("a", "Y"));
    ini.DeleteKey("A", "y");
    EXPECT_FALSE(ini.ValueExists("A", "y"));
    // The blank line after y=2 belongs to the first [A] and goes with it.
    ini.EraseSection("a"); // every copy of it
    EXPECT_EQ(get(), "[B]\nz=3\n");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_TRUE(ini.SectionExists("B"));
    ini.EraseSection("None"); // nothing to do: the file is not touched
    EXPECT_EQ(get(), "[B]\nz=3\n");
}

TEST_F(IniFileTest, WriteThatCannotReachTheFileThrowsNamingIt)
{
    // A folder that is a plain file: nothing can be created in it, not even by root.
    put("x");
    const QString bad = path + "/Kestrova.ini";
    TIniFile ini(bad);
    // Reading an unreachable file gives the default rather than throwing.
    EXPECT_EQ(ini.ReadInteger("S", "k", 6), 6);
    try {
        ini.WriteInteger("S", "k", 1);
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(bad))) << e.message().toStdString();
    }
}

TEST_F(IniFileTest, ReadOnlyFileOrFolderThrowsAndKeepsTheFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    put("[S]\nk=1\n");
    // With the file read-only, the test expects opening for the write to fail with EFCreateError,
    // although the temporary file would be new.
    QFile::setPermissions(path, QFile::ReadOwner);
    EXPECT_THROW(TIniFile(path).WriteInteger("S", "k", 2), EFCreateError);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // A folder without write permission stops the temporary file from being created.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(TIniFile(path).WriteInteger("S", "k", 2), EFCreateError);
    // Write permission is restored so that QTemporaryDir can remove the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(get(), "[S]\nk=1\n");
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFileWhole)
{
    // A file-size limit smaller than the new text makes the write itself fail.
    QByteArray before = "[S]\nk=" + QByteArray(200, 'a') + "\n";
    put(before);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, passing the size limit makes write() fail with an error instead of
    // ending the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The new text is over 300 bytes, above the 100-byte limit; the old 207-byte file is not
    // written, so it is unaffected.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    bool threw = false;
    try {
        TIniFile(path).WriteString("S", "k", QString(300, u'b'));
    } catch (const EStreamError& e) {
        threw = true;
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
    }
    // The limit and handler are restored before the checks, so get() and gtest's output are not
    // capped.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(get().size(), before.size());
    EXPECT_EQ(get(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "Kestrova.ini" })); // no temp file left
}

TEST_F(IniFileTest, LineBreaksInAValueDoNotStartNewLines)
{
    TIniFile ini(path);
    ini.WriteString("S", "k", "a\r\n[X]\nb=1");
    EXPECT_EQ(ini.ReadSections(), QStringList({ "S" }));
    // CR and LF each become a space: "a\r\n[X]\nb=1" reads back as "a  [X] b=1", and [X] never
    // becomes a section.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "a  [X] b=1");
}

} // namespace
