#pragma once
// Counts all system calls and context switches of running processes with "perf stat"
// (tracepoint raw_syscalls:sys_enter), from start() to stop(). Counting costs a little
// time per call, so it runs on a separate sampling round, never on the timed ones.
// Threads that start after start() are not counted.
#include <QProcess>
#include <sys/types.h>
#include <vector>

class PerfCounter {
public:
    // True when perf can count system calls on this machine (checked once).
    static bool available();

    bool start(const std::vector<pid_t>& pids);
    // Ends the count (SIGINT to the perf process this object started) and reads it.
    void stop();

    long long systemCalls() const { return m_systemCalls; }
    long long contextSwitches() const { return m_contextSwitches; }

private:
    QProcess m_perf;
    long long m_systemCalls = -1;
    long long m_contextSwitches = -1;
};
