#include "common/ksmpgdevpro.h"

#include "common/kserror.h"

KSCMPEGDeviceProcessor::KSCMPEGDeviceProcessor(const KSCDeviceConfig& config) {
    KSCDeviceConfig::Configure(config);
}

KSCMPEGDeviceProcessor::~KSCMPEGDeviceProcessor() {
    Close();
}

boolean_t KSCMPEGDeviceProcessor::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamProcessor, KSCDeviceHandler>(*this, id);
}

teKSClassID KSCMPEGDeviceProcessor::GetClassID() const {
    return keClassMPEGDeviceProcessor;
}

boolean_t KSCMPEGDeviceProcessor::Open(const KSCFileName& name, uint32_t bufferCount,
                                       uint32_t bufferSize) {
    return Probe() && KSCMPEGStreamProcessor::Open(name, bufferCount, bufferSize);
}

boolean_t KSCMPEGDeviceProcessor::EvPrepare(KSCBuffer* buffer) {
    return Prepare(buffer);
}

boolean_t KSCMPEGDeviceProcessor::EvUnprepare(KSCBuffer* buffer) {
    return Unprepare(buffer);
}

boolean_t KSCMPEGDeviceProcessor::EvInitialize() {
    return KSCBufferPoolProcessor::EvInitialize() && DeviceIOCtl(KSCDevice::keIOCtlInitialize);
}

boolean_t KSCMPEGDeviceProcessor::EvStart() {
    return KSCProcessor::EvStart() && DeviceIOCtl(KSCDevice::keIOCtlStart);
}

boolean_t KSCMPEGDeviceProcessor::EvProcess() {
    return KSCBufferPoolProcessor::EvProcess() && DeviceIOCtl(KSCDevice::keIOCtlProcess);
}

boolean_t KSCMPEGDeviceProcessor::EvStop() {
    KSCFirstError steps;
    steps.Check(DeviceIOCtl(KSCDevice::keIOCtlStop));
    steps.Check(KSCProcessor::EvStop());
    return steps.Finish();
}

boolean_t KSCMPEGDeviceProcessor::EvClose() {
    KSCFirstError steps;
    steps.Check(DeviceIOCtl(KSCDevice::keIOCtlClose));
    steps.Check(KSCBufferPoolProcessor::EvClose());
    return steps.Finish();
}
