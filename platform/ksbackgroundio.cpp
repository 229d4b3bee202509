#include "platform/ksbackgroundio.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <new>
#include <system_error>

namespace {

constexpr std::chrono::microseconds gknAskAgain{200};

// How long the thread looks for the next request before it sleeps. A file that is read or written
// in sequence mostly submits the next one within this of the last: the thread then needs no
// wake-up, which costs the submitter a system call, and the thread time to be scheduled again, on a
// busy host often much more.
constexpr std::chrono::microseconds gknLookBeforeSleeping{200};

}  // namespace

bool KSCBackgroundIO::Submit(trIORequest* request) {
    if (const int refusal = KSCHostIO::Get().Admit(*request)) {
        errno = refusal;
        return false;
    }

    m_bThreadRefused = false;
    if (!m_thread.joinable()) {
        if (const int error = StartThread()) {
            m_bThreadRefused = true;
            errno = error;
            return false;
        }
    }
    std::unique_lock lock(m_lock);
    if (m_uWaiting == m_waiting.size()) {
        errno = EAGAIN;
        return false;
    }
    m_waiting[m_uWaiting++] = request;
    m_lastSubmission = std::chrono::steady_clock::now();
    lock.unlock();
    // Told only now, so that a thread that looks for it does not find the lock still held.
    m_uSubmitted.fetch_add(1, std::memory_order_release);
    m_changed.notify_one();
    return true;
}

bool KSCBackgroundIO::Withdraw(trIORequest* request) {
    const std::lock_guard lock(m_lock);
    const auto end = m_waiting.begin() + m_uWaiting;
    const auto found = std::find(m_waiting.begin(), end, request);
    if (found == end)
        return false;
    Take(static_cast<size_t>(found - m_waiting.begin()));
    return true;
}

void KSCBackgroundIO::Stop() {
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_lock);
        m_bStopping = true;
    }
    m_changed.notify_one();
    m_thread.join();
    m_bStopping = false;
}

int KSCBackgroundIO::StartThread() {
    // The thread inherits a full mask. The application's signals stay with its own threads, and a
    // broken pipe or a file size limit fails a request instead of ending the process.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int error = 0;
    try {
        m_thread = std::thread([this] { Serve(); });
    } catch (const std::system_error& refusal) {
        error = refusal.code().value();
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

void KSCBackgroundIO::Serve() {
    while (trIORequest* request = AwaitRequest())
        m_pCompletion(request, KSCHostIO::Get().Transfer(*request));
}

// Null when the thread is to end.
trIORequest* KSCBackgroundIO::AwaitRequest() {
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_uWaiting == 0 && !m_bStopping)
            AwaitSubmission(lock);
        if (m_uWaiting == 0)
            return nullptr;
        if (const auto index = KSCHostIO::Get().ChooseNext({m_waiting.data(), m_uWaiting}))
            return Take(*index);
        m_changed.wait_for(lock, gknAskAgain);
    }
}

// While requests come in quick succession the thread looks for the next before it sleeps. Once one
// comes later than that, it sleeps at once, until one comes quickly again. What counts is when the
// request came, not when the thread woke, which on a busy host may be much later.
void KSCBackgroundIO::AwaitSubmission(std::unique_lock<std::mutex>& lock) {
    const auto idle = std::chrono::steady_clock::now();
    if (m_bLooks) {
        const uint64_t seen = m_uSubmitted.load(std::memory_order_relaxed);
        lock.unlock();
        LookForSubmission(seen, idle + gknLookBeforeSleeping);
        lock.lock();
    }
    m_changed.wait(lock, [this] { return m_uWaiting > 0 || m_bStopping; });
    m_bLooks = m_lastSubmission - idle <= gknLookBeforeSleeping;
}

void KSCBackgroundIO::LookForSubmission(uint64_t seen,
                                        std::chrono::steady_clock::time_point until) const {
    // It gives way at each turn, lest it keep the submitter from a core that they share.
    while (m_uSubmitted.load(std::memory_order_acquire) == seen &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

trIORequest* KSCBackgroundIO::Take(size_t index) {
    trIORequest* request = m_waiting[index];
    std::shift_left(m_waiting.begin() + index, m_waiting.begin() + m_uWaiting--, 1);
    return request;
}
