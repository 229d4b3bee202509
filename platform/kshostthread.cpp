/*
 * Starts a host thread, publishes its id while it runs, and joins it. Begin waits until the new
 * thread has reported, since both use a launch record on the stack of Begin.
 */
#include "platform/kshostthread.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

// On the stack of `Begin`, and gone once the new thread has reported.
struct KSCHostThread::trLaunch {
    KSCHostThread* owner;
    Entry entry;
    void* argument;
    std::mutex lock{};
    std::condition_variable reported{};
    bool hasReported = false;
};

namespace {

// Clears the id whether the function returns or `Exit` unwinds it.
class IDKeeper {
public:
    explicit IDKeeper(std::atomic<int>& id) : m_id(id) { m_id = KSCHostThread::CurrentID(); }
    ~IDKeeper() { m_id = KSCHostThread::gknNoID; }
    IDKeeper(const IDKeeper&) = delete;
    IDKeeper& operator=(const IDKeeper&) = delete;

private:
    std::atomic<int>& m_id;
};

}  // namespace

int KSCHostThread::CurrentID() {
    return gettid();
}

void KSCHostThread::Exit() {
    pthread_exit(nullptr);
}

void* KSCHostThread::Main(void* context) {
    auto& launch = *static_cast<trLaunch*>(context);
    // Copied out before the report, after which Begin may return and the record is gone.
    const Entry entry = launch.entry;
    void* const argument = launch.argument;
    // Set before the report, so the id is already published when Begin returns, unless the thread
    // has ended by then.
    const IDKeeper keeper(launch.owner->m_nID);
    {
        const std::lock_guard lock(launch.lock);
        launch.hasReported = true;
        // Notified under the lock, so that Begin cannot wake and destroy the condition variable
        // during the call.
        launch.reported.notify_one();
    }
    entry(argument);
    return nullptr;
}

bool KSCHostThread::Begin(Entry entry, void* argument) {
    Join();
    trLaunch launch{this, entry, argument};
    pthread_t handle{};
    if (const int error = pthread_create(&handle, nullptr, Main, &launch)) {
        errno = error;
        return false;
    }
    m_handle = handle;
    std::unique_lock lock(launch.lock);
    launch.reported.wait(lock, [&] { return launch.hasReported; });
    return true;
}

void KSCHostThread::Join() {
    // A thread cannot join itself.
    if (IsCurrent() || !m_handle)
        return;
    pthread_join(*m_handle, nullptr);
    // A handle may be joined only once; without it a further Join does nothing.
    m_handle.reset();
}
