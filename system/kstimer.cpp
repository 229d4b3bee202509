/*
 * Stopwatches that add up microseconds from the 32-bit tick count and enter themselves in one
 * global list. While a timer runs, its total holds the time up to `m_uLastTick`, and a reading
 * adds what has passed since. `UpdateAllTimers` walks the list, brings the running timers in
 * update mode up to date and calls their `EvUpdate`; starting, stopping or resetting a timer sets
 * off that walk. A countdown in update mode stops itself from there once its time is up.
 */
#include "common/kstimer.h"

#include <mutex>
#include <utility>

#include "common/kstime.h"
#include "platform/ksclock.h"

// New timers go in front, so a walk meets the newest first. `constinit` makes the list ready
// before the constructor of any static timer runs.
constinit KSCTimer* KSCTimer::m_gpFirst = nullptr;
constinit std::atomic<uint32_t> KSCTimer::m_guTimers = 0;
// Changes only when `m_bRunning` flips, which `exchange` reports, so stopping a timer twice counts
// once.
constinit std::atomic<uint32_t> KSCTimer::m_guActive = 0;

namespace {

// `Update` takes in the time since the last tick once it is this many microseconds.
constexpr uint32_t gknUpdateInterval = 1'000'000'000;

// Guards the links of the list. A walk calls `Stop`, which walks again.
constinit std::recursive_mutex grListLock;

}  // namespace

// ---- KSCTimer ----

KSCTimer::KSCTimer() : m_uLastTick(kclTimeTicksGet()) {
    const std::lock_guard lock(grListLock);
    m_pNext = std::exchange(m_gpFirst, this);
    ++m_guTimers;
}

KSCTimer::~KSCTimer() {
    KSCTimer::Stop();
    const std::lock_guard lock(grListLock);
    KSCTimer** link = &m_gpFirst;
    while (*link != this)
        link = &(*link)->m_pNext;
    *link = m_pNext;
    --m_guTimers;
}

void KSCTimer::Start() {
    Stop();
    m_uMicroseconds = 0;
    m_uLastTick = kclTimeTicksGet();
    if (!m_bRunning.exchange(true))
        ++m_guActive;
}

void KSCTimer::Stop() {
    // Stopped before the update, or a timer that stops itself in `EvUpdate` would never return.
    if (m_bRunning.exchange(false)) {
        m_uMicroseconds += GetMicrosecondsSinceUpdate();
        --m_guActive;
    }
    UpdateAllTimers();
}

void KSCTimer::Reset() {
    UpdateAllTimers();
    m_uMicroseconds = 0;
    m_uLastTick = kclTimeTicksGet();
}

void KSCTimer::Update() {
    if (m_bUpdateMode)
        UpdateAllTimers();
    else if (m_bRunning && GetMicrosecondsSinceUpdate() >= gknUpdateInterval)
        CatchUp();
}

void KSCTimer::CatchUp() {
    // One reading of the clock ends the old stretch and begins the new one, so no tick is lost
    // between them. The unsigned difference survives a wrap, provided that fewer than 2^32 ticks
    // have passed.
    const uint32_t now = kclTimeTicksGet();
    m_uMicroseconds += kclTimeTicksToMicroseconds(now - std::exchange(m_uLastTick, now));
}

uint64_t KSCTimer::Reading() const {
    return m_uMicroseconds + (m_bRunning ? GetMicrosecondsSinceUpdate() : 0);
}

uint32_t KSCTimer::GetMicroseconds() const {
    // Starts over after about 71 minutes, when the total passes 32 bits. `GetMilliseconds` divides
    // before it narrows and lasts 1000 times as long.
    return static_cast<uint32_t>(Reading());
}

uint32_t KSCTimer::GetMilliseconds() const {
    return static_cast<uint32_t>(Reading() / 1000);
}

uint32_t KSCTimer::GetSeconds() const {
    return static_cast<uint32_t>(Reading() / 1'000'000);
}

uint32_t KSCTimer::GetMicrosecondsSinceUpdate() const {
    return kclTimeTicksToMicroseconds(kclTimeTicksGet() - m_uLastTick);
}

void KSCTimer::AddMicroseconds(uint32_t microseconds) {
    m_uMicroseconds += microseconds;
}

void KSCTimer::Sleep(uint32_t microseconds) {
    kclTimeTicksWait(microseconds);
}

void KSCTimer::SleepMSec(uint32_t milliseconds) {
    KSCHostClock::Get().Sleep(std::chrono::milliseconds(milliseconds));
}

uint32_t KSCTimer::GetResolution() const {
    return gkuPicosecondsPerTick;
}

void KSCTimer::StopAllTimers() {
    const std::lock_guard lock(grListLock);
    for (KSCTimer* timer = m_gpFirst; timer; timer = timer->m_pNext) {
        if (timer->m_bRunning)
            timer->Stop();
    }
}

void KSCTimer::UpdateAllTimers() {
    const std::lock_guard lock(grListLock);
    // The link is read after `EvUpdate` returns, so that call may stop its timer but must not
    // destroy it.
    for (KSCTimer* timer = m_gpFirst; timer; timer = timer->m_pNext) {
        if (timer->m_bUpdateMode && timer->m_bRunning) {
            timer->CatchUp();
            timer->EvUpdate();
        }
    }
}

uint32_t KSCTimer::GetElapsed() {
    return kclTimeTicksToMicroseconds(kclTimeTicksGet());
}

// ---- KSCTimerIterator ----

boolean_t KSCTimerIterator::Next() {
    const std::lock_guard lock(grListLock);
    // Past the last timer the position is null, and `Next` from there begins again at the first.
    m_pCurrent = m_pCurrent ? m_pCurrent->m_pNext : KSCTimer::m_gpFirst;
    return IsItemAvailable();
}

boolean_t KSCTimerIterator::Prev() {
    const std::lock_guard lock(grListLock);
    KSCTimer* timer = KSCTimer::m_gpFirst;
    // A null position matches the link of the last timer, so `Prev` from there finds the last one.
    while (timer && timer->m_pNext != m_pCurrent)
        timer = timer->m_pNext;
    m_pCurrent = timer;
    return IsItemAvailable();
}

// ---- KSCTimerCountdown ----

boolean_t KSCTimerCountdown::HasExpired() const {
    // A countdown that is not running counts as expired, even if it was never started.
    return !IsRunning() || GetMicroseconds() >= m_uDuration;
}

void KSCTimerCountdown::EvUpdate() {
    if (HasExpired())
        Stop();
}
