// Attacks on the table files: another program's writer (plain SQLite, 5 s busy time-out)
// while clients read through the server without a pause, and a repair after damage spread
// over many pages.
#include "BenchServer.h"
#include "db/RepairResult.h"
#include "db/Session.h"
#include "middleware/AstaFrame.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {

void print(const QString& name, double value, const char* unit)
{
    std::printf("%s: %.10g %s\n", qPrintable(name), value, unit);
    std::fflush(stdout);
}

// Clients on threads of their own selecting from Audit over and over until destroyed.
class SteadyReaders {
public:
    SteadyReaders(quint16 port, int count)
        : m_loggedIn(count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, port] { read(port); });
        m_loggedIn.wait();
    }
    ~SteadyReaders()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    std::atomic<int> selects { 0 };

private:
    void read(quint16 port)
    {
        QTcpSocket socket;
        TAstaFrameDecoder decoder(1 << 26);
        auto ask = [&](const TAstaMessage& m) {
            socket.write(asta::encodeFrame(m));
            while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
                socket.waitForBytesWritten(1000);
            TAstaRawFrame frame;
            QElapsedTimer waited;
            waited.start();
            while (decoder.next(frame) != TAstaFrameDecoder::FrameReady) {
                if (waited.elapsed() > 20000 || socket.state() != QAbstractSocket::ConnectedState)
                    return 0;
                if (socket.waitForReadyRead(100))
                    decoder.feed(socket.readAll());
            }
            return int(frame.Kind);
        };
        socket.connectToHost(QHostAddress::LocalHost, port);
        TAstaMessage m;
        m.Kind = TAstaMessageKind::Login;
        m.RequestId = 1;
        m.UserName = QStringLiteral("reader");
        const bool in = socket.waitForConnected(10000) && ask(m) == int(TAstaMessageKind::LoginReply);
        m_loggedIn.count_down();
        m.Kind = TAstaMessageKind::Select;
        m.SQL = QStringLiteral("SELECT count(*), max(Note) FROM Audit");
        for (quint32 id = 2; in && !m_stop.load(); ++id) {
            m.RequestId = id;
            if (ask(m) == int(TAstaMessageKind::ResultSet))
                ++selects;
        }
    }
    std::latch m_loggedIn;
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

// Five inserts into Audit by plain SQLite with a 5 s busy time-out while `readers` clients
// read through a server started with `model`.
void externalWriter(const QString& serverBin, const QString& initdbBin, const QString& model, int readers)
{
    BenchServer server(serverBin, initdbBin, 0);
    server.setQuiet();
    if (!server.start({ model }))
        return;
    const QString folder
        = QFileInfo(QFile::symLinkTarget(QString("/proc/%1/exe").arg(server.pid()))).absolutePath();
    int through = 0;
    qint64 worst = 0, selects = 0;
    {
        SteadyReaders clients(server.port(), readers);
        QThread::msleep(300);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(
                QFile::encodeName(folder + "/Audit.DAT").constData(), &db, SQLITE_OPEN_READWRITE, "unix")
            == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer took;
                took.start();
                through += sqlite3_exec(db, "INSERT INTO Audit (EmployeeID, Note) VALUES ('ext', 'external')",
                               nullptr, nullptr, nullptr)
                        == SQLITE_OK
                    ? 1
                    : 0;
                worst = qMax(worst, took.elapsed());
            }
        }
        sqlite3_close(db);
        selects = clients.selects.load();
    }
    const QString name
        = QString("external_writer_%1_readers%2").arg(model.isEmpty() ? "single" : model).arg(readers);
    print(name.toLower().replace('=', "") + "_through", through, "of_5");
    print(name.toLower().replace('=', "") + "_worst_update", worst / 1000.0, "s");
    print(name.toLower().replace('=', "") + "_selects", double(selects), "selects");
}

// Rows of Audit that read back on their own by rowid, as text.
QMap<qint64, QString> readable(const QString& file, int upTo)
{
    QMap<qint64, QString> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, "unix");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Audit WHERE rowid = ?", -1, &st, nullptr);
    for (int rowid = 1; st && rowid <= upTo; ++rowid) {
        sqlite3_bind_int(st, 1, rowid);
        if (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            rows.insert(rowid, values.join(u'|'));
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// A 6,000-row Audit made by kestrova-initdb and filled, three bytes inverted in each of
// pages 20 to 40, repaired by the engine.
void scatteredDamage(const QString& initdbBin)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Audit.DAT");
    if (QProcess::execute(initdbBin, { dir.path() }) != 0)
        return;
    constexpr int rows = 6000;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, "unix");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        const QByteArray sql
            = QStringLiteral("INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
                             "('E%1', '10.0.0.7', '2026-03-01 08:00:00', 'punched in at door %2')")
                  .arg(i % 40)
                  .arg(i)
                  .toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "DELETE FROM Audit WHERE rowid > 6000", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    {
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        std::mt19937 pick(20261213);
        for (qint64 page = 20; page <= 40; ++page) {
            for (int i = 0; i < 3; ++i) {
                const qint64 at = (page - 1) * 4096 + 8 + qint64(pick() % 4088);
                f.seek(at);
                char byte = 0;
                f.getChar(&byte);
                f.seek(at);
                f.putChar(char(~byte));
            }
        }
    }
    const QMap<qint64, QString> before = readable(file, rows);
    db::RepairResult result;
    try {
        db::Session session;
        session.setDatabaseFolder(dir.path());
        session.addPassword(QStringLiteral("pinwork"));
        session.open();
        result = session.repairTable(QStringLiteral("Audit"), true);
    } catch (...) {
        std::printf("scattered_damage_repair_failed: 1 yes\n");
    }
    const QMap<qint64, QString> after = readable(file, rows);
    // Kept: there after the repair, each value as before or left empty (a damaged value its
    // field's check refuses); unchanged: every value as before.
    int kept = 0, unchanged = 0;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            continue;
        const QStringList was = it.value().split(u'|'), is = after.value(it.key()).split(u'|');
        bool same = was.size() == is.size();
        for (int c = 0; same && c < was.size(); ++c)
            same = was[c] == is[c] || is[c].isEmpty();
        kept += same ? 1 : 0;
        unchanged += was == is ? 1 : 0;
    }
    print("scattered_damage_rows_readable_before", before.size(), "rows");
    print("scattered_damage_rows_kept", kept, "rows");
    print("scattered_damage_rows_kept_unchanged", unchanged, "rows");
    print("scattered_damage_reported_saved", double(result.saved), "rows");
    print("scattered_damage_reported_lost", double(result.lost), "rows");
    qint64 count = 0;
    sqlite3* check = nullptr;
    sqlite3_stmt* st = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &check, SQLITE_OPEN_READONLY, "unix");
    if (sqlite3_prepare_v2(check, "SELECT count(*) FROM Audit", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(check);
    print("scattered_damage_rows_after", double(count), "rows");
    print("scattered_damage_true_lost", double(rows - count), "rows");
}

} // namespace

// The attacks that are wanted: "external", "damage".
void dbAttacks(const std::function<bool(const char*)>& wanted)
{
    const QString over = qEnvironmentVariable("ATTACK_SERVER_BIN");
    const QString serverBin = over.isEmpty() ? QStringLiteral(KESTROVA_SERVER_BIN) : over;
    const QString initdbBin = QStringLiteral(KESTROVA_INITDB_BIN);
    if (wanted("external")) {
        for (const int readers : { 3, 8 })
            externalWriter(serverBin, initdbBin, QStringLiteral("Sessions=4"), readers);
    }
    if (wanted("damage"))
        scatteredDamage(initdbBin);
}
