#pragma once
// After an update the device restarts its services; the update job polls it
// until it answers again or a time budget runs out. The budget runs on a
// monotonic clock: a run across midnight, or a change of the wall clock,
// neither ends the wait early nor stretches it.

#include <chrono>
#include <functional>

struct DeviceReturnWait {
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds budget{15000};
    std::chrono::milliseconds pause{1000};
    // The clock and the pause between polls; replaceable so the loop can be
    // driven without waiting for real.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep;

    // Calls `answered` until it returns true (result true) or the budget has
    // run out (result false), pausing between calls.
    bool run(const std::function<bool()> &answered) const;
};
