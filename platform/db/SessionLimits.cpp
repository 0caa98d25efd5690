// The limits a session puts on the statements it runs for a client: lock waits handed back
// to the caller, and the statement limit (a deadline, and a check whether the statement's
// requester is still there) kept by SQLite's progress handler.
#include "db/SessionPrivate.h"

#include <sqlite3.h>

namespace db {

namespace {
// Virtual machine instructions between two calls of the progress handler: a few
// microseconds of work, so a statement is stopped promptly at a small cost.
constexpr int progressInterval = 1000;
} // namespace

void Session::setLockWaitsHandedBack(bool on)
{
    m_d->handBackLockWaits = on;
}

bool Session::lockWaitsHandedBack() const
{
    return m_d->handBackLockWaits;
}

void Session::setStatementLimit(QDeadlineTimer deadline, std::function<bool()> cancelled, int cancelCheckMs)
{
    m_d->limitSet = true;
    m_d->limitDeadline = deadline;
    m_d->limitCancelled = std::move(cancelled);
    m_d->limitCheckMs = qMax(1, cancelCheckMs);
    m_d->limitChecked.start();
    m_d->interruption = Interruption::None;
    sqlite3_progress_handler(m_d->db, progressInterval, &SessionPrivate::progressHandler, m_d.get());
}

void Session::clearStatementLimit()
{
    m_d->limitSet = false;
    m_d->limitCancelled = nullptr;
    sqlite3_progress_handler(m_d->db, 0, nullptr, nullptr);
}

Session::Interruption Session::interruption() const
{
    return m_d->interruption;
}

int SessionPrivate::progressHandler(void* self)
{
    auto* d = static_cast<SessionPrivate*>(self);
    if (!d->limitSet)
        return 0;
    if (d->limitDeadline.hasExpired()) {
        d->interruption = Session::Interruption::TimedOut;
        return 1;
    }
    if (d->limitCancelled && d->limitChecked.elapsed() >= d->limitCheckMs) {
        d->limitChecked.start();
        if (d->limitCancelled()) {
            d->interruption = Session::Interruption::Cancelled;
            return 1;
        }
    }
    return 0;
}

} // namespace db
