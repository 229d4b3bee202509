#include "mpeg2dec/ksclip.h"

#include <tuple>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksfilpro.h"
#include "common/ksmpgclock.h"
#include "mpeg2dec/ksmpgdec.h"
#include "platform/ksclock.h"

namespace {

constexpr char gkszInvalidState[] = "State attribute is invalid.";

}  // namespace

const char* const cVideoClipState[] = {
    "kePLVC_IDLE",
    "kePLVC_SOURCE_CONNECTED",
    "kePLVC_STREAM_CREATED",
    "kePLVC_STREAM_ATTACHED",
    "kePLVC_PROCESSOR_INITIALIZED",
    "kePLVC_PROCESSOR_STARTED",
    "kePLVC_STREAM_PREFILLED",
    "kePLVC_DECODER_ATTACHED",
    "kePLVC_PROCESSOR_STOPPED",
    "kePLVC_PROCESSOR_DETACHED",
    "kePLVC_PROCESSOR_CLOSED",
    "kePLVC_DECODER_DETACHED",
    "kePLVC_STREAM_DELETED",
    "kePLVC_OMEGA",
    "kePLVC_STATE_ERROR",
};

boolean_t KSCVideoClipProcessor::IsA(teKSClassID id) const {
    return kclIsA<>(*this, id);
}

teKSClassID KSCVideoClipProcessor::GetClassID() const {
    return keClassVideoClipProcessor;
}

// ---- The file ----

KSCVideoClipElementProcessor::KSCVideoClipElementProcessor(const char* path,
                                                           unsigned int bufferCount,
                                                           unsigned int bufferSize)
    : m_uBufferCount(bufferCount), m_uBufferSize(bufferSize) {
    if (!OpenFile(path))
        m_eState = kePLVC_STATE_ERROR;
}

KSCVideoClipElementProcessor::~KSCVideoClipElementProcessor() {
    m_pStream.reset();
    if (m_bDestroyProcessor) {
        delete m_pFile;
        delete m_pSettings;
    }
}

boolean_t KSCVideoClipElementProcessor::IsA(teKSClassID id) const {
    return kclIsA<>(*this, id);
}

teKSClassID KSCVideoClipElementProcessor::GetClassID() const {
    return keClassVideoClipElementProcessor;
}

boolean_t KSCVideoClipElementProcessor::OpenFile(const char* path) {
    m_pFile = kclNew<KSCFileProcessor>(path, FALSE).release();
    if (!m_pFile)
        return kclFail(keErrorBadArgument, "Cannot construct file processor.");
    const std::unique_ptr<KSCMPEGStream> detected(
        kscNewByAutoDetect(path, gknBufferCountDefault, gknBufferSizeDefault));
    if (!detected)
        return kclFail(keErrorBadArgument, "kscNewByAutoDetect Failure.");

    m_eType = detected->GetType();
    if (m_eType < KSCMPEGStream::keTypeVideo || m_eType > KSCMPEGStream::keTypeMPEG2Transport)
        return kclFail(keErrorStreamType, "Stream type is invalid.");
    m_pSettings = detected->GetCommonSettings().Dup();
    if (!m_pSettings)
        return kclFail(keErrorNoMemory);

    m_bVideo = detected->HasVideo();
    if (const KSCMPEGStreamVideoSettings* video = detected->GetFirstVideoStreamSettings()) {
        m_uFrameRate = video->GetFrameRate();
        m_ePictureRate = video->GetPictureRate();
    }
    if (const KSCMPEGStreamAudioSettings* audio = detected->GetFirstAudioStreamSettings())
        m_eFrequency = audio->GetSamplingFrequency();
    return m_pFile->Close();
}

unsigned int KSCVideoClipElementProcessor::Name(char* buffer, unsigned int size) const {
    return m_pFile ? m_pFile->Name().Value(buffer, size) : 0;
}

boolean_t KSCVideoClipElementProcessor::IsPAL() const {
    return m_ePictureRate == KSCMPEGClock::kePictureRate25 ||
           m_ePictureRate == KSCMPEGClock::kePictureRate50;
}

boolean_t KSCVideoClipElementProcessor::IsNTSC() const {
    return !IsPAL() && KSCMPEGClock::GetPictureRate(m_ePictureRate).delta != 0;
}

void KSCVideoClipElementProcessor::Stream(KSCMPEGStream* stream) {
    std::ignore = m_pStream.release();
    m_pStream.reset(stream);
}

// ---- The states ----

boolean_t KSCVideoClipElementProcessor::Advance() {
    if (m_eState == kePLVC_OMEGA)
        return TRUE;
    if (!LeaveState()) {
        m_eState = kePLVC_STATE_ERROR;
        return FALSE;
    }
    if (m_eState == kePLVC_STREAM_DELETED)
        BecomeIdle();
    else
        m_eState = static_cast<teVideoClipState>(m_eState + 1);
    return TRUE;
}

// The work between this state and the next.
boolean_t KSCVideoClipElementProcessor::LeaveState() {
    if (m_eState == kePLVC_STATE_ERROR)
        return FALSE;
    if (!m_pFile)
        return kclFail(keErrorBadArgument, "NULL processor in VCE.");

    switch (m_eState) {
    case kePLVC_IDLE:
    case kePLVC_PROCESSOR_CLOSED:
        m_bInProcess = m_bStreamInUse = m_bMore = m_bReady = false;
        return TRUE;
    case kePLVC_SOURCE_CONNECTED:
        return CreateStream();
    case kePLVC_STREAM_CREATED:
        m_bStreamInUse = m_pFile->AttachOut(m_pStream.get(), nullptr);
        return m_bStreamInUse || kclFail(keErrorFull);
    case kePLVC_STREAM_ATTACHED:
        return m_pFile->Initialize();
    case kePLVC_PROCESSOR_INITIALIZED:
        return m_bReady = m_bMore = m_pFile->Start();
    case kePLVC_PROCESSOR_STARTED:
    case kePLVC_STREAM_PREFILLED:
    case kePLVC_STREAM_DELETED:
        return TRUE;
    case kePLVC_DECODER_ATTACHED:
        return m_bClosing = m_pFile->Stop();
    case kePLVC_PROCESSOR_STOPPED:
        m_pFile->DetachOut(m_pStream.get());
        return TRUE;
    case kePLVC_PROCESSOR_DETACHED:
        return m_pFile->Close();
    case kePLVC_DECODER_DETACHED:
        m_pStream.reset();
        return TRUE;
    default:
        return kclFail(keErrorRange, gkszInvalidState);
    }
}

boolean_t KSCVideoClipElementProcessor::CreateStream() {
    m_pStream.reset(m_pSettings
                        ? KSCMPEGStream::NewBySettings(*m_pSettings, m_uBufferCount, m_uBufferSize)
                        : nullptr);
    // Without buffers the file would never be read to its end.
    return (m_pStream && m_pStream->GetBufferCount() > 0) ||
           kclFail(keErrorBadArgument, "Could not create VCE stream.");
}

void KSCVideoClipElementProcessor::BecomeIdle() {
    m_eState = kePLVC_IDLE;
    m_bMore = m_bReady = m_bClosing = m_bPrefilled = false;
}

boolean_t KSCVideoClipElementProcessor::AdvanceTo(teVideoClipState state) {
    while (m_eState < state) {
        if (!Advance())
            return FALSE;
    }
    return m_eState != kePLVC_STATE_ERROR;
}

// ---- Playing ----

boolean_t KSCVideoClipElementProcessor::Prefill() {
    // A clip that has come round to its first state is still started.
    if (m_eState == kePLVC_STATE_ERROR || !Start() || !AdvanceTo(kePLVC_PROCESSOR_STARTED))
        return FALSE;
    while (m_eState == kePLVC_PROCESSOR_STARTED) {
        if (!Process())
            return FALSE;
        // The thread that reads may be waiting for this very core.
        KSCHostClock::Get().Sleep({});
    }
    return TRUE;
}

boolean_t KSCVideoClipElementProcessor::FillStream() {
    if (!m_pFile->Process())
        return FALSE;
    m_pStream->Update();
    m_bPrefilled = m_pStream->GetEmptiness() == 0 || !m_pFile->IsMore() || m_pStream->IsEOS();
    return !m_bPrefilled || Advance();
}

boolean_t KSCVideoClipElementProcessor::EvProcess() {
    switch (m_eState) {
    case kePLVC_PROCESSOR_STARTED:
        return FillStream();
    case kePLVC_STREAM_PREFILLED:
        return m_pFile->Process() && (!m_bInProcess || Advance());
    case kePLVC_DECODER_ATTACHED:
        return m_pFile->IsMore() ? m_pFile->Process() : Advance();
    case kePLVC_PROCESSOR_STOPPED:
    case kePLVC_PROCESSOR_DETACHED:
        return Advance();
    case kePLVC_PROCESSOR_CLOSED:
        // No update here: the stream looks empty only when the decoder next asks it for data, after
        // the board has played out. Ending the clip any sooner can cut off its last frames.
        return !m_pStream->IsEOS() || !m_pStream->IsEmpty() || Advance();
    default:
        return m_eState != kePLVC_STATE_ERROR;
    }
}

boolean_t KSCVideoClipElementProcessor::InProcess(KSCMPEGDecoder* decoder) {
    if (m_bInProcess)
        return TRUE;
    if (!m_pStream)
        return kclFail(keErrorBadArgument, "Cannot set VCEP InProcess, m_pStream = NULL.");
    if (!decoder)
        return kclFail(keErrorBadArgument);
    if (!decoder->AttachIn(m_pStream.get(), nullptr))
        return kclFail(keErrorFull);
    m_pDecoder = decoder;
    m_bInProcess = true;
    return TRUE;
}

boolean_t KSCVideoClipElementProcessor::DetachDecoder() {
    if (!m_pStream || !m_pDecoder)
        return FALSE;
    m_pDecoder->DetachIn(m_pStream.get());
    m_pDecoder = nullptr;
    m_bInProcess = false;
    return TRUE;
}

boolean_t KSCVideoClipElementProcessor::EvStop() {
    m_bMore = false;
    if (m_eState != kePLVC_STATE_ERROR)
        m_eState = kePLVC_PROCESSOR_STOPPED;
    return !m_pFile || m_pFile->Stop();
}

boolean_t KSCVideoClipElementProcessor::EvClose() {
    DetachDecoder();
    const boolean_t closed = !m_pFile || m_pFile->Close();
    m_pStream.reset();
    BecomeIdle();
    return closed;
}

boolean_t KSCVideoClipElementProcessor::AbortClip() {
    m_bStreamInUse = false;
    return EvClose();
}

boolean_t CompareClips(KSCVideoClipElementProcessor* next, KSCVideoClipElementProcessor* finished,
                       boolean_t& reinitialize, boolean_t& changed) {
    const auto isAudio = [](const KSCVideoClipElementProcessor* clip) {
        return clip->StreamType() == KSCMPEGStream::keTypeAudio;
    };
    changed = !next || !finished || isAudio(next) != isAudio(finished) ||
              next->IsPAL() != finished->IsPAL();
    reinitialize = changed || next->SamplingFrequency() != finished->SamplingFrequency();
    return TRUE;
}
