// Facts about the system that switch behaviours of the library.
#pragma once

#include "common/kstypes.h"

class KSCSystemInfo {
public:
    // Linux sets no limit of its own.
    static constexpr uint32_t gknMaxAsyncRequests = 64;

    KSCSystemInfo();

    static uint32_t GetMemAvailable();

    // Whether cleaning a path leaves its blanks and control characters in.
    boolean_t KeepsBlanksInFileNames() const { return FALSE; }

    // What `KSCThread::EnableThread` makes of the worker option.
    boolean_t AreWorkersEnabled() const { return FALSE; }

    uint32_t GetMaxAsyncRequests() const { return gknMaxAsyncRequests; }
    uint32_t GetPageSize() const { return m_uPageSize; }

private:
    uint32_t m_uPageSize;
};
