// A counting semaphore whose value can be read and set, which the standard library's cannot.
#pragma once

#include <condition_variable>
#include <mutex>

// Any thread may give a unit back, not only the one that took it.
class KSCHostSemaphore {
public:
    explicit KSCHostSemaphore(int units) : m_nFree(units) {}

    void Take();
    bool TryTake();
    void Give();
    void Set(int units);

    // The free units or, when negative, the number of threads that wait for one.
    int Value() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_freed;
    int m_nFree;
    int m_nWaiting = 0;
};
