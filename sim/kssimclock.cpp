/*
 * Serves as the host clock while an instance lives: each reading moves time on by a fixed step, so
 * tests don't depend on real time. Nested instances must end in reverse order, as each destructor
 * puts back the clock it displaced.
 */
#include "sim/kssimclock.h"

#include <thread>

KSCSimClock::KSCSimClock(std::time_t calendarStart)
    : m_nCalendarStart(calendarStart), m_pPrevious(Replace(this)) {}

KSCSimClock::~KSCSimClock() {
    Replace(m_pPrevious);
}

std::chrono::microseconds KSCSimClock::Monotonic() {
    return std::chrono::microseconds(m_nNow += m_nStep);
}

std::time_t KSCSimClock::Calendar() {
    // Reads through Monotonic(), so asking for the date also moves time on.
    return m_nCalendarStart + std::chrono::duration_cast<std::chrono::seconds>(Monotonic()).count();
}

void KSCSimClock::Sleep(std::chrono::microseconds duration) {
    Advance(duration);
    std::this_thread::yield();
}
