#include "parallel/available_threads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

unsigned availableThreads()
{
    // The affinity mask, not the machine's count: under taskset or a CPU
    // quota of a container the work spreads over the processors it may use.
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        const int count = CPU_COUNT(&cpus);
        if (count > 0)
            return unsigned(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}
