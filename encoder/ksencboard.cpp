#include "common/ksencboard.h"

#include "common/kserror.h"
#include "mpegmux/ksmux.h"

namespace {

// An idle step sleeps for a millisecond, so this is well beyond the wait for the audio's last
// bytes.
constexpr uint32_t gknStarvedStepsMax = 2000;

boolean_t CloseDevice(uintptr_t handle) {
    delete kclMessageAddress<KSCDevice>(handle);
    return TRUE;
}

int32_t CallDevice(uintptr_t handle, int code, _trKCLMessage* message) {
    return kclMessageAddress<KSCDevice>(handle)->IOCtl(static_cast<KSCDevice::teIOCtl>(code),
                                                       message);
}

}  // namespace

KSCMPEGBoardEncoder::KSCMPEGBoardEncoder(uintptr_t (*open)()) {
    SetEntries({.open = open, .close = CloseDevice, .ioctl = CallDevice});
}

boolean_t KSCMPEGBoardEncoder::EvProcess() {
    if (!KSCMPEGEncoder::EvProcess())
        return FALSE;
    if (!IsEngineStarved()) {
        m_uStarvedSteps = 0;
        return TRUE;
    }
    const KSCTimecode now = GetCurrentTimeCode();
    m_uStarvedSteps = now == m_starvedAt ? m_uStarvedSteps + 1 : 0;
    m_starvedAt = now;
    return m_uStarvedSteps < gknStarvedStepsMax ||
           kclFail(keErrorFull, "Not enough elementary stream buffers to multiplex");
}

// An engine's step moves all that it can, so with room to write it leaves an input full only for
// want of another.
bool KSCMPEGBoardEncoder::IsEngineStarved() const {
    const KSCMPEGMultiplexer* const engine = GetMultiplexer();
    const KSCMPEGStream* const output = engine ? engine->GetStreamOut() : nullptr;
    if (!output || output->GetEmptiness() == 0)
        return false;
    for (uint32_t slot = 0; slot < engine->GetInputCount(); ++slot) {
        const KSCBufferPool* const input = engine->GetInput(slot);
        if (input != output && input->GetEmptiness() == 0)
            return true;
    }
    return false;
}
