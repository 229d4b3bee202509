#include "common/kscollector.h"

#include <algorithm>

#include "common/ksbuffer.h"
#include "common/kserror.h"
#include "common/ksmpgstream.h"
#include "common/ksstrenc.h"

KSCMPEGStreamEncoderCollector::KSCMPEGStreamEncoderCollector(KSCMPEGStream* stream,
                                                             KSCMPEGStreamEncoderFIFO* fifo,
                                                             uint32_t chunk)
    : m_pFIFO(fifo), m_pStream(stream), m_uChunk(chunk) {
    KSCMPEGStreamEncoderCollector::Reset();
}

KSCMPEGStreamEncoderCollector::~KSCMPEGStreamEncoderCollector() = default;

void KSCMPEGStreamEncoderCollector::Reset() {
    m_bPostroll = false;
    if (m_pFIFO)
        m_pFIFO->Reset();
}

void KSCMPEGStreamEncoderCollector::BeginPostroll() {
    m_bPostroll = true;
    if (m_pFIFO)
        m_pFIFO->Flush(TRUE);
}

// ---- One transfer ----

boolean_t KSCMPEGStreamEncoderCollector::Collect(KSCBuffer& buffer) {
    m_uBytesCollected = 0;
    m_bBufferCompleted = false;
    if (m_bEOS)
        return TRUE;
    if (!m_pFIFO)
        return kclFail(keErrorRead);
    if (m_pFIFO->IsFull())
        return kclFail(keErrorFull);

    const uint32_t before = buffer.GetFullness();
    uint8_t* const data = buffer.Pointer() + before;
    if (!ReadFIFO(data, std::min(buffer.Size() - before, m_uChunk)))
        return FALSE;
    if (m_uBytesCollected > 0) {
        const uint32_t kept = EvParseData(data, m_uBytesCollected);
        if (kept == gknParseFailed)
            return FALSE;
        buffer.Full(before + kept);
    }
    if (m_pFIFO->IsEOS() && m_pFIFO->IsEmpty())
        m_bEOS = true;

    if (buffer.GetFullness() == 0 || (buffer.GetFullness() < buffer.Size() && !m_bEOS))
        return TRUE;
    buffer.MarkReady();
    m_bBufferCompleted = true;
    return EvReady(buffer);
}

boolean_t KSCMPEGStreamEncoderCollector::ReadFIFO(uint8_t* data, uint32_t wanted) {
    if (wanted == 0)
        return TRUE;
    const uint32_t available = m_pFIFO->Fullness();
    if (available >= wanted) {
        if (!m_pFIFO->Read(data, wanted))
            return kclFail(keErrorRead);
        m_uBytesCollected = wanted;
    } else if (m_bPostroll && available > 0) {
        const int count = m_pFIFO->ReadPartial(data, wanted);
        if (count < 0 || static_cast<uint32_t>(count) > wanted)
            return kclFail(keErrorRead);
        m_uBytesCollected = static_cast<uint32_t>(count);
    }
    return TRUE;
}

uint32_t KSCMPEGStreamEncoderCollector::EvParseData(uint8_t*, uint32_t count) {
    return count;
}

boolean_t KSCMPEGStreamEncoderCollector::EvReady(KSCBuffer&) {
    return TRUE;
}

// ---- As a processor ----

boolean_t KSCMPEGStreamEncoderCollector::EvStart() {
    Reset();
    m_bEOS = false;
    return TRUE;
}

boolean_t KSCMPEGStreamEncoderCollector::EvProcess() {
    if (!m_pStream)
        return TRUE;
    if (!Collect(m_pStream->In(nullptr)))
        return FALSE;
    if (m_bEOS)
        m_pStream->SetEOS(TRUE);
    return TRUE;
}

boolean_t KSCMPEGStreamEncoderCollector::EvStop() {
    m_bEOS = true;
    return TRUE;
}
