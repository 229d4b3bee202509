// The decoder's life cycle: finding its inputs, handing them to the device, and following it.
#include "mpeg2dec/ksmpgdec.h"

#include <cstdlib>
#include <utility>

#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/ksstrans.h"

namespace {

boolean_t SetDataDirectory() {
    const char* home = std::getenv(KSCMPEGDecoder::gkszHomeVariable);
    // Without the variable, the folder installed beside the library serves, where there is one.
    if (!home && *kclPathDataInstalledGet()) {
        kclPathDataSet(kclPathDataInstalledGet());
        return TRUE;
    }
    if (!home)
        home = KSCMPEGDecoder::gkszHomeDefault;
    char path[gknPathSize];
    if (!kclPathDataHomeGet(path, home))
        return kclFail(keErrorInvalid, "path string too long");
    kclPathDataSet(path);
    return TRUE;
}

teDecoderCode RingFor(KSCMPEGStream::teType type) {
    if (type == KSCMPEGStream::keTypeVideo)
        return keDecoderVideoBuffer;
    return type == KSCMPEGStream::keTypeAudio ? keDecoderAudioBuffer : keDecoderMultiplexedBuffer;
}

}  // namespace

KSCMPEGDecoder::~KSCMPEGDecoder() {
    Close();
}

boolean_t KSCMPEGDecoder::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGDeviceProcessor>(*this, keClassMPEGDecoder, id);
}

boolean_t KSCMPEGDecoder::IsMore() {
    return m_bLoop || m_bMoreInPlaylist || GetState() != keDecoderIdle;
}

int KSCMPEGDecoder::GetProgress() {
    constexpr int gknProgressUnknown = 1;
    if (!IsStarted())
        return 0;
    if (!IsMore() || !GetFirstIn())
        return gknProgressComplete;
    KSCProcessor* producer = GetFirstIn()->GetWriter();
    return producer && producer != this ? producer->GetProgress() : gknProgressUnknown;
}

// ---- The inputs ----

KSCMPEGStream* KSCMPEGDecoder::StillAttached(KSCBufferPool* pool) const {
    return FindInput(pool) != gknNotFound ? KSCMPEGStream::TypeSafeDownCast(pool) : nullptr;
}

KSCMPEGStream* KSCMPEGDecoder::FirstInputOfType(KSCMPEGStream::teType type) const {
    for (CIteratorIn each(this); each.Next();) {
        KSCMPEGStream* stream = KSCMPEGStream::TypeSafeDownCast(each.Item());
        if (stream && stream->GetType() == type)
            return stream;
    }
    return nullptr;
}

boolean_t KSCMPEGDecoder::DetectAttachedStreams() {
    m_pVideo = m_pAudio = m_pMultiplexed = nullptr;
    m_bSeparateInputs = GetInputCount() > 1;

    if (m_bSeparateInputs) {
        m_pVideo = FirstInputOfType(KSCMPEGStream::keTypeVideo);
        m_pAudio = FirstInputOfType(KSCMPEGStream::keTypeAudio);
    } else if (KSCMPEGStream* stream = GetStreamIn()) {
        if (!stream->IsElementary())
            m_pMultiplexed = stream;
        else
            (stream->HasVideo() ? m_pVideo : m_pAudio) = stream;
    }
    if (m_pAudio)
        SetFrameRateForAudio();
    return TRUE;
}

boolean_t KSCMPEGDecoder::SendBuffer(teDecoderCode id, KSCBuffer& buffer) {
    return Control(id, KSCBuffer::gknDescriptorTag, kclMessageValue(buffer.Struct()));
}

// A play list changes the input under a running decoder, so this looks at what is attached now.
boolean_t KSCMPEGDecoder::DispatchStreams() {
    if (GetInputCount() > 1) {
        return DispatchStream(FirstInputOfType(KSCMPEGStream::keTypeVideo), keDecoderVideoBuffer) &&
               DispatchStream(FirstInputOfType(KSCMPEGStream::keTypeAudio), keDecoderAudioBuffer);
    }
    KSCMPEGStream* stream = GetStreamIn();
    return !stream || DispatchStream(stream, RingFor(stream->GetType()));
}

// A missing stream has ended. A ring that has been given the end reports no more room.
boolean_t KSCMPEGDecoder::DispatchStream(KSCMPEGStream* stream, teDecoderCode ring) {
    while (Query(ring)) {
        KSCBuffer* buffer = GetBufferToEmpty(stream);
        if (!buffer) {
            if (stream && !stream->IsEOS())
                return TRUE;
            KSCBuffer end;
            return SendBuffer(ring, end);
        }
        buffer->Dispatch(TRUE);
        if (!SendBuffer(ring, *buffer)) {
            buffer->Dispatch(FALSE);
            return FALSE;
        }
    }
    return TRUE;
}

void KSCMPEGDecoder::EvReleasePool(KSCBufferPool* pool) {
    if (pool->HasPendingOut(this))
        Stop();
    // `Stop` does nothing for a dependent that is being told of a start or a stop.
    if (pool->HasPendingOut(this))
        DeviceIOCtl(KSCDevice::keIOCtlStop);
    KSCMPEGDeviceProcessor::EvReleasePool(pool);
}

// ---- Initializing, starting and stopping ----

boolean_t KSCMPEGDecoder::EvInitialize() {
    return SetDataDirectory() && SetTransportState(keTransportStateIdle) && EvInitializeBegin() &&
           DetectAttachedStreams() && Control(keDecoderProcessor) && EvInitializeBegun() &&
           KSCMPEGDeviceProcessor::EvInitialize() && EvInitializeEnd();
}

boolean_t KSCMPEGDecoder::EvStart() {
    if (!GetStreamIn())
        return kclFail(keErrorWrongState);
    if (!SendStartSettings())
        return FALSE;

    DispatchStreams();
    if (!SetTransportState(keTransportStateReady) || !KSCMPEGDeviceProcessor::EvStart())
        return FALSE;
    m_bEOS = false;
    return TRUE;
}

boolean_t KSCMPEGDecoder::SendStartSettings() {
    if (m_pMultiplexed || m_pVideo) {
        if (!Control(keDecoderScanToFirstIFrame, m_bScanToFirstIFrame) ||
            !Control(keDecoderPauseAtFirstFrame, m_bPauseAtFirstFrame))
            return FALSE;
    }
    // A multiplex without audio plays as its video does. Unless the application has chosen a rate,
    // the board is told that no audio comes, rather than keep the rate of an earlier stream.
    const KSCMPEGStream* multiplexed = GetMultiplexedStream();
    if (multiplexed && !multiplexed->HasVideo() && !multiplexed->HasAudio())
        return kclFailPrintf(keErrorNoSuchItem,
                             "the stream holds no MPEG-1/2 video or audio stream");
    if (multiplexed && !multiplexed->HasAudio() && m_ePlaybackFrequency == tkeSamplingFrequency{}) {
        if (!Control(keDecoderSamplingRate, gknDecoderNoAudioRate))
            return FALSE;
    } else if (multiplexed || m_pAudio) {
        unsigned long rate = 0;
        if (!GetAudioSamplingRate(&rate) ||
            !Control(keDecoderSamplingRate, static_cast<uint32_t>(rate)) || !SendAttenuation())
            return FALSE;
    }
    if (m_bSeparateInputs)
        return Control(keDecoderSeparateInputs);
    return Control(keDecoderStreamType, GetStreamIn()->GetType());
}

boolean_t KSCMPEGDecoder::EvStop() {
    const boolean_t stopped = KSCMPEGDeviceProcessor::EvStop();
    m_bEOS = true;
    return SetTransportState(keTransportStateStopped) && stopped;
}

boolean_t KSCMPEGDecoder::EvClose() {
    SetTransportState(keTransportStateIdle);
    m_bEOS = true;
    return KSCMPEGDeviceProcessor::EvClose();
}

// ---- Processing ----

boolean_t KSCMPEGDecoder::EvProcess() {
    if (!KSCBufferPoolProcessor::EvProcess())
        return FALSE;

    const teDecoderState state = GetState();
    if (state < keDecoderDraining && !m_bEOS && !GetStreamIn())
        return kclFail(keErrorRead);
    if (!Step(state))
        return FALSE;

    constexpr uint32_t gknUnanswered = keTransportStateStopped + 1;
    uint32_t transport = gknUnanswered;
    QueryWord(keDecoderTransportState, transport);
    return transport == gknUnanswered ||
           SetTransportState(static_cast<tkeTransportState>(transport));
}

boolean_t KSCMPEGDecoder::Step(teDecoderState state) {
    switch (state) {
    case keDecoderIdle:
        return kclFail(keErrorWrongState);
    case keDecoderPrefilling:
    case keDecoderPlaying:
    case keDecoderPaused:
        return (m_bEOS || DispatchStreams()) && DeviceIOCtl(KSCDevice::keIOCtlProcess);
    case keDecoderReady:
        return StartAtGate();
    case keDecoderEndPosted:
        return DeviceIOCtl(KSCDevice::keIOCtlProcess) && (!m_bLoop || PrepareNextPass());
    case keDecoderFinished:
        return FinishStream();
    default:
        return kclFail(keErrorDevice);
    }
}

boolean_t KSCMPEGDecoder::StartAtGate() {
    // A pool that has ended, or whose buffers are all taken, will not get any fuller.
    const KSCBufferPool* pool = GetFirstIn();
    if (pool && pool->GetFullnessPercentage() < m_nStartGate && !pool->IsEOS() &&
        pool->GetEmptiness() > 0)
        return TRUE;

    // The feed starts a full board by itself, and may just have done so.
    KSCFirstError start;
    {
        const KSCErrorProbe quiet;
        start.Check(Control(keDecoderStart));
    }
    const teDecoderState state = GetState();
    return state == keDecoderPlaying || state == keDecoderPaused || start.Finish();
}

boolean_t KSCMPEGDecoder::RewindInputs() {
    for (CIteratorIn each(this); each.Next();) {
        if (KSCBufferPoolProcessor* producer = each.Item()->GetWriter();
            producer && !producer->Rewind())
            return FALSE;
        each.Item()->Clear();
    }
    return TRUE;
}

// While the board plays out, the inputs are rewound and begin to fill again. Two of them may have
// the same writer, so none is filled before all are rewound.
boolean_t KSCMPEGDecoder::PrepareNextPass() {
    if (!std::exchange(m_bEOS, true) && !RewindInputs())
        return FALSE;
    for (CIteratorIn each(this); each.Next();) {
        KSCBufferPoolProcessor* producer = each.Item()->GetWriter();
        if (producer && producer != this && producer->IsMore() && !producer->Process())
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCMPEGDecoder::FinishStream() {
    // A status query may have read the board's last reply before any step saw the end posted.
    if (m_bLoop && !m_bEOS && !PrepareNextPass())
        return FALSE;

    const bool goesOn = m_bLoop || m_bMoreInPlaylist;
    if ((goesOn && !Control(keDecoderEndOfStream, FALSE)) || !DeviceIOCtl(KSCDevice::keIOCtlStop))
        return FALSE;
    if (goesOn) {
        if (!DispatchStreams() || !(m_bLoop ? DeviceIOCtl(KSCDevice::keIOCtlStart) : EvStart()))
            return FALSE;
    }
    m_bEOS = false;
    return TRUE;
}
