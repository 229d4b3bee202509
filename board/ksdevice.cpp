#include "common/ksdevice.h"

#include <cstring>

#include "common/ksstrans.h"
#include "common/ksversion.h"
#include "platform/ksclock.h"

namespace {

constexpr uint32_t gknTickMilliseconds = KSCHostClock::gknSchedulerTick.count();
constexpr uint32_t gknInfoTextSize = 256;

// False when the information has no text of that kind.
bool FetchText(const KSCVersionInfo& info, KSCDevice::teMsgInfo kind,
               char (&text)[gknInfoTextSize]) {
    if (kind == KSCDevice::keInfoName) {
        info.GetName().Value(text, sizeof text);
        return true;
    }
    const KSCCopyright* copyright = info.GetCopyright();
    if (!copyright)
        return false;
    switch (kind) {
    case KSCDevice::keInfoCompany:
        copyright->Company(text, sizeof text);
        return true;
    case KSCDevice::keInfoCopyrightHeader:
        copyright->CopyrightHeader(text, sizeof text);
        return true;
    case KSCDevice::keInfoCopyrightDates:
        copyright->CopyrightDates(text, sizeof text);
        return true;
    case KSCDevice::keInfoCopyrightMessage:
        copyright->CopyrightMessage(text, sizeof text);
        return true;
    default:
        return false;
    }
}

}  // namespace

void KSCDevice::Sleep(uint32_t microseconds) {
    const auto ticks = std::chrono::microseconds(microseconds) / KSCHostClock::gknSchedulerTick;
    KSCHostClock::Get().Sleep(ticks * KSCHostClock::gknSchedulerTick);
}

uint32_t KSCDevice::SleepShort(uint32_t milliseconds) {
    if (milliseconds == 0)
        return 0;
    KSCHostClock::Get().Sleep(KSCHostClock::gknSchedulerTick);
    return milliseconds > gknTickMilliseconds ? milliseconds - gknTickMilliseconds : 0;
}

KSCDevice::KSCDevice(const KSCDevice& other) : KSCDevice(other.m_pVersionInfo) {
    KSCProcessor::Copy(other);
}

void KSCDevice::Copy(const KSCDevice& other) {
    KSCProcessor::Copy(other);
    m_pVersionInfo = other.m_pVersionInfo;
}

boolean_t KSCDevice::IsA(teKSClassID id) const {
    return kclIsA<KSCProcessor>(*this, id);
}

teKSClassID KSCDevice::GetClassID() const {
    return keClassDevice;
}

int32_t KSCDevice::IOCtl(teIOCtl code, _trKCLMessage* message) {
    switch (code) {
    case keIOCtlOpen:
    case keIOCtlPrepare:
    case keIOCtlUnprepare:
        return TRUE;
    case keIOCtlInitialize:
        return Initialize();
    case keIOCtlStart:
        return Start();
    case keIOCtlProcess:
        return Process();
    case keIOCtlStop:
        return Stop();
    case keIOCtlClose:
        return Close();
    default:
        break;
    }

    if (!message)
        return FALSE;
    const auto [argument, size, value] = *message;
    switch (code) {
    case keIOCtlInfo:
        return Info(static_cast<teMsgInfo>(argument), size, value);
    case keIOCtlControl:
        return Control(argument, size, value);
    case keIOCtlQuery:
        return Query(argument, size, value);
    case keIOCtlIsSupported:
        return IsSupported(argument, size, value);
    default:
        return FALSE;
    }
}

int32_t KSCDevice::Info(teMsgInfo kind, uint32_t size, uintptr_t address) {
    if (!m_pVersionInfo)
        return FALSE;
    if (kind == keInfoVersion) {
        const KSCVersion* version = m_pVersionInfo->GetVersion();
        return version && size == sizeof(uint32_t) &&
               CopyKernelToUser(kclMessageAddress<uint32_t>(address), version->GetWord());
    }
    char text[gknInfoTextSize];
    return FetchText(*m_pVersionInfo, kind, text) &&
           CopyKernelToUser(kclMessageAddress<char>(address), text, size);
}

boolean_t KSCDevice::CopyKernelToUser(void* target, const void* source, uint32_t size) const {
    if (!target || !source)
        return FALSE;
    std::memmove(target, source, size);
    return TRUE;
}

boolean_t KSCDevice::CopyUserToKernel(void* target, const void* source, uint32_t size) const {
    return CopyKernelToUser(target, source, size);
}

boolean_t KSCDevice::CopyKernelToUser(uint32_t* target, uint32_t value) const {
    return CopyKernelToUser(target, &value, sizeof value);
}

boolean_t KSCDevice::CopyKernelToUser(char* target, const char* source, uint32_t size) const {
    kclStrLimitCopy(target, source, size);
    return TRUE;
}
