#pragma once
// Tells a session whether anything in its database folder may have been created, deleted or
// renamed since it last looked at a table's file (internal), so that a table file replaced
// behind it (a restore that writes a new file, another process renaming one over) is noticed
// without asking the file system about the file for every statement.
//
// One inotify instance serves the whole process; each watched folder counts its changes in a
// generation. Looking at a generation asks the kernel only whether events wait (one cheap
// call, no path lookup); waiting events are read then, the generation raised before they
// leave the queue, so that a change made before the question is always counted. Where the
// folder cannot be watched (no inotify, a network file system whose other clients' changes
// are not reported, the watch limit reached) or stops being watched (the folder itself was
// removed or renamed), there is no watch: callers look at the file every time, as before.
#include <QString>
#include <atomic>
#include <memory>

namespace db {

class FolderWatch {
public:
    // The process's watch of that folder, or null where it cannot be watched.
    static std::shared_ptr<FolderWatch> forFolder(const QString& folder);

    // The folder's current generation (reads the waiting events first). A value that equals
    // an earlier one means that nothing was created, deleted or renamed in the folder since.
    quint64 generation();
    // False once the folder itself went (its watch ended): every file must be looked at.
    bool valid() const { return m_valid.load(std::memory_order_acquire); }

    FolderWatch(int wd, const QString& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    friend class FolderWatchRegistry;
    int m_wd;
    QString m_folder;
    std::atomic<quint64> m_generation { 1 };
    std::atomic<bool> m_valid { true };
};

} // namespace db
