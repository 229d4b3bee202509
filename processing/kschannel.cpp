#include "common/kschannel.h"

constinit std::atomic<uint32_t> KSCChannel::m_nIDLast = 0;

boolean_t KSCChannel::IsA(teKSClassID id) const {
    return kclIsA<KSCLockable, KSCBufferPool>(*this, id);
}

teKSClassID KSCChannel::GetClassID() const {
    return keClassChannel;
}

boolean_t KSCChannelProcessor::IsA(teKSClassID id) const {
    return kclIsA<KSCBufferPoolProcessor, KSCTransportControllable>(*this, id);
}

teKSClassID KSCChannelProcessor::GetClassID() const {
    return keClassChannelProcessor;
}

boolean_t KSCChannelProcessor::TransportIdle() {
    return KSCTransportControllable::TransportIdle() && (!IsStarted() || !IsMore() || Process());
}

boolean_t KSCChannelProcessor::ProviderChanged(KSCCollaborator* provider, teKSClassID id,
                                               int change, uint32_t size, uintptr_t value,
                                               void* data) {
    return KSCProcessor::ProviderChanged(provider, id, change, size, value, data);
}
