// Date-times read from the wire are exactly the local QDateTimes that QDateTime(date, time)
// makes, in every zone, on the days the clocks change, in the hour they skip and the hour
// they repeat, read once or again, and after the process's zone changed.
#include "MiddlewareFixture.h"
#include "ScopedEnv.h"

#include <ctime>

using namespace mwtest;

namespace {

const QDateTime wallClocks[] = {
    QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59, 999)), // Berlin: the last ms before the switch
    QDateTime(QDate(2026, 3, 29), QTime(2, 30)), // Berlin: skipped
    QDateTime(QDate(2026, 3, 29), QTime(3, 0)),
    QDateTime(QDate(2026, 10, 25), QTime(2, 30)), // Berlin: repeated
    QDateTime(QDate(2026, 10, 25), QTime(3, 0)),
    QDateTime(QDate(2026, 3, 8), QTime(2, 30)), // New York: skipped
    QDateTime(QDate(2026, 11, 1), QTime(1, 30)), // New York: repeated
    QDateTime(QDate(2026, 7, 1), QTime(12, 0)),
    QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
    QDateTime(QDate(1950, 1, 15), QTime(23, 59, 59, 999)),
    QDateTime(QDate(2200, 7, 1), QTime(8, 15)),
};

// The rows of a result set carrying every wall clock above, each twice.
QByteArray resultPayload()
{
    TAstaMessage m;
    m.Kind = TAstaMessageKind::ResultSet;
    m.Result.Fields = { { "LastIn", "ftDateTime", 0 } };
    for (int pass = 0; pass < 2; ++pass) {
        for (const QDateTime& dt : wallClocks)
            m.Result.Rows.append({ QVariant(dt) });
    }
    return m.encodePayload();
}

void expectSameDateTime(const QDateTime& read, const QDateTime& made)
{
    EXPECT_EQ(read.isValid(), made.isValid());
    EXPECT_EQ(read.timeSpec(), made.timeSpec());
    EXPECT_EQ(read.date(), made.date());
    EXPECT_EQ(read.time(), made.time());
    EXPECT_EQ(read.isDaylightTime(), made.isDaylightTime());
    EXPECT_EQ(read.offsetFromUtc(), made.offsetFromUtc());
    EXPECT_EQ(read.toMSecsSinceEpoch(), made.toMSecsSinceEpoch());
    EXPECT_EQ(read.toString(Qt::ISODateWithMs), made.toString(Qt::ISODateWithMs));
    EXPECT_EQ(read, made);
}

} // namespace

TEST(MiddlewareDateTimes, ReadAsQDateTimeMakesThemInEveryZone)
{
    const QByteArray payload = resultPayload();
    testsupport::ScopedEnv tz("TZ", std::nullopt);
    // The zones one after another, Berlin twice: what was read in one zone is never handed
    // out in the next.
    const std::optional<QByteArray> zones[] = { QByteArray("Europe/Berlin"), QByteArray("America/New_York"),
        QByteArray("Europe/Berlin"), QByteArray("UTC"), QByteArray("Asia/Kolkata"), std::nullopt };
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.value_or("(unset)").constData());
        tz.set(zone);
        ::tzset();
        for (int reading = 0; reading < 2; ++reading) {
            const TAstaMessage m
                = TAstaMessage::decodePayload(quint8(TAstaMessageKind::ResultSet), 1, payload);
            ASSERT_EQ(m.Result.Rows.size(), 2 * qsizetype(std::size(wallClocks)));
            for (qsizetype i = 0; i < m.Result.Rows.size(); ++i) {
                const QDateTime& wall = wallClocks[size_t(i) % std::size(wallClocks)];
                SCOPED_TRACE(wall.toString(Qt::ISODate).toStdString());
                const QVariant& v = m.Result.Rows[i][0];
                ASSERT_EQ(v.typeId(), QMetaType::QDateTime);
                expectSameDateTime(v.toDateTime(), QDateTime(wall.date(), wall.time()));
            }
        }
    }
}
