#include "common/kssysinfo.h"

#include <unistd.h>

#include "common/ksmem.h"

KSCSystemInfo::KSCSystemInfo() : m_uPageSize(static_cast<uint32_t>(getpagesize())) {}

uint32_t KSCSystemInfo::GetMemAvailable() {
    return kclMemAvailable();
}
