/*
 * Builds the parts of an audio encoder on its board and ties them to the initialize, start and
 * process events of the base class. The processor comes first, then the two FIFOs, then the
 * encoder that works with all three. The collector follows in `EvInitialize`, which hands it the
 * encode FIFO, so setup must have succeeded before that event.
 */
#include "common/ksauddev.h"

#include "common/ksalloc.h"
#include "common/ksaudcollector.h"
#include "common/ksauddsp.h"
#include "common/ksaudenc.h"
#include "common/ksaudfifo.h"
#include "common/kserror.h"
#include "common/ksmpgstream.h"

KSCMPEGAudioEncoderDevice::KSCMPEGAudioEncoderDevice(CAudioDeviceInterface* board,
                                                     KSCMPEGStreamAudio* stream)
    : KSCMPEGStreamEncoderDevice(stream), m_pBoard(board) {}

KSCMPEGAudioEncoderDevice::~KSCMPEGAudioEncoderDevice() {
    // Collector and encoder were given plain pointers to the FIFOs, so they are let go while those
    // members still exist.
    SetCollector(nullptr);
    SetEncoder(nullptr);
}

boolean_t KSCMPEGAudioEncoderDevice::I_KSCMPEGAudioEncoderDevice() {
    if (!Reset())
        return FALSE;
    // Parts that exist are kept, so after a failure a second call makes only what is missing.
    if (!m_pProcessor) {
        auto processor = kclNew<CProcessor>(m_pBoard);
        if (!processor || !processor->I_CProcessor())
            return kclFail(keErrorNoMemory);
        // Stored only once initialized, so a processor that failed halfway is not taken for a
        // finished one later.
        m_pProcessor = std::move(processor);
    }
    if (!m_pEncodeFIFO)
        m_pEncodeFIFO = kclNew<CEncodeFIFO>(m_pBoard, m_pProcessor.get());
    if (!m_pMessageFIFO)
        m_pMessageFIFO = kclNew<CMessageFIFO>(m_pBoard);
    if (!GetEncoder() && m_pEncodeFIFO && m_pMessageFIFO)
        SetEncoder(kclNew<KSCMPEGAudioEncoder>(m_pProcessor.get(), m_pProcessor->GetRAM(),
                                               m_pEncodeFIFO.get(), m_pMessageFIFO.get()));
    return GetEncoder() ? TRUE : kclFail(keErrorNoMemory);
}

KSCMPEGAudioEncoder* KSCMPEGAudioEncoderDevice::GetAudioEncoder() const {
    return static_cast<KSCMPEGAudioEncoder*>(GetEncoder());
}

boolean_t KSCMPEGAudioEncoderDevice::Prefetch() {
    // No FIFO yet means nothing to fetch, which is no failure.
    return !m_pEncodeFIFO || m_pEncodeFIFO->Prefetch();
}

boolean_t KSCMPEGAudioEncoderDevice::EvInitialize() {
    if (!GetCollector())
        SetCollector(kclNew<KSCMPEGAudioEncoderCollector>(GetStream(), m_pEncodeFIFO.get(),
                                                          m_pBoard->FIFOSizeGet() / 2));
    if (!GetCollector())
        return kclFail(keErrorNoMemory);
    return KSCMPEGStreamEncoderDevice::EvInitialize();
}

boolean_t KSCMPEGAudioEncoderDevice::EvStart() {
    // The addresses come from the encoder's map and must reach the FIFO before the base class
    // starts the stream.
    if (const KSCMPEGAudioEncoder* const encoder = GetAudioEncoder())
        m_pEncodeFIFO->SetTrailingAddresses(
            encoder->GetMapEntry(KSCMPEGAudioEncoder::keMapTrailingCount),
            encoder->GetMapEntry(KSCMPEGAudioEncoder::keMapTrailingBits));
    return KSCMPEGStreamEncoderDevice::EvStart();
}

boolean_t KSCMPEGAudioEncoderDevice::EvProcess() {
    if (m_bPrefetchOnProcess && !Prefetch())
        return FALSE;
    return KSCMPEGStreamEncoderDevice::EvProcess();
}
