#include "db/LingeringLockVfs.h"
#include "db/IdleSweeper.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace db {

namespace {
using Clock = IdleSweeper::Clock;
constexpr auto linger = std::chrono::milliseconds(LingeringLockVfs::lingerMs);
constexpr auto maxHold = std::chrono::milliseconds(LingeringLockVfs::maxHoldMs);
constexpr auto yieldMax = std::chrono::milliseconds(LingeringLockVfs::yieldMaxMs);
constexpr auto yieldBackoff = std::chrono::milliseconds(LingeringLockVfs::yieldBackoffMs);
constexpr std::uint64_t noEpoch = 0;

sqlite3_vfs* g_unix = nullptr;

struct Handle;

// What the process knows of one file (device and inode), shared by its handles.
struct FileState {
    std::atomic<std::uint64_t> epoch { 1 };
    std::atomic<int> held { 0 }; // handles holding SHARED or more underneath
    std::atomic<int> writers { 0 }; // handles at RESERVED or above, or asking for it
    std::atomic<std::uint64_t> writerTurns { 0 }; // counts handles starting to write
    std::mutex mutex; // guards handles
    std::vector<std::shared_ptr<Handle>> handles;

    // The process's SHARED lock without a break since holdStart (while held > 0). Once it
    // has lasted maxHold, another process's writer is looked for (at most once a maxHold);
    // when one holds RESERVED, the file yields: no handle takes SHARED in-process until
    // every handle has really unlocked (the process's lock is gone), so that the writer's
    // PENDING lock, which refuses new SHARED locks, is met by all of them. A yield that
    // does not get there within yieldMax (a statement or transaction keeps its lock) ends,
    // and the next look waits yieldBackoff.
    std::atomic<Clock::rep> holdStart { 0 };
    std::atomic<Clock::rep> nextLook { 0 };
    std::atomic<bool> yielding { false };
    // When a lock of each kind was last refused to a handle of this process: SHARED (a
    // writer is committing), RESERVED (another handle writes), EXCLUSIVE (readers hold
    // SHARED). Read by the holders, which learn that they keep someone out.
    std::atomic<Clock::rep> refusedShared { 0 };
    std::atomic<Clock::rep> refusedReserved { 0 };
    std::atomic<Clock::rep> refusedExclusive { 0 };
    std::mutex yieldMutex; // guards yieldEnd, and yielding's changes
    std::condition_variable released;
    Clock::time_point yieldEnd;

    void bump() noexcept { epoch.fetch_add(1); }
    void forgetRefusals() noexcept
    {
        refusedShared = 0;
        refusedReserved = 0;
        refusedExclusive = 0;
    }
    void noteRefused(int level) noexcept
    {
        const Clock::rep now = Clock::now().time_since_epoch().count();
        (level <= SQLITE_LOCK_SHARED            ? refusedShared
                : level == SQLITE_LOCK_RESERVED ? refusedReserved
                                                : refusedExclusive)
            .store(now);
    }
    std::vector<std::shared_ptr<Handle>> snapshot()
    {
        std::lock_guard guard(mutex);
        return handles;
    }
    // The process's last SHARED lock on the file was really given up.
    void noteReleased() noexcept
    {
        if (!yielding.load())
            return;
        {
            std::lock_guard guard(yieldMutex);
            yielding = false;
        }
        released.notify_all();
    }
    // Starts a yield; true when one is under way.
    bool startYield(Clock::time_point now) noexcept
    {
        std::lock_guard guard(yieldMutex);
        if (!yielding.load() && held.load() > 0) {
            yieldEnd = now + yieldMax;
            yielding = true;
        }
        return yielding.load();
    }
    // Waits until the yield ends: every handle really unlocked, or yieldMax passed.
    void awaitRelease() noexcept
    {
        std::unique_lock guard(yieldMutex);
        released.wait_until(guard, yieldEnd, [this] { return !yielding.load() || held.load() == 0; });
        if (yielding.load() && held.load() > 0) {
            yielding = false;
            nextLook = (Clock::now() + yieldBackoff).time_since_epoch().count();
            guard.unlock();
            released.notify_all();
        } else {
            yielding = false;
        }
    }
};

// One open table file. Every call on it runs under its mutex: its own connection's calls,
// and other threads that unlock it while it is idle-held.
struct Handle : std::enable_shared_from_this<Handle> {
    std::mutex mutex;
    sqlite3_file* real = nullptr;
    std::shared_ptr<FileState> state;
    std::string journalName;
    std::string walName;
    bool closed = false;
    int level = SQLITE_LOCK_NONE; // what SQLite was told
    bool realShared = false; // the unix VFS holds SHARED or more for it
    bool writer = false; // counted in state->writers
    bool idle = false; // SQLite unlocked it, the SHARED lock stays
    Clock::time_point heldSince;
    Clock::time_point idleSince;
    // What a real call found at an epoch.
    std::uint64_t counterEpoch = noEpoch;
    unsigned char counter[16] = {};
    std::uint64_t sizeEpoch = noEpoch;
    sqlite3_int64 size = 0;
    std::uint64_t journalAbsentEpoch = noEpoch;
    std::uint64_t walAbsentEpoch = noEpoch;

    bool holding() const { return !closed && realShared && level >= SQLITE_LOCK_SHARED; }

    // Gives up the SHARED lock underneath. The epoch moves before the process may stop
    // holding the lock.
    void unlockForReal() noexcept
    {
        if (!realShared)
            return;
        const bool last = state->held.fetch_sub(1) == 1;
        if (last)
            state->bump();
        real->pMethods->xUnlock(real, SQLITE_LOCK_NONE);
        realShared = false;
        idle = false;
        if (last)
            state->noteReleased();
    }

    // Under the mutex, before a SHARED lock: true when the file yields to another
    // process's writer (started here when the process's lock has lasted maxHold and a
    // writer of another process holds RESERVED).
    bool mustYield(Clock::time_point now) noexcept
    {
        if (state->yielding.load())
            return true;
        const Clock::rep at = now.time_since_epoch().count();
        Clock::rep look = state->nextLook.load();
        const std::uint64_t turns = state->writerTurns.load();
        if (state->held.load() == 0 || state->writers.load() > 0 || at < look
            || now - Clock::time_point(Clock::duration(state->holdStart.load())) < maxHold
            || !state->nextLook.compare_exchange_strong(look, (now + maxHold).time_since_epoch().count()))
            return false;
        int reserved = 0;
        // RESERVED held in this process, even for a moment during the look, is no other
        // process's writer.
        if (real->pMethods->xCheckReservedLock(real, &reserved) != SQLITE_OK || !reserved
            || state->writers.load() > 0 || state->writerTurns.load() != turns)
            return false;
        return state->startYield(now);
    }

    // Comes down from RESERVED or above to SHARED.
    int leaveWriting() noexcept
    {
        if (!writer)
            return SQLITE_OK;
        const int rc = real->pMethods->xUnlock(real, SQLITE_LOCK_SHARED);
        writer = false;
        state->writers.fetch_sub(1);
        state->bump();
        level = std::min(level, int(SQLITE_LOCK_SHARED));
        return rc;
    }

    std::uint64_t* absentSlot(const char* name)
    {
        if (journalName == name)
            return &journalAbsentEpoch;
        if (walName == name)
            return &walAbsentEpoch;
        return nullptr;
    }
};

// Really unlocks every idle-held handle of a file but one. The file's mutex only for the
// list, then each handle's own.
void unlockIdle(FileState& state, const Handle* except) noexcept
{
    std::vector<std::shared_ptr<Handle>> handles;
    try {
        handles = state.snapshot();
    } catch (...) { // no memory for the list: the writer's lock is refused and tried again
        return;
    }
    for (const std::shared_ptr<Handle>& h : handles) {
        if (h.get() == except)
            continue;
        std::lock_guard guard(h->mutex);
        if (!h->closed && h->idle)
            h->unlockForReal();
    }
}

// Every file's state, and the thread that unlocks idle-held handles. Never destroyed: the
// thread may still use it while the process exits.
struct Registry {
    std::mutex mutex; // guards files
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FileState>> files;
    IdleSweeper sweeper { linger, [this](Clock::time_point* next) { return sweep(next); } };

    static Registry& instance()
    {
        static Registry* registry = new Registry;
        return *registry;
    }

    std::shared_ptr<FileState> stateFor(dev_t device, ino_t inode)
    {
        std::lock_guard guard(mutex);
        for (auto it = files.begin(); it != files.end();)
            it = it->second.expired() ? files.erase(it) : std::next(it);
        std::weak_ptr<FileState>& slot = files[{ device, inode }];
        std::shared_ptr<FileState> state = slot.lock();
        if (!state) {
            state = std::make_shared<FileState>();
            slot = state;
        }
        return state;
    }

    std::vector<std::shared_ptr<FileState>> liveStates()
    {
        std::lock_guard guard(mutex);
        std::vector<std::shared_ptr<FileState>> states;
        for (auto& [key, weak] : files) {
            if (std::shared_ptr<FileState> state = weak.lock())
                states.push_back(std::move(state));
        }
        return states;
    }

    // Unlocks the handles idle for lingerMs; true when some stay idle-held, with the
    // earliest end of their lingering in next.
    bool sweep(Clock::time_point* next)
    {
        bool lingering = false;
        const Clock::time_point now = Clock::now();
        for (const std::shared_ptr<FileState>& state : liveStates()) {
            for (const std::shared_ptr<Handle>& h : state->snapshot()) {
                std::lock_guard guard(h->mutex);
                if (h->closed || !h->idle)
                    continue;
                if (now - h->idleSince >= linger) {
                    h->unlockForReal();
                } else {
                    lingering = true;
                    *next = std::min(*next, h->idleSince + linger);
                }
            }
        }
        return lingering;
    }
};

// The last handle this thread locked: the pager asks about its journal right after.
thread_local std::shared_ptr<Handle> t_lastLocked;

struct ShimFile {
    sqlite3_file base;
    Handle* handle; // null: forwarded unchanged
    sqlite3_file* real; // the unix VFS's file, right after this
};

constexpr int realOffset = int((sizeof(ShimFile) + 7) & ~size_t(7));

ShimFile* shim(sqlite3_file* file)
{
    return reinterpret_cast<ShimFile*>(file);
}

// Runs a call on the real file, under the handle's mutex when it has one.
template <typename F> int forward(sqlite3_file* file, F&& call)
{
    ShimFile* s = shim(file);
    if (!s->handle)
        return call(s->real);
    std::lock_guard guard(s->handle->mutex);
    return call(s->real);
}

int fileClose(sqlite3_file* file)
{
    ShimFile* s = shim(file);
    Handle* h = s->handle;
    if (!h)
        return s->real->pMethods->xClose(s->real);
    std::shared_ptr<Handle> keep = h->shared_from_this();
    int rc;
    {
        std::lock_guard guard(h->mutex);
        if (h->writer) {
            h->writer = false;
            h->state->writers.fetch_sub(1);
            h->state->bump();
        }
        const bool last = h->realShared && h->state->held.fetch_sub(1) == 1;
        if (last)
            h->state->bump(); // the close unlocks
        h->realShared = false;
        h->idle = false;
        rc = s->real->pMethods->xClose(s->real);
        h->closed = true;
        if (last)
            h->state->noteReleased();
    }
    {
        std::lock_guard guard(h->state->mutex);
        auto& list = h->state->handles;
        list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    }
    s->handle = nullptr;
    return rc;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    ShimFile* s = shim(file);
    Handle* h = s->handle;
    if (!h || amount != 16 || offset != 24)
        return forward(file, [&](sqlite3_file* r) { return r->pMethods->xRead(r, buffer, amount, offset); });
    // The change counter, read at the start of every read transaction.
    std::lock_guard guard(h->mutex);
    if (!h->holding())
        return s->real->pMethods->xRead(s->real, buffer, amount, offset);
    const std::uint64_t epoch = h->state->epoch.load();
    if (h->counterEpoch == epoch) {
        std::memcpy(buffer, h->counter, sizeof h->counter);
        return SQLITE_OK;
    }
    const int rc = s->real->pMethods->xRead(s->real, buffer, amount, offset);
    if (rc == SQLITE_OK && h->state->epoch.load() == epoch) {
        std::memcpy(h->counter, buffer, sizeof h->counter);
        h->counterEpoch = epoch;
    }
    return rc;
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const int rc
        = forward(file, [&](sqlite3_file* r) { return r->pMethods->xWrite(r, data, amount, offset); });
    if (Handle* h = shim(file)->handle)
        h->state->bump();
    return rc;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    const int rc = forward(file, [&](sqlite3_file* r) { return r->pMethods->xTruncate(r, size); });
    if (Handle* h = shim(file)->handle)
        h->state->bump();
    return rc;
}

int fileSync(sqlite3_file* file, int flags)
{
    return forward(file, [&](sqlite3_file* r) { return r->pMethods->xSync(r, flags); });
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    ShimFile* s = shim(file);
    Handle* h = s->handle;
    if (!h)
        return s->real->pMethods->xFileSize(s->real, size);
    std::lock_guard guard(h->mutex);
    if (!h->holding())
        return s->real->pMethods->xFileSize(s->real, size);
    const std::uint64_t epoch = h->state->epoch.load();
    if (h->sizeEpoch == epoch) {
        *size = h->size;
        return SQLITE_OK;
    }
    const int rc = s->real->pMethods->xFileSize(s->real, size);
    if (rc == SQLITE_OK && h->state->epoch.load() == epoch) {
        h->size = *size;
        h->sizeEpoch = epoch;
    }
    return rc;
}

void rememberLocked(Handle* h)
{
    if (t_lastLocked.get() != h)
        t_lastLocked = h->shared_from_this();
}

int fileLock(sqlite3_file* file, int level)
{
    ShimFile* s = shim(file);
    Handle* h = s->handle;
    if (!h)
        return s->real->pMethods->xLock(s->real, level);
    FileState& state = *h->state;
    if (level > SQLITE_LOCK_SHARED) {
        {
            std::lock_guard guard(h->mutex);
            if (!h->writer) {
                h->writer = true;
                state.writers.fetch_add(1);
                state.writerTurns.fetch_add(1);
            }
        }
        state.bump();
        unlockIdle(state, h); // again at every retry of SQLite's busy handler
        std::lock_guard guard(h->mutex);
        const int rc = s->real->pMethods->xLock(s->real, level);
        if (rc == SQLITE_OK)
            h->level = std::max(h->level, level);
        else if (rc == SQLITE_BUSY)
            state.noteRefused(level);
        return rc;
    }
    bool yield = false;
    {
        std::lock_guard guard(h->mutex);
        const Clock::time_point now = Clock::now();
        yield = level == SQLITE_LOCK_SHARED && h->mustYield(now);
        if (h->idle) {
            h->idle = false;
            if (!yield && state.writers.load() == 0 && now - h->heldSince < maxHold) {
                h->level = SQLITE_LOCK_SHARED;
                rememberLocked(h);
                return SQLITE_OK;
            }
            h->unlockForReal(); // a writer waits, or held long enough: lock afresh
        }
    }
    if (yield) { // no handle mutex held: the others' unlocks need them
        unlockIdle(state, nullptr);
        state.awaitRelease();
    }
    std::lock_guard guard(h->mutex);
    const int rc = s->real->pMethods->xLock(s->real, level);
    if (rc == SQLITE_OK && level >= SQLITE_LOCK_SHARED) {
        if (!h->realShared) {
            h->realShared = true;
            h->heldSince = Clock::now();
            if (state.held.fetch_add(1) == 0)
                state.holdStart = h->heldSince.time_since_epoch().count();
        }
        h->level = std::max(h->level, level);
        rememberLocked(h);
    } else if (rc == SQLITE_BUSY) {
        state.noteRefused(level);
    }
    return rc;
}

int fileUnlock(sqlite3_file* file, int level)
{
    ShimFile* s = shim(file);
    Handle* h = s->handle;
    if (!h)
        return s->real->pMethods->xUnlock(s->real, level);
    std::lock_guard guard(h->mutex);
    int rc = h->leaveWriting();
    if (level >= SQLITE_LOCK_SHARED) {
        if (rc == SQLITE_OK)
            rc = s->real->pMethods->xUnlock(s->real, level);
        h->level = std::min(h->level, level);
        return rc;
    }
    h->level = SQLITE_LOCK_NONE;
    if (!h->realShared)
        return rc == SQLITE_OK ? s->real->pMethods->xUnlock(s->real, level) : rc;
    if (h->idle)
        return rc;
    if (rc == SQLITE_OK && h->state->writers.load() == 0 && !h->state->yielding.load()
        && Clock::now() - h->heldSince < maxHold) {
        h->idle = true;
        h->idleSince = Clock::now();
        try {
            Registry::instance().sweeper.noteIdle();
            return SQLITE_OK;
        } catch (...) { // no thread to end the lingering: unlock now
        }
    }
    h->unlockForReal();
    return rc;
}

int fileCheckReservedLock(sqlite3_file* file, int* out)
{
    return forward(file, [&](sqlite3_file* r) { return r->pMethods->xCheckReservedLock(r, out); });
}

int fileControl(sqlite3_file* file, int op, void* arg)
{
    const int rc = forward(file, [&](sqlite3_file* r) { return r->pMethods->xFileControl(r, op, arg); });
    if (op == SQLITE_FCNTL_SIZE_HINT) { // may extend the file
        if (Handle* h = shim(file)->handle)
            h->state->bump();
    }
    return rc;
}

int fileSectorSize(sqlite3_file* file)
{
    return forward(file, [](sqlite3_file* r) { return r->pMethods->xSectorSize(r); });
}

int fileDeviceCharacteristics(sqlite3_file* file)
{
    return forward(file, [](sqlite3_file* r) { return r->pMethods->xDeviceCharacteristics(r); });
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    return forward(file, [&](sqlite3_file* r) {
        return r->pMethods->iVersion >= 2 ? r->pMethods->xShmMap(r, region, size, extend, out)
                                          : SQLITE_IOERR_SHMMAP;
    });
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return forward(file, [&](sqlite3_file* r) {
        return r->pMethods->iVersion >= 2 ? r->pMethods->xShmLock(r, offset, n, flags) : SQLITE_IOERR_SHMLOCK;
    });
}

void fileShmBarrier(sqlite3_file* file)
{
    forward(file, [](sqlite3_file* r) {
        if (r->pMethods->iVersion >= 2)
            r->pMethods->xShmBarrier(r);
        return SQLITE_OK;
    });
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return forward(file, [&](sqlite3_file* r) {
        return r->pMethods->iVersion >= 2 ? r->pMethods->xShmUnmap(r, deleteFlag) : SQLITE_OK;
    });
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    return forward(file, [&](sqlite3_file* r) {
        if (r->pMethods->iVersion >= 3)
            return r->pMethods->xFetch(r, offset, amount, out);
        *out = nullptr;
        return SQLITE_OK;
    });
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return forward(file, [&](sqlite3_file* r) {
        return r->pMethods->iVersion >= 3 ? r->pMethods->xUnfetch(r, offset, page) : SQLITE_OK;
    });
}

const sqlite3_io_methods g_methods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

// Starts keeping track of a table file just opened (when it is still the file at name).
void track(ShimFile* s, const char* name, const struct stat& before)
{
    struct stat after;
    if (::stat(name, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
        return; // replaced while it was opened: not matched to a state
    auto h = std::make_shared<Handle>();
    h->real = s->real;
    h->journalName = std::string(name) + "-journal";
    h->walName = std::string(name) + "-wal";
    h->state = Registry::instance().stateFor(after.st_dev, after.st_ino);
    {
        std::lock_guard guard(h->state->mutex);
        // The first handle of a file: a state kept from a file that had the same inode
        // before (a closed handle may outlive its file) tells nothing of this one's lockers.
        if (h->state->handles.empty())
            h->state->forgetRefusals();
        h->state->handles.push_back(h);
    }
    s->handle = h.get();
    // Another descriptor of the file may just have been closed (dropping the process's
    // locks on it): idle-held handles lock afresh and cached answers are dropped.
    h->state->bump();
    unlockIdle(*h->state, h.get());
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    ShimFile* s = shim(file);
    s->base.pMethods = nullptr;
    s->handle = nullptr;
    s->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset);
    struct stat before;
    const bool tableFile = name && (flags & SQLITE_OPEN_MAIN_DB) && !(flags & SQLITE_OPEN_DELETEONCLOSE)
        && ::stat(name, &before) == 0;
    const int rc = g_unix->xOpen(g_unix, name, s->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (s->real->pMethods)
            s->real->pMethods->xClose(s->real);
        return rc;
    }
    s->base.pMethods = &g_methods;
    if (tableFile) {
        try {
            track(s, name, before);
        } catch (...) { // no memory for the state: forwarded unchanged
            s->handle = nullptr;
        }
    }
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    Handle* h = t_lastLocked.get();
    std::uint64_t* slot = flags == SQLITE_ACCESS_EXISTS && h && name ? h->absentSlot(name) : nullptr;
    if (!slot)
        return g_unix->xAccess(g_unix, name, flags, out);
    std::lock_guard guard(h->mutex);
    if (!h->holding())
        return g_unix->xAccess(g_unix, name, flags, out);
    const std::uint64_t epoch = h->state->epoch.load();
    if (*slot == epoch) {
        *out = 0;
        return SQLITE_OK;
    }
    const int rc = g_unix->xAccess(g_unix, name, flags, out);
    if (rc == SQLITE_OK && *out == 0 && h->state->epoch.load() == epoch)
        *slot = epoch;
    return rc;
}

} // namespace

bool LingeringLockVfs::othersRefused(sqlite3_file* file, int withinMs) noexcept
{
    if (!file || file->pMethods != &g_methods || !shim(file)->handle)
        return false;
    Handle* h = shim(file)->handle;
    int level = SQLITE_LOCK_NONE;
    {
        std::lock_guard guard(h->mutex);
        if (!h->closed)
            level = h->level;
    }
    const FileState& state = *h->state;
    const Clock::rep since = (Clock::now() - std::chrono::milliseconds(withinMs)).time_since_epoch().count();
    const auto recent
        = [since](const std::atomic<Clock::rep>& at) { return at.load() != 0 && at.load() >= since; };
    // SHARED keeps out EXCLUSIVE; RESERVED keeps out another RESERVED; PENDING and EXCLUSIVE
    // keep out SHARED as well.
    if (level == SQLITE_LOCK_SHARED)
        return recent(state.refusedExclusive);
    if (level >= SQLITE_LOCK_RESERVED)
        return recent(state.refusedReserved) || (level >= SQLITE_LOCK_PENDING && recent(state.refusedShared));
    return false;
}

bool LingeringLockVfs::install() noexcept
{
    static const bool installed = [] {
        g_unix = sqlite3_vfs_find("unix");
        if (!g_unix)
            return false;
        // Every call but opening a file and the access check is the unix VFS's own: those
        // look at no more of the VFS than its path length and its pAppData, copied here.
        static sqlite3_vfs vfs = *g_unix;
        vfs.pNext = nullptr;
        vfs.szOsFile = realOffset + g_unix->szOsFile;
        vfs.zName = "unix-lingering";
        vfs.xOpen = vfsOpen;
        vfs.xAccess = vfsAccess;
        return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    }();
    return installed;
}

} // namespace db
