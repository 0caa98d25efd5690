/*
 * Counts a scoped use of an attached table through a member pointer and keeps its lock in step;
 * lower() clears m_held, so the counter drops at most once.
 */
#include "db/TableHold.h"
#include "db/SessionPrivate.h"

namespace db {

namespace {
void updateLockQuietly(SessionPrivate& d, AttachedTable& at) noexcept
{
    try {
        d.updateLock(at);
    } catch (...) {
    }
}
} // namespace

TableHold::TableHold(SessionPrivate& d, AttachedTable& at, Counter counter)
    : m_d(d)
    , m_key(at.schema)
    , m_counter(counter)
{
    ++(at.*m_counter);
    try {
        m_d.updateLock(at);
    } catch (...) {
        --(at.*m_counter);
        // Sets the lock back to match the restored count; a failure here is dropped so that the
        // original refusal is what propagates.
        updateLockQuietly(m_d, at);
        throw;
    }
}

TableHold::~TableHold()
{
    if (AttachedTable* at = lower())
        updateLockQuietly(m_d, *at);
}

void TableHold::keep() noexcept
{
    m_held = false;
}

void TableHold::release()
{
    if (AttachedTable* at = lower())
        m_d.updateLock(*at);
}

AttachedTable* TableHold::lower() noexcept
{
    if (!m_held)
        return nullptr;
    m_held = false;
    AttachedTable* at = m_d.find(m_key);
    if (at)
        --(at->*m_counter);
    return at;
}

} // namespace db
