// Simulated time, for running the library's waits without waiting.
#pragma once

#include <atomic>

#include "platform/ksclock.h"

// The clock of the process for as long as it lives. Time starts at 0 and passes only when a thread
// sleeps, when it is advanced, or by a set amount at each reading.
class KSCSimClock : public KSCHostClock {
public:
    explicit KSCSimClock(std::time_t calendarStart = 0);
    ~KSCSimClock() override;
    KSCSimClock(const KSCSimClock&) = delete;
    KSCSimClock& operator=(const KSCSimClock&) = delete;

    void Advance(std::chrono::microseconds duration) { m_nNow += duration.count(); }

    // For code that polls the clock without sleeping.
    void SetStepPerReading(std::chrono::microseconds step) { m_nStep = step.count(); }

    std::chrono::microseconds Monotonic() override;
    std::time_t Calendar() override;
    void Sleep(std::chrono::microseconds duration) override;

private:
    const std::time_t m_nCalendarStart;
    std::atomic<int64_t> m_nNow = 0;
    std::atomic<int64_t> m_nStep = 0;
    KSCHostClock* m_pPrevious;
};
