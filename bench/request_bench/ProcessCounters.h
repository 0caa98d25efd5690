#pragma once
// CPU time of running processes and threads, in nanoseconds: for other processes from
// /proc (schedstat, the scheduler's clock; 0 where it cannot be read).
#include <sys/types.h>
#include <vector>

namespace ProcessCounters {

// CPU time of all live threads of the given processes.
long long cpuNs(const std::vector<pid_t>& pids);

// The same for the calling thread alone.
long long threadCpuNs();

// The live child processes of parent.
std::vector<pid_t> childrenOf(pid_t parent);

// CPU time of parent's children that have ended and were waited for (user and system,
// in clock ticks of 10 ms or so, from /proc/<parent>/stat).
long long endedChildrenCpuNs(pid_t parent);

} // namespace ProcessCounters
