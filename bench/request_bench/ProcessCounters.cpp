#include "ProcessCounters.h"

#include <QDir>
#include <QFile>
#include <ctime>
#include <unistd.h>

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

// The fields of /proc/<pid>/stat after the command name: [0] is the state, [1] the parent.
QList<QByteArray> statFields(pid_t pid)
{
    const QByteArray text = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : text.mid(close + 2).split(' ');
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

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number && statFields(pid).value(1).toInt() == parent)
            children.push_back(pid);
    }
    return children;
}

long long endedChildrenCpuNs(pid_t parent)
{
    // Fields 16 and 17 of the file (cutime, cstime): 13 and 14 after the command name.
    const QList<QByteArray> fields = statFields(parent);
    if (fields.size() < 15)
        return 0;
    const long long ticks = fields.at(13).toLongLong() + fields.at(14).toLongLong();
    return ticks * (1000000000LL / sysconf(_SC_CLK_TCK));
}

} // namespace ProcessCounters
