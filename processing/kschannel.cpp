#include "common/kschannel.h"

constinit std::atomic<uint32_t> KSCChannel::m_nIDLast = 0;

boolean_t KSCChannel::IsA(teKSClassID id) const {
    return id == keClassChannel || KSCLockable::IsA(id) || KSCBufferPool::IsA(id);
}

teKSClassID KSCChannel::GetClassID() const {
    return keClassChannel;
}

boolean_t KSCChannelProcessor::IsA(teKSClassID id) const {
    return id == keClassChannelProcessor || KSCBufferPoolProcessor::IsA(id) ||
           KSCTransportControllable::IsA(id);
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
