#include "platform/ksbackgroundio.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>

namespace {

constexpr std::chrono::microseconds gknAskAgain{200};

}  // namespace

bool KSCBackgroundIO::Submit(trIORequest* request) {
    if (const int refusal = KSCHostIO::Get().Admit(*request)) {
        errno = refusal;
        return false;
    }

    std::unique_lock lock(m_lock);
    if (m_uWaiting == m_waiting.size() || (!m_thread.joinable() && !StartThread())) {
        errno = EAGAIN;
        return false;
    }
    m_waiting[m_uWaiting++] = request;
    lock.unlock();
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

bool KSCBackgroundIO::StartThread() {
    // The thread inherits a full mask. The application's signals stay with its own threads, and a
    // broken pipe or a file size limit fails a request instead of ending the process.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        m_thread = std::thread([this] { Serve(); });
    } catch (const std::exception&) {
        // The thread stays unjoinable, which is the answer.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return m_thread.joinable();
}

void KSCBackgroundIO::Serve() {
    while (trIORequest* request = AwaitRequest())
        m_pCompletion(request, KSCHostIO::Get().Transfer(*request));
}

// Null when the thread is to end.
trIORequest* KSCBackgroundIO::AwaitRequest() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_uWaiting > 0 || m_bStopping; });
        if (m_uWaiting == 0)
            return nullptr;
        if (const auto index = KSCHostIO::Get().ChooseNext({m_waiting.data(), m_uWaiting}))
            return Take(*index);
        m_changed.wait_for(lock, gknAskAgain);
    }
}

trIORequest* KSCBackgroundIO::Take(size_t index) {
    trIORequest* request = m_waiting[index];
    std::shift_left(m_waiting.begin() + index, m_waiting.begin() + m_uWaiting--, 1);
    return request;
}
