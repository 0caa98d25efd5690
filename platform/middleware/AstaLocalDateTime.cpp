#include "middleware/AstaLocalDateTime.h"

#include <array>
#include <cstdlib>
#include <string>

namespace asta {

namespace {
struct Slot {
    qint64 julianDay = 0;
    int msecsOfDay = -1; // none kept
    QDateTime value;
};

struct LocalDateTimes {
    static constexpr size_t slotCount = 64; // a power of two
    std::array<Slot, slotCount> entries;
    bool zoneKnown = false;
    bool zoneSet = false; // TZ set at all
    std::string zone; // TZ, when set

    // Drops what was kept when TZ is not what it was: the C library takes the zone from TZ
    // (and reads it again only when TZ changes).
    void checkZone()
    {
        const char* tz = std::getenv("TZ");
        if (zoneKnown && zoneSet == (tz != nullptr) && (!tz || zone == tz))
            return;
        for (Slot& slot : entries)
            slot = Slot();
        zoneKnown = true;
        zoneSet = tz != nullptr;
        zone = tz ? tz : "";
    }
};
} // namespace

QDateTime localDateTime(qint64 julianDay, int msecsOfDay, bool zoneChecked)
{
    thread_local LocalDateTimes kept;
    if (!zoneChecked)
        kept.checkZone();
    const quint64 key = quint64(julianDay) * 86400000u + quint64(msecsOfDay);
    Slot& slot = kept.entries[size_t((key ^ (key >> 17) ^ (key >> 31)) & (LocalDateTimes::slotCount - 1))];
    if (slot.msecsOfDay != msecsOfDay || slot.julianDay != julianDay) {
        slot.value = QDateTime(QDate::fromJulianDay(julianDay), QTime::fromMSecsSinceStartOfDay(msecsOfDay));
        slot.julianDay = julianDay;
        slot.msecsOfDay = msecsOfDay;
    }
    return slot.value;
}

} // namespace asta
