#include "kmlthreads.h"

namespace kmlthreads
{

namespace
{

std::mutex starterMutex;
Starter starter;

} // namespace

int usableCpus()
{
    return int(qMax(std::thread::hardware_concurrency(), 1u));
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
