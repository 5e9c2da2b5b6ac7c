#include "cpucount.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>

int usableCpuCount()
{
    // The mask may be wider than a cpu_set_t on machines with many CPUs:
    // grow it until the kernel's fits.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int result = sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const bool tooNarrow = result != 0 && errno == EINVAL;
        CPU_FREE(set);
        if (result == 0)
            return std::max(count, 1);
        if (!tooNarrow)
            break;
    }
    // The mask could not be read: the machine's core count may be far more
    // than this process may use, so assume one.
    return 1;
}
