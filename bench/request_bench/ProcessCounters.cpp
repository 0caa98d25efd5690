#include "ProcessCounters.h"

#include <QDir>
#include <QFile>
#include <ctime>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first field of a schedstat file: nanoseconds spent on a CPU.
long long schedstatNs(const QString& path)
{
    return readFile(path).split(' ').value(0).toLongLong();
}

} // namespace

namespace ProcessCounters {

long long cpuNs(const std::vector<pid_t>& pids)
{
    long long total = 0;
    for (const pid_t pid : pids) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            total += schedstatNs(tasks + u'/' + tid + QStringLiteral("/schedstat"));
    }
    return total;
}

long long threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

} // namespace ProcessCounters
