// The host's time. Everything in the library that reads a clock or sleeps does so here, so that a
// simulation can stand in for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

// This class is the real clock. Any thread may call it.
class KSCHostClock {
public:
    // One turn of the scheduler, the unit of the library's short waits.
    static constexpr std::chrono::milliseconds gknSchedulerTick{10};

    static KSCHostClock& Get();

    // Borrows `clock` (null: the real one) as the clock of the process and answers the previous.
    static KSCHostClock* Replace(KSCHostClock* clock);

    virtual ~KSCHostClock() = default;

    // Never goes back; its origin is arbitrary.
    virtual std::chrono::microseconds Monotonic();

    virtual std::time_t Calendar();

    // A duration of 0 only lets other threads run.
    virtual void Sleep(std::chrono::microseconds duration);
};
