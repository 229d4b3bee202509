#include "common/ksshareable.h"

boolean_t KSCShareable::EnterCriticalSection() const {
    return m_semaphore.Acquire();
}

boolean_t KSCShareable::LeaveCriticalSection() const {
    return m_semaphore.Release();
}

KSCCriticalSection::~KSCCriticalSection() {
    if (m_bEntered)
        Leave();
}

void KSCCriticalSection::Enter() {
    m_bEntered = m_pShareable && m_pShareable->EnterCriticalSection();
}

void KSCCriticalSection::Leave() {
    m_bEntered = false;
    if (m_pShareable)
        m_pShareable->LeaveCriticalSection();
}
