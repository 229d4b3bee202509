// The DRAM copy, which one chip runs for the host.
#include "common/ksro4000prog.h"

#include "common/ksro4000.h"

using namespace ro4000;

namespace {

constexpr uint32_t gknCopyPoll = gknSecond / 10;
constexpr uint32_t gknCopyLimit = 2 * gknSecond;

}  // namespace

boolean_t KSCDeviceRO4000::CopyDMemFrom(KSCDeviceRO4000* source) {
    if (!source)
        return kclFail(keErrorBadArgument);
    if (source->GetDeviceID() == GetDeviceID())
        return TRUE;
    if (!Reset() || !IMem().Block32Write(0, gkaCopyProgram.data(), gkaCopyProgram.size()) ||
        !RMem().Value32Write(gknCopySourceRegister, source->GetDeviceID()) || !Run())
        return FALSE;

    MicrosecondsWait(gknSecond);
    for (uint32_t elapsed = gknSecond; !SemaphoreGet(); elapsed += gknCopyPoll) {
        if (elapsed >= gknCopyLimit)
            return RejectReading(keErrorHardwareTimeout);
        MicrosecondsWait(gknCopyPoll);
    }
    return Reset();
}
