#include "common/ksstrencdev.h"

#include "common/kserror.h"

boolean_t KSCMPEGStreamEncoderDevice::IsA(teKSClassID id) const {
    return KSCTransportControllable::IsA(id) || KSCProcessor::IsA(id);
}

teKSClassID KSCMPEGStreamEncoderDevice::GetClassID() const {
    return keClassNone;
}

void KSCMPEGStreamEncoderDevice::SetStream(KSCMPEGStream* stream) {
    m_pStream = stream;
    if (m_pCollector)
        m_pCollector->SetStream(stream);
}

// ---- Transport ----

boolean_t KSCMPEGStreamEncoderDevice::TransportStart() {
    return !m_pEncoder || m_pEncoder->TransportStart();
}

boolean_t KSCMPEGStreamEncoderDevice::TransportPause() {
    return !m_pEncoder || m_pEncoder->TransportPause();
}

boolean_t KSCMPEGStreamEncoderDevice::TransportContinue() {
    return !m_pEncoder || m_pEncoder->TransportContinue();
}

boolean_t KSCMPEGStreamEncoderDevice::TransportStop() {
    if (m_pEncoder && !m_pEncoder->TransportStop())
        return FALSE;
    if (m_pCollector)
        m_pCollector->BeginPostroll();
    return TRUE;
}

// ---- The life cycle ----

boolean_t KSCMPEGStreamEncoderDevice::EvInitialize() {
    return !m_pCollector || m_pCollector->Initialize();
}

// The collector goes first, since its start empties the FIFO.
boolean_t KSCMPEGStreamEncoderDevice::EvStart() {
    return (!m_pCollector || m_pCollector->Start()) && (!m_pEncoder || m_pEncoder->Start());
}

boolean_t KSCMPEGStreamEncoderDevice::EvProcess() {
    if (m_pEncoder && !m_pEncoder->Process())
        return FALSE;
    if (!m_pCollector)
        return TRUE;
    if (!m_pCollector->Process())
        return FALSE;

    // The collector looks at the FIFO only when it has a buffer, and without one it overruns.
    KSCMPEGStreamEncoderFIFO* const fifo = m_pCollector->GetFIFO();
    return fifo && fifo->IsFull() ? kclFail(keErrorFull) : TRUE;
}

boolean_t KSCMPEGStreamEncoderDevice::EvStop() {
    KSCFirstError steps;
    steps.Check(!m_pEncoder || m_pEncoder->Stop());
    steps.Check(!m_pCollector || m_pCollector->Stop());
    return steps.Finish();
}

boolean_t KSCMPEGStreamEncoderDevice::EvClose() {
    KSCFirstError steps;
    steps.Check(!m_pEncoder || m_pEncoder->Close());
    steps.Check(!m_pCollector || m_pCollector->Close());
    m_pCollector.reset();
    return steps.Finish();
}
