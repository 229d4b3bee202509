#include "platform/ksclock.h"

#include <atomic>
#include <thread>

#include "platform/ksimmortal.h"

namespace {

// The first reading may come in a processor's steady cycle, which allocates nothing, and the last
// while an application's globals are torn down.
constinit KSCImmortal<KSCHostClock> grRealClock;
constinit std::atomic<KSCHostClock*> gpReplacement = nullptr;

}  // namespace

KSCHostClock& KSCHostClock::Get() {
    KSCHostClock* replacement = gpReplacement.load(std::memory_order_acquire);
    return replacement ? *replacement : grRealClock.value;
}

KSCHostClock* KSCHostClock::Replace(KSCHostClock* clock) {
    return gpReplacement.exchange(clock, std::memory_order_acq_rel);
}

std::chrono::microseconds KSCHostClock::Monotonic() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::time_t KSCHostClock::Calendar() {
    return std::time(nullptr);
}

void KSCHostClock::Sleep(std::chrono::microseconds duration) {
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
    else
        std::this_thread::yield();
}
