/*
 * Runs perf stat as a child process attached to the given PIDs, with comma-separated output, and
 * parses both event totals from its standard error once stop() interrupts it. available() probes
 * only once whether perf can count the system call tracepoint.
 */
#include "PerfCounter.h"

#include <QStandardPaths>
#include <QStringList>
#include <csignal>

namespace {
// The order matters: stop() matches the first entry to system calls and the second to context
// switches.
const QStringList Events { QStringLiteral("raw_syscalls:sys_enter"), QStringLiteral("context-switches") };
}

bool PerfCounter::available()
{
    static const bool ok = [] {
        if (QStandardPaths::findExecutable(QStringLiteral("perf")).isEmpty())
            return false;
        QProcess probe;
        probe.start(QStringLiteral("perf"),
            { QStringLiteral("stat"), QStringLiteral("-x,"), QStringLiteral("-e"), Events.first(),
                QStringLiteral("--"), QStringLiteral("true") });
        // Perf may still exit with 0 for an event it cannot count, so "<not supported>" in its
        // report also fails the probe.
        return probe.waitForFinished(10000) && probe.exitCode() == 0
            && !probe.readAllStandardError().contains("<not supported>");
    }();
    return ok;
}

bool PerfCounter::start(const std::vector<pid_t>& pids)
{
    QStringList list;
    for (const pid_t pid : pids)
        list << QString::number(pid);
    m_perf.start(QStringLiteral("perf"),
        { QStringLiteral("stat"), QStringLiteral("-x,"), QStringLiteral("-e"), Events.join(u','),
            QStringLiteral("-p"), list.join(u',') });
    return m_perf.waitForStarted(5000);
}

void PerfCounter::stop()
{
    if (m_perf.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_perf.processId()), SIGINT);
    if (!m_perf.waitForFinished(10000)) {
        m_perf.kill();
        m_perf.waitForFinished(5000);
    }
    // CSV lines: count,unit,event,...
    for (const QByteArray& line : m_perf.readAllStandardError().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 3)
            continue;
        bool ok = false;
        // A line with a non-numeric count is skipped, so an event perf could not count keeps its
        // -1.
        const long long count = fields.at(0).toLongLong(&ok);
        if (!ok)
            continue;
        if (fields.at(2) == Events.at(0).toLatin1())
            m_systemCalls = count;
        else if (fields.at(2) == Events.at(1).toLatin1())
            m_contextSwitches = count;
    }
}
