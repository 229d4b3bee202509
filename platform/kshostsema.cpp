/*
 * Counts free units under a mutex and puts takers to sleep on a condition variable while there are
 * none.
 */
#include "platform/kshostsema.h"

void KSCHostSemaphore::Take() {
    std::unique_lock lock(m_lock);
    ++m_nWaiting;
    m_freed.wait(lock, [this] { return m_nFree > 0; });
    --m_nWaiting;
    --m_nFree;
}

bool KSCHostSemaphore::TryTake() {
    const std::lock_guard lock(m_lock);
    if (m_nFree <= 0)
        return false;
    --m_nFree;
    return true;
}

void KSCHostSemaphore::Give() {
    // Notified under the lock: whoever takes this unit may destroy the semaphore next.
    const std::lock_guard lock(m_lock);
    ++m_nFree;
    m_freed.notify_one();
}

void KSCHostSemaphore::Set(int units) {
    const std::lock_guard lock(m_lock);
    m_nFree = units;
    // Several units may have come free, so all waiters look again.
    m_freed.notify_all();
}

int KSCHostSemaphore::Value() const {
    const std::lock_guard lock(m_lock);
    // Negative while threads queue: none free and two waiting gives -2.
    return m_nFree - m_nWaiting;
}
