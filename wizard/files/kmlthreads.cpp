#include "kmlthreads.h"

#include <sched.h>

#include <cerrno>

namespace kmlthreads
{

namespace
{

std::mutex starterMutex;
Starter starter;

} // namespace

int usableCpus()
{
    // The mask may be larger than a cpu_set_t on machines with many CPUs.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (rc == 0)
            return qMax(count, 1);
        if (error != EINVAL)
            break;
    }
    // The mask could not be read: the machine's core count may be far more
    // than this process may use, so assume one (the walk then stays on the
    // calling thread).
    return 1;
}

int workerThreads()
{
    const int workers = qMin(3, usableCpus() - 1);
    return workers < 2 ? 0 : workers;
}

std::thread start(std::function<void()> body)
{
    Starter s;
    {
        std::lock_guard<std::mutex> lock(starterMutex);
        s = starter;
    }
    return s ? s(std::move(body)) : std::thread(std::move(body));
}

Starter setStarter(Starter s)
{
    std::lock_guard<std::mutex> lock(starterMutex);
    std::swap(starter, s);
    return s;
}

} // namespace kmlthreads
