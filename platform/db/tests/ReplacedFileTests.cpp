// Table files replaced behind sessions that have them attached, and statements of them
// cached: each session reads the new file at its next statement, however the file came.
#include "TestFolder.h"
#include <QDir>
#include <QFile>
#include <sys/wait.h>
#include <unistd.h>

using namespace db;

namespace {
// Runs fn in a child process (plain system calls only) and waits for it; true when it
// returned true.
template <typename Fn> bool inAnotherProcess(Fn fn)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(fn() ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

TEST_F(DbEngineTest, TableFilesReplacedByAnotherProcessAreReadByEveryOpenSession)
{
    createOffice();
    QTemporaryDir saved;
    const auto copyWithRows = [&](int rows) {
        session->execute("DELETE FROM Audit");
        for (int i = 0; i < rows; ++i)
            session->execute("INSERT INTO Audit (Note) VALUES ('x')");
        const QString copy = saved.filePath(QString("Audit%1.DAT").arg(rows));
        session->backupTable("Audit", copy);
        return copy.toLocal8Bit();
    };
    const QByteArray one = copyWithRows(1), three = copyWithRows(3), five = copyWithRows(5);
    session->execute("DELETE FROM Audit");
    const QString sql = "SELECT count(*) FROM Audit";
    std::vector<std::unique_ptr<Session>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(newSession());
        EXPECT_EQ(scalar(*readers.back(), sql), 0);
        EXPECT_EQ(scalar(*readers.back(), sql), 0); // cached now
    }
    const QByteArray table = path("Audit.DAT").toLocal8Bit();
    struct Replacement {
        const char* how;
        std::function<bool()> replace;
        int rows;
    };
    const Replacement replacements[] = {
        { "renamed over", [&] { return ::rename(one.constData(), table.constData()) == 0; }, 1 },
        { "removed, then made anew",
            [&] {
                return ::unlink(table.constData()) == 0 && ::link(three.constData(), table.constData()) == 0;
            },
            3 },
    };
    for (const Replacement& r : replacements) {
        SCOPED_TRACE(r.how);
        ASSERT_TRUE(inAnotherProcess(r.replace));
        for (const auto& reader : readers)
            EXPECT_EQ(scalar(*reader, sql), r.rows);
        EXPECT_EQ(scalar(*session, sql), r.rows);
    }

    // The folder itself moved away and another made in its place: its files are new too.
    const QString moved = dir.path() + ".moved";
    const auto cleanUp = qScopeGuard([&] { QDir(moved).removeRecursively(); });
    ASSERT_TRUE(QDir().rename(dir.path(), moved));
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    ASSERT_TRUE(QFile::copy(moved + "/Employees.DAT", path("Employees.DAT")));
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(five), path("Audit.DAT")));
    for (const auto& reader : readers)
        EXPECT_EQ(scalar(*reader, sql), 5);
    // And later changes in the new folder are seen as well.
    ASSERT_TRUE(inAnotherProcess([&] { return ::rename(three.constData(), table.constData()) == 0; }));
    for (const auto& reader : readers)
        EXPECT_EQ(scalar(*reader, sql), 3);
}
