// The server's select replies are read straight from the statement into the wire form. The
// bytes must stay what a client decoded before: the reply of every kind of select equals the
// encoding of the same select opened as a read-only dataset, field definitions included.
#include "ServerFormFixture.h"

#include "ScopedEnv.h"
#include "data/TQuery.h"
#include "middleware/AstaWireReader.h"
#include "middleware/AstaWireWriter.h"

#include <QFile>

using namespace servertest;

namespace {

class SelectReply : public ServerForm {
protected:
    void SetUp() override
    {
        ServerForm::SetUp();
        {
            db::Session session;
            session.setDatabaseFolder(databaseFolder());
            session.open();
            db::TableDef def;
            def.fields = { { "ID", db::ftInteger, 0, true }, { "S", db::ftString, 12, false },
                { "Small", db::ftSmallint, 0, false }, { "W", db::ftWord, 0, false },
                { "B", db::ftBoolean, 0, false }, { "F", db::ftFloat, 0, false },
                { "C", db::ftCurrency, 0, false }, { "D", db::ftDate, 0, false },
                { "T", db::ftTime, 0, false }, { "DT", db::ftDateTime, 0, false },
                { "Big", db::ftLargeint, 0, false }, { "Bl", db::ftBlob, 0, false },
                { "M", db::ftMemo, 0, false }, { "G", db::ftGraphic, 0, false } };
            def.indexes = { { "", "ID", true, true, false, false } };
            session.createTable("AllTypes", def);
            const QString insert = "INSERT INTO AllTypes (ID, S, Small, W, B, F, C, D, T, DT, Big, Bl, M, G) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
            QByteArray bytes;
            for (int b = 0; b < 256; ++b)
                bytes.append(char(b));
            session.execute(insert,
                { 1, QString("Ünïcode"), -7, 65535, true, 2.5, 10.25, QDateTime(QDate(2024, 2, 29), QTime()),
                    QTime(13, 5, 9), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)), Q_INT64_C(9000000000),
                    bytes, QString("memo\r\ntext"), QByteArray("\x89PNG", 4) });
            QVariantList nulls { 2 };
            for (int i = 1; i < def.fields.size(); ++i)
                nulls << QVariant();
            session.execute(insert, nulls);
            session.execute(insert,
                { 3, QString(), 0, 0, false, -0.0, 0.0, QVariant(), QVariant(), QVariant(), Q_INT64_C(-1),
                    QByteArray(), QString(), QByteArray() });
        }
        start();
    }

    // The reply as the dataset path encodes it: the select opened read-only, every field's
    // definition and every row's values.
    QByteArray datasetReply(const QString& sql)
    {
        TQuery query(core->session().AstaDB.get());
        query.setSQL(sql);
        query.Open();
        TAstaResultSet expected;
        for (int i = 0; i < query.FieldCount(); ++i) {
            const TField* f = query.Fields(i);
            expected.Fields.append({ f->FieldName(), db::fieldTypeName(f->DataType()), f->Size() });
        }
        for (query.First(); !query.Eof(); query.Next()) {
            QList<QVariant> row;
            for (int i = 0; i < query.FieldCount(); ++i)
                row << (query.Fields(i)->IsNull() ? QVariant() : query.Fields(i)->Value());
            expected.Rows.append(row);
        }
        TAstaWireWriter writer;
        writer.resultSet(expected);
        return writer.data();
    }

    QByteArray serverReply(const QString& sql)
    {
        TAstaResultSet result;
        result = core->requests().SubmitSQL(&core->socket(), nullptr, {}, sql, 0, {});
        return result.Encoded;
    }

    // The reply's field names, as a client reads them.
    QStringList replyFieldNames(const QString& sql)
    {
        QStringList names;
        for (const TAstaFieldDef& f : TAstaWireReader(serverReply(sql)).resultSet().Fields)
            names << f.Name;
        return names;
    }

    // A session of the folder's own, as a maintenance tool or the Data Manager has one.
    std::unique_ptr<db::Session> otherSession()
    {
        auto session = std::make_unique<db::Session>();
        session->setDatabaseFolder(databaseFolder());
        session->open();
        return session;
    }
};

TEST_F(SelectReply, RepliesAreByteIdenticalToTheDatasetEncoding)
{
    const char* selects[] = {
        "SELECT * FROM AllTypes ORDER BY ID",
        "SELECT * FROM AllTypes WHERE ID = 99", // no rows
        // Expressions: types from the first value, text sizes from the longest text, integers
        // 32-bit until one needs 64 bits, and a column whose values change type.
        "SELECT ID * 2, S || 'xyz', NULL AS Nil, x'00ff10', 1.5 * ID, ID * 3000000000 AS Wide, "
        "CASE ID WHEN 1 THEN NULL WHEN 2 THEN 5 ELSE 'five' END AS Mixed FROM AllTypes ORDER BY ID",
        "SELECT count(*), max(Big), min(S) FROM AllTypes",
        "SELECT S, S, s FROM AllTypes ORDER BY ID", // duplicate names get suffixes
        "SELECT a.ID, b.M FROM AllTypes a, AllTypes b ORDER BY a.ID, b.ID",
        "UPDATE AllTypes SET Small = Small WHERE ID = 99", // no select: no fields, no rows
    };
    for (const char* sql : selects) {
        SCOPED_TRACE(sql);
        const QByteArray expected = datasetReply(QString::fromUtf8(sql));
        const QByteArray reply = serverReply(QString::fromUtf8(sql));
        EXPECT_EQ(reply.toHex().toStdString(), expected.toHex().toStdString());
        EXPECT_EQ(TAstaWireReader(reply).resultSet().Rows.size(),
            TAstaWireReader(expected).resultSet().Rows.size());
    }
}

// A result is refused as soon as its bytes pass the limit, also where the last row's field
// sizes would only then push it over; one within the limit goes through whole.
TEST_F(SelectReply, ResultsOverTheLimitAreRefusedAndTheQueryStaysUsable)
{
    const QString selects[] = { "SELECT * FROM AllTypes ORDER BY ID",
        "SELECT S || 'xyz', ID * 3000000000, x'00' FROM AllTypes ORDER BY ID" };
    for (const QString& sql : selects) {
        SCOPED_TRACE(qPrintable(sql));
        const qsizetype whole = datasetReply(sql).size();
        core->socket().MaxPayloadSize = whole;
        EXPECT_EQ(serverReply(sql).size(), whole);
        core->socket().MaxPayloadSize = whole - 1;
        EXPECT_TRUE(serverReply(sql).isEmpty());
        EXPECT_TRUE(requestLog().last().startsWith(
            QString("The result of the select is larger than %1 bytes").arg(whole - 1)))
            << qPrintable(requestLog().last());
        core->socket().MaxPayloadSize = asta::defaultMaxPayloadSize;
        EXPECT_EQ(serverReply(sql).size(), whole);
    }
}

// Date-times go to the client as the stored date and time in every time zone of the server,
// also on the days the clocks change. A value in the hour the local zone skips is sent as
// stored (it was sent as NULL, the local time being invalid there); every other value is
// sent exactly as the dataset encodes it.
TEST_F(SelectReply, DateTimesAreSentAsStoredInEveryTimeZone)
{
    struct Stored {
        int id;
        QDate date;
        QTime time;
        bool skippedSomewhere; // in a gap of Europe/Berlin or America/New_York
    };
    const Stored values[] = {
        { 10, { 2024, 3, 31 }, { 1, 59, 59, 999 }, false },
        { 11, { 2024, 3, 31 }, { 2, 0 }, true }, // Berlin springs forward at 02:00
        { 12, { 2024, 3, 31 }, { 2, 30 }, true },
        { 13, { 2024, 3, 31 }, { 3, 0 }, false },
        { 14, { 2024, 10, 27 }, { 2, 30 }, false }, // Berlin's repeated hour
        { 15, { 2024, 3, 10 }, { 2, 30, 15 }, true }, // New York springs forward
        { 16, { 2024, 11, 3 }, { 1, 30 }, false }, // New York's repeated hour
        { 17, { 1, 1, 1 }, { 0, 0 }, false },
        { 18, { 9999, 12, 31 }, { 23, 59, 59, 999 }, false },
    };
    {
        const auto session = otherSession();
        for (const Stored& v : values)
            session->execute("INSERT INTO AllTypes (ID, D, T, DT) VALUES (?, ?, ?, ?)",
                { v.id, v.date.toString("yyyy-MM-dd"), v.time.toString("hh:mm:ss.zzz"),
                    v.date.toString("yyyy-MM-dd") + ' ' + v.time.toString("hh:mm:ss.zzz") });
    }
    const char* zones[] = { "Europe/Berlin", "America/New_York", "UTC" };
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        testsupport::ScopedEnv tz("TZ", QByteArray(zone));
        TAstaResultSet expected;
        expected.Fields = { { "ID", "ftInteger", 0 }, { "D", "ftDate", 0 }, { "T", "ftTime", 0 },
            { "DT", "ftDateTime", 0 } };
        for (const Stored& v : values) {
            expected.Rows.append({ v.id, QDateTime(v.date, QTime(0, 0), Qt::UTC),
                QDateTime(QDate(1899, 12, 30), v.time, Qt::UTC), QDateTime(v.date, v.time, Qt::UTC) });
        }
        TAstaWireWriter writer;
        writer.resultSet(expected);
        EXPECT_EQ(
            serverReply("SELECT ID, D, T, DT FROM AllTypes WHERE ID >= 10 ORDER BY ID").toHex().toStdString(),
            writer.data().toHex().toStdString());
        // The values every zone has: as the dataset encodes them.
        const QString valid
            = "SELECT ID, D, T, DT FROM AllTypes WHERE ID IN (10, 13, 14, 16, 17, 18) ORDER BY ID";
        EXPECT_EQ(serverReply(valid).toHex().toStdString(), datasetReply(valid).toHex().toStdString());
    }
}

// The columns of a select are derived once for its prepared statement: a changed table gives
// the next execution its new columns, whether the structure changed (ALTER TABLE), the file's
// content was restored from an older copy, or the table was dropped and made again.
TEST_F(SelectReply, ColumnsFollowTheTableWhenItsStructureChanges)
{
    const QString sql = "SELECT * FROM AllTypes WHERE S = 'Ünïcode'";
    const QStringList columns = replyFieldNames(sql);
    ASSERT_EQ(columns.size(), 14);
    const auto session = otherSession();
    const QString copy = database.path() + "/AllTypes.copy";
    session->backupTable("AllTypes", copy);

    session->execute("ALTER TABLE AllTypes ADD COLUMN Extra TEXT DEFAULT 'x'");
    EXPECT_EQ(replyFieldNames(sql), columns + QStringList { "Extra" });
    EXPECT_EQ(serverReply(sql).toHex().toStdString(), datasetReply(sql).toHex().toStdString());

    session->restoreTable("AllTypes", copy);
    EXPECT_EQ(replyFieldNames(sql), columns);

    session->dropTable("AllTypes");
    db::TableDef def;
    def.fields = { { "S", db::ftString, 20, false }, { "N", db::ftInteger, 0, false } };
    session->createTable("AllTypes", def);
    session->execute("INSERT INTO AllTypes (S, N) VALUES ('Ünïcode', 7)");
    EXPECT_EQ(replyFieldNames(sql), (QStringList { "S", "N" }));
    const TAstaResultSet rows = TAstaWireReader(serverReply(sql)).resultSet();
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][1].toInt(), 7);
}

} // namespace
