#pragma once
// The process's default SQLite VFS (internal): SQLite's "unix" VFS with the file calls of a
// read transaction's start saved while they cannot tell anything new.
//
// For every statement outside a transaction SQLite takes a SHARED lock on the table file,
// checks for a hot "-journal" and for a "-wal" file, reads the change counter (16 bytes at
// offset 24) and asks the file's size, and unlocks again when the statement is done. Here:
//
// - A table file's handle keeps its SHARED lock when SQLite unlocks it ("idle-held"), and
//   the handle's next SHARED lock costs nothing. A background thread really unlocks a
//   handle idle for lingerMs; a handle also really unlocks (and locks afresh on its next
//   use) once it has held the lock for maxHoldMs, so that another process's writer, whose
//   PENDING lock refuses new SHARED locks, gets in under steady use as it would without
//   this VFS.
// - Another process's writer is not starved by handles that take turns: a handle locking
//   afresh while another handle of the process holds SHARED gets it from SQLite without a
//   system call, past the writer's PENDING lock. So once the process as a whole has held
//   the file's SHARED lock for maxHoldMs without a break, a handle about to lock looks
//   (once a maxHoldMs, one F_GETLK) whether another process holds RESERVED; if so the file
//   yields: idle-held handles unlock at once, handles in use unlock for real when their
//   statement ends, and new SHARED locks of the process wait until the last one is gone.
//   They then lock for real, where the writer's PENDING lock keeps them out (they wait
//   through their busy handler) until it has written. A yield that does not get there in
//   yieldMaxMs (a statement or read transaction keeps its lock) gives up, and the next
//   look comes yieldBackoffMs later.
// - A writer of this process is never kept out: before a handle asks for RESERVED or more,
//   every idle-held handle of the same file really unlocks (again at each retry), and while
//   a handle of the file is at RESERVED or above (or asking for it) unlocks are real and an
//   idle-held handle locks afresh, so the writer's PENDING lock is respected.
// - Each file (device and inode) has an epoch that changes whenever the process may have
//   stopped holding its SHARED lock without a break (the last handle holding it unlocks:
//   the epoch changes before the unlock), when a handle asks for RESERVED or more or comes
//   back down from it, when a handle writes or truncates the file, and when a handle opens
//   it (the engine reads the file's header with a descriptor of its own before attaching,
//   and closing that descriptor drops the process's POSIX locks on the file). Keyed on the
//   epoch, a handle that holds its SHARED lock answers from what it found itself at the
//   same epoch: the change counter, the size, and the absence of "-journal" and "-wal"
//   next to the file (the name-only access check is matched to the last handle this
//   thread locked, which is the pager asking).
//
// Why those answers are right: while the epoch stays, some handle of this process held a
// SHARED lock the whole time. No other process can then have written the file (writing
// takes EXCLUSIVE, which no SHARED lock allows), and no connection of this process has
// (it would have asked for RESERVED). So the counter and the size are what they were. A
// journal that another process created meanwhile belongs to a writer that never got
// EXCLUSIVE: the file holds no page of its, and SQLite would not roll it back while its
// writer lives (RESERVED) or would restore pages that are unchanged; it is looked at for
// real at the next epoch, as a crashed writer's hot journal is rolled back before anything
// is read. A "-wal" file only comes with WAL mode, which needs a write of the header.
// A table file replaced by another (a new inode) is another file with its own epoch; the
// engine notices it by its own stat and attaches the new one. A file rewritten in place
// with no SQLite lock at all is outside SQLite's protocol: it is seen at the next epoch.
//
// Temporary files, journals and in-memory databases go to the "unix" VFS unchanged.
//
// Every lock refused to a handle (SQLite's busy answer) is noted on its file with the time,
// by kind, so that a long transaction can learn whether it keeps another session out.

struct sqlite3_file;

namespace db {

class LingeringLockVfs {
public:
    static constexpr int lingerMs = 20;
    static constexpr int maxHoldMs = 100;
    static constexpr int yieldMaxMs = 250;
    static constexpr int yieldBackoffMs = 1000;

    // Registers the VFS as the process's default, once (before any connection opens a
    // file); false when SQLite has no "unix" VFS or refused it.
    static bool install() noexcept;

    // True when, within the last withinMs, another handle of this process was refused a lock
    // on the file that the lock this handle holds now keeps out (a handle of this VFS; false
    // for any other file). Any thread.
    static bool othersRefused(sqlite3_file* file, int withinMs) noexcept;
};

} // namespace db
