// An object that threads take turns at, and the guard for one turn.
#pragma once

#include "common/kssemaphore.h"

// The section is not recursive: a thread that enters twice waits for itself.
class KSCShareable {
public:
    KSCShareable() = default;
    virtual ~KSCShareable() = default;

    // A copy has a free section of its own.
    KSCShareable(const KSCShareable&) {}
    KSCShareable& operator=(const KSCShareable&) = delete;

    boolean_t EnterCriticalSection() const;
    boolean_t LeaveCriticalSection() const;

private:
    mutable KSCSemaphore m_semaphore{1};
};

// Constructing it does not enter; destroying it leaves if it is inside. It borrows the object, and
// does nothing without one.
class KSCCriticalSection {
public:
    explicit KSCCriticalSection(const KSCShareable* shareable) : m_pShareable(shareable) {}
    virtual ~KSCCriticalSection();
    KSCCriticalSection(const KSCCriticalSection&) = delete;
    KSCCriticalSection& operator=(const KSCCriticalSection&) = delete;

    void Enter();

    // Must follow an `Enter` of this guard.
    void Leave();

private:
    const KSCShareable* m_pShareable;
    bool m_bEntered = false;
};
