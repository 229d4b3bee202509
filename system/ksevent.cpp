/*
 * Keeps events in a singly linked queue threaded through the events themselves, and runs them one
 * at a time. Posting appends and dispatching takes from the head. An event that cannot run yet, or
 * that succeeds and asks to be reposted, goes back to the tail; otherwise it is deleted once
 * processed.
 */
#include "common/ksevent.h"

#include <utility>

KSCEvent::~KSCEvent() = default;

void KSCEventMgr::PostEvent(KSCEvent* event) {
    if (!event)
        return;
    const uintptr_t key = EvLock();
    KSCEvent* last = m_pHead;
    // The walk also finds an event that is already queued, which then keeps its place instead of
    // being linked twice.
    while (last && last != event && last->m_pNext)
        last = last->m_pNext;
    if (last != event) {
        event->m_pNext = nullptr;
        if (last)
            last->m_pNext = event;
        else
            m_pHead = event;
    }
    EvUnlock(key);
}

KSCEvent* KSCEventMgr::Unqueue() {
    KSCEvent* event = m_pHead;
    if (event)
        m_pHead = std::exchange(event->m_pNext, nullptr);
    return event;
}

KSCEvent* KSCEventMgr::GetNextEvent() {
    const uintptr_t key = EvLock();
    KSCEvent* event = Unqueue();
    EvUnlock(key);
    return event;
}

void KSCEventMgr::ClearEvents() {
    const uintptr_t key = EvLock();
    while (KSCEvent* event = Unqueue())
        delete event;
    EvUnlock(key);
}

boolean_t KSCEventMgr::DispatchEvent(KSCEvent* event) {
    if (!event)
        return EvIdle();
    if (!event->CanProcess()) {
        PostEvent(event);
        return TRUE;
    }
    const bool goOn = event->Process() || EvError(event);
    if (goOn && event->Repost())
        PostEvent(event);
    else
        delete event;
    return goOn;
}

boolean_t KSCEventMgr::Run() {
    while (!m_bStop) {
        if (!DispatchNextEvent())
            return FALSE;
    }
    return TRUE;
}
