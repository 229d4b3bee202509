// The host's threads.
#pragma once

#include <pthread.h>

#include <atomic>
#include <optional>

// Runs one function at a time on a thread of its own. A thread is never ended by force: its owner
// asks the function to return, wakes it, and joins. `Begin` and `Join` are for the owner alone; any
// thread may ask the questions.
class KSCHostThread {
public:
    using Entry = void (*)(void* argument);

    static constexpr int gknNoID = -1;

    // The middle of the normal band, 40 to 127.
    static constexpr int gknPriorityNormal = 83;

    KSCHostThread() = default;
    ~KSCHostThread() { Join(); }
    KSCHostThread(const KSCHostThread&) = delete;
    KSCHostThread& operator=(const KSCHostThread&) = delete;

    // The calling thread's id, which no other running thread has.
    static int CurrentID();

    // The scheduler here has no bands, so every thread is in the normal one.
    static int GetPriority(int /*id*/) { return gknPriorityNormal; }

    // Asks that the calling thread keep this priority however long it runs, which is what makes its
    // short sleeps accurate. Priorities here do not decay, so the request always succeeds.
    static bool HoldPriority(int /*priority*/) { return true; }

    // Ends the calling thread, unwinding its stack. Only for a thread that `Begin` started.
    [[noreturn]] static void Exit();

    // Joins the previous thread, and returns once the new one has its id. False, with `errno` set,
    // when the host refuses.
    bool Begin(Entry entry, void* argument);

    // Waits until the function has ended. Does nothing without a thread, or on that thread itself.
    void Join();

    // `gknNoID` before the thread begins and as soon as its function has ended.
    int GetID() const { return m_nID.load(std::memory_order_acquire); }
    bool IsRunning() const { return GetID() != gknNoID; }
    bool IsCurrent() const { return IsRunning() && GetID() == CurrentID(); }

private:
    struct trLaunch;

    static void* Main(void* launch);

    std::optional<pthread_t> m_handle;  // until it is joined
    std::atomic<int> m_nID = gknNoID;
};
