// Restarting the machine through its watchdog, which on this platform never fires.
#pragma once

#include "common/kstypes.h"
#include "platform/kswatchdog.h"

class KSCPower {
public:
    virtual ~KSCPower() = default;

    // Arms the watchdog to fire at once and waits for it; FALSE when `EvReboot` vetoes.
    boolean_t Reboot();

    // Arms the watchdog, for at most 49 days, and passes on its answer.
    boolean_t RebootDelay(uint32_t seconds);

    const KSCWatchDogTimer& GetWatchDog() const { return m_watchDog; }

protected:
    virtual boolean_t EvReboot() { return TRUE; }

private:
    KSCWatchDogTimer m_watchDog;
};
