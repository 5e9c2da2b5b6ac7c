#pragma once
// Worker threads of the KML export: how many the process may use, how they
// are started, and the hand-over of their results in order.

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kmlthreads
{

// CPUs the process may run on (its affinity mask, as `taskset` narrows it);
// at least 1.
int usableCpus();

// Worker threads for work on a file at once: none (0) where the process has
// no CPUs to spare.
int workerThreads();

// Starts one thread running `body`; throws (std::system_error) when it cannot.
using Starter = std::function<std::thread(std::function<void()> body)>;
std::thread start(std::function<void()> body);
// Sets how later walks start their threads (empty: std::thread) and returns
// the starter before, so that a start that fails can be tried.
Starter setStarter(Starter starter);

// Runs produce(i, result) for i in [0, count) on `workers` threads and
// consume(i, result) on the calling thread, in order, while at most two
// results per worker wait; consume returns false to stop.
//
// Every way out stops the workers and joins them: the end, a stop, a throw
// from consume, a worker that cannot be started. A throw from produce(i)
// comes out of this call on the calling thread when result i is next; the
// results before it are consumed first, as if one thread had done the work.
template <typename Result, typename Produce, typename Consume>
void inOrder(qint64 count, int workers, const Produce &produce, const Consume &consume)
{
    const qint64 slotCount = 2 * qint64(workers);
    const auto slot = [slotCount](qint64 i) { return size_t(i % slotCount); };
    auto done = std::vector<Result>(size_t(slotCount));
    auto errors = std::vector<std::exception_ptr>(size_t(slotCount));
    std::vector<char> ready(size_t(slotCount), 0);
    std::mutex mutex;
    std::condition_variable changed;
    qint64 next = 0;   // the next one to produce
    qint64 handed = 0; // consumed
    bool quit = false;
    std::exception_ptr broken; // a worker failed outside produce: nothing more comes

    const auto work = [&] {
        try {
            for (;;) {
                qint64 i;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return quit || next >= count || next < handed + slotCount; });
                    if (quit || next >= count)
                        return;
                    i = next++;
                }
                Result r;
                std::exception_ptr error;
                try {
                    produce(i, r);
                } catch (...) {
                    error = std::current_exception();
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    done[slot(i)] = std::move(r);
                    errors[slot(i)] = error;
                    ready[slot(i)] = 1;
                }
                changed.notify_all();
                if (error)
                    return; // the calling thread throws when it reaches i
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!broken)
                broken = std::current_exception();
            quit = true;
        }
        changed.notify_all();
    };

    // Declared after what the workers use, so it ends them first.
    struct Joiner {
        std::mutex &mutex;
        std::condition_variable &changed;
        bool &quit;
        std::vector<std::thread> threads;
        ~Joiner()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                quit = true;
            }
            changed.notify_all();
            for (std::thread &t : threads) {
                if (t.joinable())
                    t.join();
            }
        }
    } joiner{mutex, changed, quit, {}};
    joiner.threads.reserve(size_t(workers)); // no throw between a start and its keeping
    for (int k = 0; k < workers; ++k)
        joiner.threads.push_back(start(work));

    for (qint64 i = 0; i < count; ++i) {
        Result r;
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ready[slot(i)] != 0 || broken; });
            if (ready[slot(i)]) {
                r = std::move(done[slot(i)]);
                error = std::move(errors[slot(i)]);
                errors[slot(i)] = nullptr;
                ready[slot(i)] = 0;
                ++handed;
            } else {
                error = broken;
            }
        }
        changed.notify_all();
        if (error)
            std::rethrow_exception(error);
        if (!consume(i, r))
            break;
    }
}

} // namespace kmlthreads
