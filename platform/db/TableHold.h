#pragma once
// Raises one of an attached table's use counters (pins, opens, maintenance) for a scope and
// keeps the table's file lock in step with it. When the scope ends the counter goes back
// down and the lock follows; a failure to set the lock back then is dropped, so that the
// failure that ended the scope is the one reported. keep() leaves the counter raised (the
// caller owns the use from then on); release() lowers it at once and reports a lock failure.
#include <QString>

namespace db {

class SessionPrivate;
struct AttachedTable;

class TableHold {
public:
    using Counter = int AttachedTable::*;

    // Raises the counter and sets the lock; when the lock is refused the counter goes back
    // down and the refusal is thrown.
    TableHold(SessionPrivate& d, AttachedTable& at, Counter counter);
    ~TableHold();
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

    void keep() noexcept;
    void release();

private:
    // Lowers the counter of the table if it is still attached (the scope may have detached it).
    AttachedTable* lower() noexcept;

    SessionPrivate& m_d;
    QString m_key;
    Counter m_counter;
    bool m_held = true;
};

} // namespace db
