// How the device answers the calls of ksdeccodes.h.
#include <algorithm>
#include <utility>

#include "mpeg2dec/ksdecdpram.h"
#include "mpeg2dec/ksdecfeed.h"
#include "mpeg2dec/ksdecparts.h"
#include "mpeg2dec/ksm2decdev.h"

namespace {

constexpr uint32_t gknDecibelsPerStep = 2;

constexpr int gkaAlwaysSupported[] = {
    keDecoderBlankVideo, keDecoderAudio, keDecoderMuteAudio,   keDecoderStart,
    keDecoderStop,       keDecoderPause, keDecoderContinue,    keDecoderSlow,
    keDecoderScan,       keDecoderStep,  keDecoderFastForward,
};

template <class T>
boolean_t Store(T& setting, T value) {
    setting = value;
    return TRUE;
}

// A start setting: once it changes, the board has to be told all of them again.
template <class T>
boolean_t StoreForStart(T& setting, T value, bool& sent) {
    sent = sent && setting == value;
    return Store(setting, value);
}

// One of two options that exclude each other.
boolean_t Choose(bool& option, bool value, bool& rival) {
    rival = rival && !value;
    return Store(option, value);
}

}  // namespace

int32_t KSCMPEG2DecoderDevice::IOCtl(teIOCtl code, _trKCLMessage* message) {
    // Buffers are queued before the start, and must go back even if that never came.
    if ((code == keIOCtlStop || code == keIOCtlClose) && !IsStarted())
        DropInput();
    return KSCDevice::IOCtl(code, message);
}

// ---- Controls ----

int32_t KSCMPEG2DecoderDevice::Control(int id, uint32_t size, uintptr_t value) {
    // These join the feed, so they run without the lock.
    switch (id) {
    case keDecoderPort:
        ISAPort(size);
        return TRUE;
    case keDecoderProcessor:
        return Reset();
    case keDecoderStop:
        m_bResetSpeedOnStop = true;
        return TransportStop();
    }

    const Lock lock(GetLock());
    switch (id) {
    case keDecoderLoadDPRAM:
    case keDecoderLoadSRAM:
    case keDecoderVerifySRAM:
    case keDecoderLoadInstructions:
    case keDecoderLoadDRAM:
    case keDecoderLoadNothing:
        return value && LoadBuffer(id, kclMessageAddress<KSCBuffer::trBuffer>(value));
    case keDecoderVideoBuffer:
    case keDecoderAudioBuffer:
    case keDecoderMultiplexedBuffer:
        return QueueBuffer(id, kclMessageAddress<KSCBuffer::trBuffer>(value));
    case keDecoderStreamType:
        return SetStreamType(static_cast<KSCMPEGStreamSettings::tkeType>(size), false);
    case keDecoderSeparateInputs:
        return SetStreamType(gknDecoderNoStreamType, true);
    case keDecoderColorStandard:
        return StoreForStart(m_eColorStandard, static_cast<tkeColorStandard>(size),
                             m_bStartSettingsSent);
    case keDecoderSamplingRate:
        return StoreForStart(m_uSamplingRate, size, m_bStartSettingsSent);
    case keDecoderForceReset:
        return Store(m_bForcedReset, size != 0);
    case keDecoderLowLatency:
        return Store(m_bLowLatency, size != 0);
    case keDecoderBlankVideo:
    case keDecoderGenlock:
    case keDecoderGenlockDelay:
    case keDecoderColorBars:
    case keDecoderMuteAudio:
    case keDecoderAttenuation:
    case keDecoderAttenuationLeft:
    case keDecoderAttenuationRight:
        return ControlOutput(id, size, value);
    default:
        return ControlTransport(id, size);
    }
}

boolean_t KSCMPEG2DecoderDevice::LoadBuffer(int id, KSCBuffer::trBuffer* descriptor) {
    KSCBuffer buffer(descriptor);
    switch (id) {
    case keDecoderLoadDPRAM:
        return m_pChannel->Write(&buffer);
    case keDecoderLoadSRAM:
        return m_pSRAM->Write(&buffer);
    case keDecoderVerifySRAM:
        return m_pSRAM->Verify(&buffer);
    case keDecoderLoadInstructions:
        return InitializeVideoOutput() && MessageValuePost(keDecMsgSetUpFirst, FALSE) &&
               MessageValuePost(keDecMsgSetUpSecond, FALSE) &&
               PacketSend(keDecMsgInstructionTable, &buffer);
    case keDecoderLoadDRAM: {
        const boolean_t sent = PacketSend(keDecMsgDRAMTable, &buffer);
        return MessageValuePost(keDecMsgBlank, FALSE) && sent;
    }
    default:
        return TRUE;
    }
}

KSCMPEG2DecoderDevice::CRingBuffer& KSCMPEG2DecoderDevice::RingOf(int id) {
    if (id == keDecoderVideoBuffer)
        return m_pFeed->Ring(KSCDecoderFeed::keInputVideo);
    return m_pFeed->Ring(id == keDecoderAudioBuffer ? KSCDecoderFeed::keInputAudio
                                                    : KSCDecoderFeed::keInputMultiplexed);
}

// An empty descriptor lives only during the call, so it is never queued itself.
boolean_t KSCMPEG2DecoderDevice::QueueBuffer(int id, KSCBuffer::trBuffer* descriptor) {
    const bool ends = !descriptor || !descriptor->data;
    return RingOf(id).PutBuffer(ends ? CRingBuffer::EndOfStream() : descriptor);
}

boolean_t KSCMPEG2DecoderDevice::SetStreamType(KSCMPEGStreamSettings::tkeType type, bool separate) {
    return StoreForStart(m_eStreamType, type, m_bStartSettingsSent) &&
           StoreForStart(m_bSeparateInputs, separate, m_bStartSettingsSent);
}

boolean_t KSCMPEG2DecoderDevice::ControlOutput(int id, uint32_t size, uintptr_t value) {
    switch (id) {
    case keDecoderBlankVideo:
        return SetFlag(m_bBlanked, size != 0, keDecMsgBlank);
    case keDecoderGenlock:
        return Store(m_bGenlock, size != 0);
    case keDecoderGenlockDelay:
        return !m_bGenlock || Store(m_uGenlockDelay, size);
    case keDecoderColorBars:
        return GetState() != keDecoderIdle || std::exchange(m_bColorBars, true) ||
               MessagePost(keDecMsgColorBars);
    case keDecoderMuteAudio:
        return SetFlag(m_bMuted, size != 0, keDecMsgMute);
    case keDecoderAttenuation:
        return AttenuateBoth(trDecoderAttenuation::Unpack(static_cast<uint32_t>(value)));
    case keDecoderAttenuationLeft:
        return Attenuate(m_uAttenuationLeft, size, keDecMsgAttenuationLeft);
    case keDecoderAttenuationRight:
        return Attenuate(m_uAttenuationRight, size, keDecMsgAttenuationRight);
    default:
        return FALSE;
    }
}

boolean_t KSCMPEG2DecoderDevice::ControlTransport(int id, uint32_t size) {
    switch (id) {
    case keDecoderStart:
        return TransportStart();
    case keDecoderPlayFrames:
        return TransportStartPause(size);
    case keDecoderContinue:
        return TransportContinue();
    case keDecoderPause:
        return TransportPause();
    case keDecoderSlow:
        return TransportSlow();
    case keDecoderScan:
        return TransportScan();
    case keDecoderStep:
        return TransportStep();
    case keDecoderFastForward:
        return TransportFastForward();
    case keDecoderEndOfStream:
        m_bResetSpeedOnStop = size != 0;
        return EndOfStream();
    case keDecoderPauseAtFirstFrame:
        return Choose(m_bPauseAtFirstFrame, size != 0, m_bScanToFirstIFrame);
    case keDecoderScanToFirstIFrame:
        return Choose(m_bScanToFirstIFrame, size != 0, m_bPauseAtFirstFrame);
    case keDecoderFreezeFrameOnStop:
        return Store(m_bFreezeFrameOnStop, size != 0);
    case keDecoderStartMidstream:
        return Store(m_bMidstream, true);
    default:
        return FALSE;
    }
}

boolean_t KSCMPEG2DecoderDevice::SetFlag(bool& flag, bool value, teMsg message) {
    return std::exchange(flag, value) == value || MessageValuePost(message, value);
}

boolean_t KSCMPEG2DecoderDevice::MuteAudio(boolean_t mute) {
    const Lock lock(GetLock());
    return SetFlag(m_bMuted, mute != FALSE, keDecMsgMuteDirect);
}

boolean_t KSCMPEG2DecoderDevice::Attenuate(uint32_t& kept, uint32_t decibels, teMsg message) {
    const uint32_t steps = decibels / gknDecibelsPerStep;
    return std::exchange(kept, steps) == steps || MessageValuePost(message, steps);
}

// Equal channels are both sent as soon as one of them changes.
boolean_t KSCMPEG2DecoderDevice::AttenuateBoth(trDecoderAttenuation decibels) {
    if (decibels.left != decibels.right) {
        return Attenuate(m_uAttenuationLeft, decibels.left, keDecMsgAttenuationLeft) &&
               Attenuate(m_uAttenuationRight, decibels.right, keDecMsgAttenuationRight);
    }
    const uint32_t steps = decibels.left / gknDecibelsPerStep;
    if (steps == m_uAttenuationLeft && steps == m_uAttenuationRight)
        return TRUE;
    m_uAttenuationLeft = m_uAttenuationRight = steps;
    return MessageValuePost(keDecMsgAttenuationLeft, steps) &&
           MessageValuePost(keDecMsgAttenuationRight, steps);
}

// ---- Queries ----

int32_t KSCMPEG2DecoderDevice::Query(int id, uint32_t /*size*/, uintptr_t value) {
    // This one sleeps, and must not hold the feed up.
    if (id == keDecoderProcessor)
        return IsRunning();

    const Lock lock(GetLock());
    switch (id) {
    case keDecoderVideoBuffer:
    case keDecoderAudioBuffer:
    case keDecoderMultiplexedBuffer:
        return RingOf(id).HasRoom();
    case keDecoderBlankVideo:
        return m_bBlanked;
    case keDecoderGenlock:
        return m_bGenlock;
    case keDecoderColorBars:
        return m_bColorBars;
    case keDecoderMuteAudio:
        return m_bMuted;
    case keDecoderFreezeFrameOnStop:
        return m_bFreezeFrameOnStop;
    case keDecoderVideoStatus:
        return !value ||
               m_pChannel->VideoDecoderStatusGet(kclMessageAddress<trVideoDecoderStatus>(value));
    case keDecoderHardwareState:
    case keDecoderVideoSize:
    case keDecoderGenlockDelay:
    case keDecoderTime:
    case keDecoderAttenuation:
    case keDecoderTransportState:
    case keDecoderState:
    case keDecoderBytesFed:
    case keDecoderBytesConsumed: {
        uint32_t word = 0;
        return !value ||
               (ReadWord(id, word) && CopyKernelToUser(kclMessageAddress<uint32_t>(value), word));
    }
    default:
        return FALSE;
    }
}

// The board answers that its stream has ended as soon as the end is posted, though it may still
// hold a paused picture, and the pause may have lasted less than a caller's poll. So that one who
// waits for the pause is not left waiting, the device answers "paused" for as long as the board
// holds it.
bool KSCMPEG2DecoderDevice::IsHoldingAPicture(uint32_t boardState) {
    if (boardState != keDecoderEndPosted && boardState != keDecoderFinished)
        return false;
    if (GetTransportState() == keTransportStatePaused)
        return true;
    trVideoDecoderStatus status{};
    return m_bPausesByItself && m_pChannel->VideoDecoderStatusGet(&status) &&
           status.frames >= m_uPauseAtFrame;
}

bool KSCMPEG2DecoderDevice::ReadWord(int id, uint32_t& word) {
    word = 0;
    switch (id) {
    case keDecoderHardwareState:
        if (!m_pChannel->GetDecoderHardwareState(&word))
            return false;
        word = IsHoldingAPicture(word) ? keDecoderPaused : word;
        return true;
    case keDecoderVideoSize:
        return m_pChannel->VideoSizeGet(&word);
    case keDecoderGenlockDelay:
        return !m_bGenlock || m_pChannel->VideoGenlockDelayGet(&word);
    case keDecoderTime:
        return m_pChannel->TimeGet(&word);
    case keDecoderAttenuation:
        word = trDecoderAttenuation{static_cast<uint16_t>(m_uAttenuationLeft * gknDecibelsPerStep),
                                    static_cast<uint16_t>(m_uAttenuationRight * gknDecibelsPerStep)}
                   .Pack();
        return true;
    case keDecoderTransportState:
        word = GetTransportState();
        return true;
    case keDecoderState:
        word = GetState();
        return true;
    case keDecoderBytesFed:
        word = m_pFeed->GetBytesFed();
        return true;
    case keDecoderBytesConsumed:
        word = m_pFeed->GetBytesFed() + m_pChannel->GetLevel() - gknDecoderStreamBufferSize;
        return true;
    }
    return true;
}

int32_t KSCMPEG2DecoderDevice::IsSupported(int id, uint32_t size, uintptr_t value) {
    switch (id) {
    case keDecoderVideoBuffer:
    case keDecoderAudioBuffer:
    case keDecoderMultiplexedBuffer:
        return value != 0;
    case keDecoderSpeed:
        return size == keSpeedNormal || size == keSpeedMaximum ||
               (size == keSpeedDouble && m_eStreamType == KSCMPEGStreamSettings::keTypeVideo);
    default:
        return std::count(std::begin(gkaAlwaysSupported), std::end(gkaAlwaysSupported), id) != 0;
    }
}
