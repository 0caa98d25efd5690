// Another program writes the server's table files with plain SQLite while clients read
// them through the real server without a pause: in every threading model, a writer that
// waits up to 5 s for its lock gets each of its updates in.
#include "ServerFolder.h"
#include "middleware/AstaFrame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {

// Clients on threads of their own, each on a raw connection, selecting from Audit over and
// over until they are stopped.
class SteadyReaders {
public:
    SteadyReaders(quint16 port, int count)
        : m_loggedIn(count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, port, i] { read(port, i); });
        m_loggedIn.wait();
    }
    ~SteadyReaders()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

    std::atomic<int> selects { 0 };
    std::atomic<int> failures { 0 };

private:
    void read(quint16 port, int n)
    {
        QTcpSocket socket;
        TAstaFrameDecoder decoder(1 << 26);
        // Sends a request and waits for its answer; true when it is of the kind wanted.
        auto ask = [&](const TAstaMessage& m, TAstaMessageKind wanted) {
            socket.write(asta::encodeFrame(m));
            while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
                socket.waitForBytesWritten(1000);
            QElapsedTimer waited;
            waited.start();
            TAstaRawFrame frame;
            while (decoder.next(frame) != TAstaFrameDecoder::FrameReady) {
                if (waited.elapsed() > 20000 || socket.state() != QAbstractSocket::ConnectedState)
                    return false;
                if (socket.waitForReadyRead(100))
                    decoder.feed(socket.readAll());
            }
            return frame.Kind == quint8(wanted);
        };
        socket.connectToHost(QHostAddress::LocalHost, port);
        TAstaMessage login;
        login.Kind = TAstaMessageKind::Login;
        login.RequestId = 1;
        login.UserName = QStringLiteral("reader%1").arg(n);
        const bool in = socket.waitForConnected(10000) && ask(login, TAstaMessageKind::LoginReply);
        m_loggedIn.count_down();
        if (!in) {
            ++failures;
            return;
        }
        TAstaMessage select;
        select.Kind = TAstaMessageKind::Select;
        select.SQL = QStringLiteral("SELECT count(*), max(Note) FROM Audit");
        for (quint32 id = 2; !m_stop.load(); ++id) {
            select.RequestId = id;
            if (ask(select, TAstaMessageKind::ResultSet))
                ++selects;
            else
                ++failures;
        }
    }

    std::latch m_loggedIn;
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

class ServerExternalWriter : public e2e::ServerProgramTest { };

TEST_P(ServerExternalWriter, PlainSqliteWriterGetsEveryUpdateInUnderSteadyReads)
{
    ASSERT_TRUE(e2e::waitUntilListening(port, 30000));
    for (const int readers : { 3, 8 }) {
        SCOPED_TRACE(readers);
        SteadyReaders clients(port, readers);
        QTest::qWait(300); // the readers' locks overlap by now

        // The writer: SQLite's own VFS, no part of the server's engine.
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(programFolder + "Audit.DAT");
        ASSERT_EQ(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        int through = 0;
        qint64 worstMs = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer took;
            took.start();
            const QByteArray sql
                = QStringLiteral("INSERT INTO Audit (EmployeeID, Note) VALUES ('ext', 'w%1-%2')")
                      .arg(readers)
                      .arg(i)
                      .toUtf8();
            through += sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : 0;
            worstMs = qMax(worstMs, took.elapsed());
        }
        sqlite3_close(db);
        EXPECT_EQ(through, 5) << "the slowest update took " << worstMs << " ms";
        EXPECT_EQ(clients.failures.load(), 0);
        EXPECT_GT(clients.selects.load(), readers);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ServerExternalWriter,
    ::testing::Values(QString(), QString("Sessions=4"), QString("PersistentSessions")),
    [](const ::testing::TestParamInfo<QString>& info) {
        return info.param.isEmpty()
            ? std::string("SingleSession")
            : info.param.section('=', 0, 0).toStdString() + info.param.section('=', 1).toStdString();
    });

} // namespace
