// Stopwatches on the tick source.
#pragma once

#include <atomic>

#include "common/ksobject.h"
#include "common/kstypes.h"

// Stopped at zero when new. A timer is used by one thread at a time, but any thread may have timers
// of its own; `StopAllTimers`, update mode and iterators reach those of every thread.
class KSCTimer {
public:
    KSCTimer();
    KSCTimer(const KSCTimer&) = delete;
    KSCTimer& operator=(const KSCTimer&) = delete;
    virtual ~KSCTimer();

    // From zero, also when running.
    virtual void Start();

    // Freezes the reading.
    virtual void Stop();

    // Zeroes the reading and leaves the timer running or stopped.
    virtual void Reset();

    // Ticks wrap after 71 minutes, so a timer that runs longer needs this at least every 50.
    void Update();

    boolean_t IsRunning() const { return m_bRunning; }

    // Each wraps at 32 bits.
    uint32_t GetMicroseconds() const;
    uint32_t GetMilliseconds() const;
    uint32_t GetSeconds() const;

    uint32_t GetMicrosecondsSinceUpdate() const;
    void AddMicroseconds(uint32_t microseconds);

    // Waits at least that long. The reading of a stopped timer stays as it is.
    void Sleep(uint32_t microseconds);
    void SleepMSec(uint32_t milliseconds);

    // Picoseconds.
    uint32_t GetResolution() const;

    // The tick source is always at full resolution, calibrated and free-running, so these three
    // have nothing to do.
    void EnableHighResolution() {}
    static void Calibrate() {}
    static void Restart() {}

    static uint32_t GetTimerCount() { return m_guTimers; }
    static uint32_t GetActiveCount() { return m_guActive; }
    static boolean_t AreAnyRunning() { return m_guActive != 0; }
    static void StopAllTimers();

    // Brings every running timer in update mode up to date and calls its `EvUpdate`. Starting,
    // stopping or resetting any timer does this too.
    static void UpdateAllTimers();

    // The tick source's own count, in microseconds.
    static uint32_t GetElapsed();

protected:
    // Off when new. `EvUpdate` may stop timers but not destroy them.
    void SetUpdateMode(boolean_t on) { m_bUpdateMode = on; }
    virtual void EvUpdate() {}

private:
    friend class KSCTimerIterator;

    uint64_t Reading() const;
    void CatchUp();

    static KSCTimer* m_gpFirst;
    static std::atomic<uint32_t> m_guTimers;
    static std::atomic<uint32_t> m_guActive;

    KSCTimer* m_pNext = nullptr;
    uint64_t m_uMicroseconds = 0;  // counted up to `m_uLastTick`
    uint32_t m_uLastTick = 0;
    std::atomic<bool> m_bRunning = false;
    std::atomic<bool> m_bUpdateMode = false;
};

// Walks all timers, newest first. The timer that it stands on must not be destroyed meanwhile.
class KSCTimerIterator : public KSCIterator {
public:
    boolean_t Next() override;
    boolean_t Prev() override;
    void Reset() override { m_pCurrent = nullptr; }
    boolean_t IsItemAvailable() const override { return m_pCurrent != nullptr; }

    KSCTimer* Item() const { return m_pCurrent; }

private:
    KSCTimer* m_pCurrent = nullptr;
};

// In update mode it stops itself once it has expired.
class KSCTimerCountdown : public KSCTimer {
public:
    // 0 when new.
    void SetDuration(uint32_t microseconds) { m_uDuration = microseconds; }

    // A countdown that is not running has expired.
    boolean_t HasExpired() const;

protected:
    void EvUpdate() override;

private:
    uint32_t m_uDuration = 0;
};
