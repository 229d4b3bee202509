// What the device of any decoder board is.
#pragma once

#include "common/ksdevcpu.h"
#include "common/ksdevice.h"
#include "common/kstransportctl.h"
#include "mpeg2dec/ksdeccodes.h"

// It answers the calls of ksdeccodes.h.
class KSCMPEGDecoderDevice : public KSCDevice,
                             public virtual KSCDeviceCPU,
                             public virtual KSCTransportControllable {
public:
    using tkeMsg = teDecoderCode;
    using tkeState = teDecoderState;
    using tkeColorStandard = teDecoderColorStandard;
    using tkeDecoderHardwareState = uint32_t;
    using trVideoDecoderStatus = ::trVideoDecoderStatus;

    // Borrows `info`. The name is not kept.
    KSCMPEGDecoderDevice(const char* /*name*/, const KSCVersionInfo& info) : KSCDevice(&info) {}

    boolean_t IsA(teKSClassID id) const override {
        return id == keClassMPEGDecoderDevice || KSCDevice::IsA(id) || KSCDeviceCPU::IsA(id) ||
               KSCTransportControllable::IsA(id);
    }
    teKSClassID GetClassID() const override { return keClassMPEGDecoderDevice; }

    // Starts the board's processor; this is not `KSCProcessor::Run`.
    boolean_t Run() override = 0;
};
