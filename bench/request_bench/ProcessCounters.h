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

} // namespace ProcessCounters
