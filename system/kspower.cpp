#include "common/kspower.h"

#include <algorithm>

#include "common/ksos.h"
#include "platform/ksclock.h"

namespace {

constexpr uint32_t gknRebootMilliseconds = 10;
constexpr auto gknRebootPause = 2 * KSCHostClock::gknSchedulerTick;

}  // namespace

boolean_t KSCPower::Reboot() {
    if (!EvReboot())
        return FALSE;
    m_watchDog.Timer(gknRebootMilliseconds);
    KSCHostClock::Get().Sleep(gknRebootPause);
    kclSystemReboot();
    return TRUE;
}

boolean_t KSCPower::RebootDelay(uint32_t seconds) {
    // A long delay must not wrap into a short one.
    const uint64_t milliseconds = std::min<uint64_t>(uint64_t{seconds} * 1000, UINT32_MAX);
    return m_watchDog.Timer(static_cast<uint32_t>(milliseconds));
}
