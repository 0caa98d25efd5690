/*
 * Forks count children that spin until killed and records their PIDs; stop() kills and reaps each
 * one, and start() calls it first so that an earlier set never lingers.
 */
#include "BusyLoops.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

void BusyLoops::start(int count)
{
    stop();
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child only spins: no allocation, no lock, nothing of the parent's threads.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned long spins = 0;
            for (;;)
                spins = spins + 1;
        }
        // A failed fork returns -1 and is skipped, so running() may report fewer than count.
        if (pid > 0)
            m_pids.push_back(pid);
    }
}

void BusyLoops::stop()
{
    for (const pid_t pid : m_pids)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids)
        ::waitpid(pid, nullptr, 0);
    m_pids.clear();
}
