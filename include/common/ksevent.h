// A queue of events with a dispatcher, for applications to build on.
#pragma once

#include <atomic>

#include "common/kstypes.h"

class KSCEvent {
public:
    KSCEvent() = default;
    virtual ~KSCEvent() = 0;
    KSCEvent(const KSCEvent&) = delete;
    KSCEvent& operator=(const KSCEvent&) = delete;

    // FALSE sends the event to the back of the queue.
    virtual boolean_t CanProcess() { return TRUE; }

    virtual boolean_t Process() = 0;

    // Asked after `Process`: TRUE queues the event again, FALSE has it deleted. An event that wants
    // another turn says so here, and does not post itself.
    virtual boolean_t Repost() const { return FALSE; }

private:
    friend class KSCEventMgr;

    KSCEvent* m_pNext = nullptr;
};

// It owns the events that are posted to it, but only `ClearEvents` and the dispatcher delete them:
// the destructor does not. For several threads a derived class supplies `EvLock` and `EvUnlock`.
class KSCEventMgr {
public:
    KSCEventMgr() = default;
    virtual ~KSCEventMgr() = default;
    KSCEventMgr(const KSCEventMgr&) = delete;
    KSCEventMgr& operator=(const KSCEventMgr&) = delete;

    // Null, and an event that is queued already, change nothing.
    void PostEvent(KSCEvent* event);

    // Hands the first event over to the caller; null when there is none.
    KSCEvent* GetNextEvent();

    // Takes over an event that is in no queue; for null it answers `EvIdle`. FALSE when the event
    // failed and `EvError` did not forgive it.
    boolean_t DispatchEvent(KSCEvent* event);
    boolean_t DispatchNextEvent() { return DispatchEvent(GetNextEvent()); }

    // Dispatches until the manager is stopped (TRUE) or a dispatch fails.
    boolean_t Run();

    void ClearEvents();
    boolean_t IsIdle() const { return m_pHead == nullptr; }

protected:
    // Ends `Run` after the present dispatch; any thread may call it.
    void SetStop(boolean_t stop) { m_bStop = stop; }

    virtual boolean_t EvIdle() { return TRUE; }

    // TRUE goes on as if the event had succeeded.
    virtual boolean_t EvError(KSCEvent* /*event*/) { return TRUE; }

    // Around every change of the queue; the key goes from the one to the other.
    virtual uintptr_t EvLock() { return 0; }
    virtual void EvUnlock(uintptr_t /*key*/) {}

private:
    KSCEvent* Unqueue();

    std::atomic<KSCEvent*> m_pHead = nullptr;  // `IsIdle` reads it without the lock
    std::atomic<bool> m_bStop = false;
};
