#include "common/kstransportctl.h"

#include "common/kserror.h"
#include "common/kstc.h"

// ---- KSCTransportControllable ----

boolean_t KSCTransportControllable::IsA(teKSClassID id) const {
    return kclIsA<>(*this, id);
}

teKSClassID KSCTransportControllable::GetClassID() const {
    return keClassTransportControllable;
}

// Transport control reports under its short module name, not under this file's.
boolean_t KSCTransportControllable::Unsupported() {
    return kclFail(keErrorUnsupported, nullptr, KSCCallSite("kstc"));
}

KSCTimecode KSCTransportControllable::GetCurrentTimeCode() {
    return KSCTimecode();
}

boolean_t KSCTransportControllable::SetTransportState(tkeTransportState state) {
    if (state == m_eTransportState)
        return TRUE;
    m_eTransportState = state;
    return BroadcastChange(keClassTransportControllable, keNotifyTransportState,
                           static_cast<uint32_t>(state), 0, this);
}

// ---- KSCTransportControllableProcessor ----

boolean_t KSCTransportControllableProcessor::IsA(teKSClassID id) const {
    return kclIsA<KSCProcessor, KSCTransportControllable>(*this, id);
}

teKSClassID KSCTransportControllableProcessor::GetClassID() const {
    return keClassTransportControllableProcessor;
}

boolean_t KSCTransportControllableProcessor::TransportIdle() {
    if (!KSCTransportControllable::TransportIdle())
        return FALSE;
    return !IsStarted() || !IsMore() || Process();
}
