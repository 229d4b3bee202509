/*
 * Sets up the MPEG-2 board encoder with the function that opens its device, then probes the EISA
 * slots from last to first and keeps the first that answers.
 */
#include "mpeg2enc/ksm2enc.h"

#include "common/ksencboarddev.h"
#include "common/ksversion.h"

namespace {

uintptr_t OpenDevice() {
    static const KSCVersionInfo info("MPEG-2 Encoder", &grKCLVersion, &grKCLCopyright);
    return KSCMPEGEncoderBoardDevice::Open(KSCDeviceIOVirtual::keBusEISA, info);
}

}  // namespace

KSCMPEG2Encoder::KSCMPEG2Encoder() : KSCMPEGBoardEncoder(OpenDevice) {
    for (teSlot slot = gknSlotLast; slot >= gknSlotFirst; --slot) {
        KSCMPEGEncoderPort port(keBusEISA);
        if (port.EISASlot(slot) && port.Probe()) {
            EISASlot(slot);
            return;
        }
    }
}
