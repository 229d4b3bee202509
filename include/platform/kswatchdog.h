// The machine's watchdog timer.
#pragma once

#include <optional>

#include "common/kstypes.h"

// A library has no business restarting a Linux host, so this one drives no device: it only keeps
// the time that it was given.
class KSCWatchDogTimer {
public:
    virtual ~KSCWatchDogTimer() = default;

    // Always TRUE.
    boolean_t Timer(uint32_t milliseconds) {
        m_milliseconds = milliseconds;
        return TRUE;
    }

    // Nothing until it has been armed.
    std::optional<uint32_t> GetTimer() const { return m_milliseconds; }

private:
    std::optional<uint32_t> m_milliseconds;
};
