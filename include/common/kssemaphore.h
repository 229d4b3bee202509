// Semaphores. Threads share all their memory, so an arena is only a handle that groups them.
#pragma once

#include <atomic>

#include "common/kstypes.h"
#include "platform/kshostsema.h"

// The arena of every semaphore that was given none, null until the first of them, and its name.
extern std::atomic<void*> ghKCLAllPurposeArena;
extern const char* const gkszKCLAllPurposeArenaFileName;

// The name under which programs that share boards keep their arena; the library does not use it.
extern const char* const gkszKCLKestaviaBoardsArenaName;

// Any thread may call anything. The destructor does not wait for waiters.
class KSCSemaphore {
public:
    explicit KSCSemaphore(int count, void* arena = nullptr);
    virtual ~KSCSemaphore() = default;

    // Back to the count that it started with.
    boolean_t Init();

    // Waits for a unit.
    boolean_t Acquire();

    // Takes a unit only if one is free: 1 when it did, else 0.
    int CondAcquire() { return m_semaphore.TryTake(); }

    boolean_t Release();

    boolean_t CanAcquire() const { return NumAvailable() > 0; }

    // The free units or, when negative, the number of threads that wait.
    int NumAvailable() const { return m_semaphore.Value(); }

    void* GetArena() const { return m_hArena; }

private:
    void* m_hArena;
    int m_nInitialCount;
    KSCHostSemaphore m_semaphore;
};

// A lock that is only ever tried. It may stay held across calls, and any thread may clear it.
class KSCMutex : public KSCSemaphore {
public:
    KSCMutex() : KSCSemaphore(1) {}

    // FALSE when the mutex was free and is now the caller's; TRUE when it was held already.
    boolean_t TestAndSet() { return !CondAcquire(); }

    // Frees it, however it was taken. Clearing a free mutex does nothing.
    boolean_t Clear() { return Init(); }
};
