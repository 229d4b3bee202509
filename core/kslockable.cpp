#include "common/kslockable.h"

boolean_t KSCLockable::IsA(teKSClassID id) const {
    return id == keClassLockable;
}

teKSClassID KSCLockable::GetClassID() const {
    return keClassNone;
}

uint32_t KSCLockable::Lock() {
    if (m_uLockCount < UINT32_MAX)
        ++m_uLockCount;
    return m_uLockCount;
}

uint32_t KSCLockable::Unlock() {
    if (m_uLockCount > 0 && m_uExclusiveKey == 0)
        --m_uLockCount;
    return m_uLockCount;
}

boolean_t KSCLockable::ExclusiveLock(uint32_t key) {
    if (m_uLockCount > 0)
        return FALSE;
    m_uLockCount = 1;
    m_uExclusiveKey = key;
    return TRUE;
}

boolean_t KSCLockable::ExclusiveUnlock(uint32_t key) {
    if (m_uLockCount > 0 && key != m_uExclusiveKey)
        return FALSE;
    m_uLockCount = 0;
    m_uExclusiveKey = 0;
    return TRUE;
}
