// The application's half of an MPEG board: a stream processor whose life cycle the board's device
// repeats.
#pragma once

#include "common/ksdevhnd.h"
#include "common/ksmpgpro.h"

// Each step sends the device one code, and fails when the device refuses it. The driver opens with
// the first code and stays open until the processor is destroyed.
class KSCMPEGDeviceProcessor : public KSCMPEGStreamProcessor, public KSCDeviceHandler {
public:
    KSCMPEGDeviceProcessor() = default;

    // Takes the port and the driver path. No code is sent and no override of `ISAPort` is reached,
    // so a derived class may link its driver afterwards.
    explicit KSCMPEGDeviceProcessor(const KSCDeviceConfig& config);

    // Closes, but cannot reach the hooks of a derived class: that calls `Close` itself.
    ~KSCMPEGDeviceProcessor() override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // Opens nothing when `Probe` fails.
    boolean_t Open(const KSCFileName& name, uint32_t bufferCount, uint32_t bufferSize) override;

    boolean_t EvPrepare(KSCBuffer* buffer) override;
    boolean_t EvUnprepare(KSCBuffer* buffer) override;

protected:
    // The device follows only when this side has succeeded.
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;

    // The device goes first, and this side follows whatever it answers.
    boolean_t EvStop() override;
    boolean_t EvClose() override;
};
