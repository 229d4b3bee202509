#include "common/ksencboard.h"

namespace {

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
