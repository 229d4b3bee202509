// A named object that counts who claims it.
#pragma once

#include "common/ksnameable.h"

// Not a mutex: nothing blocks, nothing is thread-safe, and a refusal records no error.
class KSCLockable : public virtual KSCNameable {
public:
    KSCLockable() = default;
    explicit KSCLockable(const char* name) { Name() = name; }

    boolean_t IsA(teKSClassID id) const override;
    virtual teKSClassID GetClassID() const;

    // Both answer the count afterwards. It never wraps, and does not go down while a key is set.
    uint32_t Lock();
    uint32_t Unlock();

    // Succeeds only while the count is 0.
    boolean_t ExclusiveLock(uint32_t key);

    // Releases every lock; FALSE when the object is locked under another key.
    boolean_t ExclusiveUnlock(uint32_t key);

    uint32_t GetLockCount() const { return m_uLockCount; }

    // 0 without an exclusive owner.
    uint32_t GetExclusiveKey() const { return m_uExclusiveKey; }

private:
    uint32_t m_uLockCount = 0;
    uint32_t m_uExclusiveKey = 0;
};
