#pragma once
// Other work on the machine, under control: N processes that each spin on a CPU without a
// system call, from start() until stop() (or until the benchmark ends, also when it is
// killed). Processes of their own, so that they are counted neither as the benchmark's
// client nor as a server, and the scheduler treats them as any other program.
#include <sys/types.h>
#include <vector>

class BusyLoops {
public:
    BusyLoops() = default;
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    ~BusyLoops() { stop(); }

    void start(int count);
    void stop();
    int running() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};
