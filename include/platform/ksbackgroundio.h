// File transfers on a thread of their own.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kshostio.h"

// Carries out the requests of one file in the order of their submission. Its thread starts with the
// first request; after that nothing is allocated. One thread at a time calls it.
class KSCBackgroundIO {
public:
    static constexpr uint32_t gknMaxRequests = 64;

    // Called on the background thread, with no lock held, the answer of `KSCHostIO::Transfer` and
    // the `errno` that it left.
    using Completion = void (*)(trIORequest* request, int64_t count);

    explicit KSCBackgroundIO(Completion completion) : m_pCompletion(completion) {}
    ~KSCBackgroundIO() { Stop(); }
    KSCBackgroundIO(const KSCBackgroundIO&) = delete;
    KSCBackgroundIO& operator=(const KSCBackgroundIO&) = delete;

    // Borrows the request until it completes or is withdrawn. False, with `errno` set, when it is
    // refused; `EAGAIN` says that there is no room for it just now, unless `WasThreadRefused`.
    bool Submit(trIORequest* request);

    // Whether the last refusal was the host's of a thread, which it is unlikely to give a moment
    // later.
    bool WasThreadRefused() const { return m_bThreadRefused; }

    // True when the request had not begun; it then never completes.
    bool Withdraw(trIORequest* request);

    // Carries out what is waiting and ends the thread. The next request starts a new one.
    void Stop();

private:
    // 0, or the host's reason why the thread cannot start.
    int StartThread();
    void Serve();
    trIORequest* AwaitRequest();
    void AwaitSubmission(std::unique_lock<std::mutex>& lock);
    // Returns once more than `seen` requests have been submitted, or at `until`.
    void LookForSubmission(uint64_t seen, std::chrono::steady_clock::time_point until) const;
    trIORequest* Take(size_t index);

    const Completion m_pCompletion;
    std::thread m_thread;
    bool m_bThreadRefused = false;

    std::mutex m_lock;  // guards what follows
    std::condition_variable m_changed;
    std::array<trIORequest*, gknMaxRequests> m_waiting{};
    size_t m_uWaiting = 0;
    bool m_bStopping = false;
    bool m_bLooks = true;  // whether the thread looks for the next request before it sleeps
    std::chrono::steady_clock::time_point m_lastSubmission;

    // How many requests have been submitted, for the thread to look at without the lock.
    std::atomic<uint64_t> m_uSubmitted{0};
};
