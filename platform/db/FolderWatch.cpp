#include "db/FolderWatch.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <mutex>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "db/DbLogging.h"

namespace db {

namespace {
// Local file systems, whose changes inotify reports whoever makes them. On a network file
// system it sees only this machine's own.
bool reportsEveryChange(const QByteArray& path)
{
    struct statfs fs;
    if (::statfs(path.constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // F2FS
    case 0x2FC12FC1: // ZFS
    case 0x794C7630: // overlayfs
        return true;
    default:
        return false;
    }
}

constexpr uint32_t watchedEvents
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
} // namespace

// The process's inotify instance and its folders. Never destroyed: sessions held by other
// globals may still look at their folders while the program exits.
class FolderWatchRegistry {
public:
    static FolderWatchRegistry& instance()
    {
        static auto* registry = new FolderWatchRegistry;
        return *registry;
    }

    std::shared_ptr<FolderWatch> forFolder(const QString& folder)
    {
        if (m_fd < 0)
            return nullptr;
        const QString key = QDir::cleanPath(QDir(folder).absolutePath());
        std::lock_guard lock(m_mutex);
        drainLocked();
        if (auto known = m_byFolder.value(key).lock(); known && known->valid())
            return known;
        const QByteArray path = QFile::encodeName(key);
        if (!reportsEveryChange(path))
            return nullptr;
        const int wd = ::inotify_add_watch(m_fd, path.constData(), watchedEvents);
        if (wd < 0) {
            qCDebug(lcDb) << "Not watching" << key << "for replaced tables:" << strerror(errno);
            return nullptr;
        }
        // One watch per folder in the kernel: a folder watched again gets the same number.
        auto watch = m_byWd.value(wd).lock();
        if (!watch || !watch->valid()) {
            watch = std::make_shared<FolderWatch>(wd, key);
            m_byWd.insert(wd, watch);
        }
        m_byFolder.insert(key, watch);
        return watch;
    }

    // Reads the waiting events, if any: the generations of their folders are raised.
    void drain()
    {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0 || waiting <= 0)
            return;
        std::lock_guard lock(m_mutex);
        drainLocked();
    }

    // The last session of a folder is done with it: its kernel watch goes.
    void release(FolderWatch& watch)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_byWd.find(watch.m_wd); it != m_byWd.end() && it->expired()) {
            m_byWd.erase(it);
            if (watch.valid())
                ::inotify_rm_watch(m_fd, watch.m_wd);
        }
        if (const auto it = m_byFolder.find(watch.m_folder); it != m_byFolder.end() && it->expired())
            m_byFolder.erase(it);
    }

private:
    FolderWatchRegistry()
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0)
            qCDebug(lcDb) << "No inotify: table files are looked at for every statement:" << strerror(errno);
    }

    void drainLocked()
    {
        // Every watched folder counts a change before the events leave the queue: a session
        // that finds the queue empty then finds the raised generation. Events are rare (a
        // journal made and removed for each write); which folder they concern is decided below.
        for (auto it = m_byWd.cbegin(); it != m_byWd.cend(); ++it) {
            if (auto watch = it.value().lock())
                watch->m_generation.fetch_add(1, std::memory_order_acq_rel);
        }
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (!(event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)))
                    continue;
                // The folder itself went: its files are looked at every time from now on.
                if (auto watch = m_byWd.value(event->wd).lock()) {
                    watch->m_valid.store(false, std::memory_order_release);
                    m_byFolder.remove(watch->m_folder);
                }
                m_byWd.remove(event->wd);
            }
        }
    }

    int m_fd;
    std::recursive_mutex m_mutex; // a watch's last owner may be a local of the registry's own
    QHash<int, std::weak_ptr<FolderWatch>> m_byWd;
    QHash<QString, std::weak_ptr<FolderWatch>> m_byFolder;
};

std::shared_ptr<FolderWatch> FolderWatch::forFolder(const QString& folder)
{
    return FolderWatchRegistry::instance().forFolder(folder);
}

FolderWatch::FolderWatch(int wd, const QString& folder)
    : m_wd(wd)
    , m_folder(folder)
{
}

FolderWatch::~FolderWatch()
{
    FolderWatchRegistry::instance().release(*this);
}

quint64 FolderWatch::generation()
{
    FolderWatchRegistry::instance().drain();
    return m_generation.load(std::memory_order_acquire);
}

} // namespace db
