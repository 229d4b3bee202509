// The encoder device's side of the controls: how it takes each control code and its buffers.
#include <algorithm>
#include <utility>

#include "common/ksencdev.h"
#include "common/kserror.h"
#include "common/ksguts.h"

namespace {

// A code whose size word is only stored.
template <class Value>
struct trStored {
    teEncoderCode code;
    Value KSCMPEGEncoderDevice::trSettings::*member;
};

constexpr trStored<boolean_t> gkaStoredFlags[] = {
    {keEncoderVideoInputPolarity, &KSCMPEGEncoderDevice::trSettings::videoInputPolarity},
    {keEncoderVideoPTSInUserData, &KSCMPEGEncoderDevice::trSettings::videoPTSInUserData},
    {keEncoderAdaptiveFieldFrame, &KSCMPEGEncoderDevice::trSettings::adaptiveFieldFrame},
    {keEncoderConcealmentVectors, &KSCMPEGEncoderDevice::trSettings::concealmentVectors},
    {keEncoderAlternateScan, &KSCMPEGEncoderDevice::trSettings::alternateScan},
    {keEncoderSceneChangeDetection, &KSCMPEGEncoderDevice::trSettings::sceneChangeDetection},
    {keEncoderClosedGOPs, &KSCMPEGEncoderDevice::trSettings::closedGOPs},
    {keEncoderAudioPTSInAncillaryData, &KSCMPEGEncoderDevice::trSettings::audioPTSInAncillaryData},
    {keEncoderUsesInputPool, &KSCMPEGEncoderDevice::trSettings::usesInputPool},
    {keEncoderHasSystemOutput, &KSCMPEGEncoderDevice::trSettings::hasSystemOutput},
};

constexpr trStored<uint32_t> gkaStoredNumbers[] = {
    {keEncoderVideoProcessors, &KSCMPEGEncoderDevice::trSettings::videoProcessorLimit},
    {keEncoderQuantizerScaleType, &KSCMPEGEncoderDevice::trSettings::quantizerScaleType},
    {keEncoderSliceHeaderInterval, &KSCMPEGEncoderDevice::trSettings::sliceHeaderInterval},
};

constexpr trStored<int32_t> gkaStoredDelays[] = {
    {keEncoderVideoTransportDelay, &KSCMPEGEncoderDevice::trSettings::videoTransportDelay},
    {keEncoderAudioTransportDelay, &KSCMPEGEncoderDevice::trSettings::audioTransportDelay},
};

constexpr teEncoderCode gkaBufferCodes[] = {
    keEncoderLoadMicrocodeData,
    keEncoderLoadMicrocodeInstructions,
    keEncoderVerifyMicrocodeData,
    keEncoderVideoInputSettings,
    keEncoderVideoSettings,
    keEncoderGOP,
    keEncoderPreprocessingFilter,
    keEncoderAudioSettings,
    keEncoderMap,
    keEncoderImageBlock,
    keEncoderMultiplexerConfig,
    keEncoderMPEG1SystemSettings,
    keEncoderMPEG2ProgramSettings,
    keEncoderMPEG2TransportSettings,
};

// False when the code is not in the table.
template <class Value, size_t count>
bool Store(const trStored<Value> (&table)[count], teEncoderCode code,
           KSCMPEGEncoderDevice::trSettings& settings, Value value) {
    const auto* entry = std::ranges::find(table, code, &trStored<Value>::code);
    if (entry == std::end(table))
        return false;
    settings.*entry->member = value;
    return true;
}

// Leaves `stored` alone unless the whole object is there.
template <class Object>
boolean_t ReadObject(KSCBuffer::trBuffer* descriptor, Object& stored) {
    KSCGuts guts(descriptor);
    Object read(stored);
    if (!read.GetFrom(guts))
        return kclFail(keErrorRead);
    stored.Copy(read);
    return TRUE;
}

template <class Record>
boolean_t ReadRecord(const KSCDevice& device, uintptr_t address, Record& record) {
    return device.CopyUserToKernel(&record, kclMessageAddress<void>(address), sizeof record) ||
           kclFail(keErrorBadRequest);
}

}  // namespace

int32_t KSCMPEGEncoderDevice::Control(int id, uint32_t size, uintptr_t value) {
    const auto code = static_cast<teMsg>(id);
    if (StorePlainValue(code, size, value))
        return TRUE;

    // Which of these readings applies depends on the code.
    const auto type = static_cast<teType>(size);
    const trEncoderTimecode time{size, static_cast<uint32_t>(value)};
    auto* descriptor = kclMessageAddress<KSCBuffer::trBuffer>(value);

    switch (code) {
    case keEncoderPort:
        return ISAPort(size);
    case keEncoderResetProcessor:
        return Reset();
    case keEncoderInitStep:
        return TRUE;
    case keEncoderStreamEnable:
        return EnableType(type, value != 0);
    case keEncoderOutputBuffer:
        return AcceptOutputBuffer(type, descriptor);
    case keEncoderMultiplexerInput:
        return AcceptMultiplexerInput(descriptor);

    case keEncoderStart:
    case keEncoderStop:
    case keEncoderContinue:
    case keEncoderPause:
        return ControlTransport(code, time);
    case keEncoderCurrentTimecode:
        m_run.transportFrameRate = time.frameRate;
        return SetCurrentTimeCode(kclEncoderTimecodeUnpack(time));
    case keEncoderChangeSceneAt:
        return ChangeSceneAt(kclEncoderTimecodeUnpack(time));
    case keEncoderBeginFadeAt:
        return BeginFadeAt(kclEncoderTimecodeUnpack(time));
    case keEncoderEndFadeAt:
        return EndFadeAt(kclEncoderTimecodeUnpack(time));

    case keEncoderQuantizerScaleCode:
        return ChangeOrRestore(m_settings.quantizerScaleCode, size,
                               &KSCMPEGEncoderDevice::ChangeVideoQuantizerScaleCode);
    case keEncoderPictureReports:
        return ChangeOrRestore<boolean_t>(m_settings.pictureReports, size != 0,
                                          &KSCMPEGEncoderDevice::ChangeVideoPictureReport);
    case keEncoderVideoWindowOffset:
        return ControlWindowOffset(size, value);
    case keEncoderAudioInputGain:
        return ControlGain(size, value);
    case keEncoderAudioMute:
        return ControlMute(size, value);
    case keEncoderIntraMatrix:
    case keEncoderNonIntraMatrix:
        return ControlMatrix(code, size, value);
    default:
        break;
    }

    if (std::ranges::find(gkaBufferCodes, code) == std::end(gkaBufferCodes))
        return ControlStreamSettings(code, size, value);
    if (size == KSCBuffer::gknDescriptorTag)
        return Control(code, descriptor);
    kclFail(keErrorNoSuchItem);
    return HandleError();
}

// ---- Values ----

// The codes that have no hook and cannot fail; false for any other.
bool KSCMPEGEncoderDevice::StorePlainValue(teMsg code, uint32_t size, uintptr_t value) {
    const auto word = static_cast<uint32_t>(value);
    switch (code) {
    case keEncoderVBVInitialFullness:
        m_settings.vbvInitialFullness = word;
        return true;
    case keEncoderVideoOutputTimecode:
        m_settings.outputTimecode = kclEncoderTimecodeUnpack({size, word});
        m_settings.outputTimecodeSet = TRUE;
        return true;
    case keEncoderImageMemory:
        m_run.imageMemory = word;
        return true;
    case keEncoderMultiplexerOutput:
        m_settings.multiplexerOutput = kclMessageAddress<KSCBuffer::trBuffer>(value);
        return true;
    default:
        return Store<boolean_t>(gkaStoredFlags, code, m_settings, size != 0) ||
               Store(gkaStoredNumbers, code, m_settings, size) ||
               Store(gkaStoredDelays, code, m_settings, static_cast<int32_t>(size));
    }
}

// The codes that change one field of a stream's settings. They are the last to be tried.
boolean_t KSCMPEGEncoderDevice::ControlStreamSettings(teMsg code, uint32_t size, uintptr_t value) {
    const auto word = static_cast<uint32_t>(value);
    switch (code) {
    case keEncoderVideoBitRate:
        m_settings.video.SetBitRate(KSCMPEGBitRate::FromBps(word));
        return ChangeVideoSettings();
    case keEncoderVideoFrameRate:
        m_settings.video.SetFrameRate(word);
        return ChangeVideoSettings();
    case keEncoderAudioBitRate:
        m_settings.audio.SetBitRate(KSCMPEGBitRate::FromBps(word));
        return ChangeAudioSettings();
    case keEncoderAudioSamplingFrequency:
        m_settings.audio.SetSamplingFrequency(static_cast<teAudioFrequency>(size));
        return ChangeAudioSettings();
    case keEncoderAudioMode:
        m_settings.audio.SetMode(static_cast<teAudioMode>(size));
        return ChangeAudioSettings();
    default:
        return kclFail(keErrorUnknownCode);
    }
}

// A refused value must not stay, or sending it again would pass for no change.
template <class Value>
boolean_t KSCMPEGEncoderDevice::ChangeOrRestore(Value& stored, Value value,
                                                boolean_t (KSCMPEGEncoderDevice::*hook)()) {
    const Value old = std::exchange(stored, value);
    if (value == old || (this->*hook)())
        return TRUE;
    stored = old;
    return FALSE;
}

boolean_t KSCMPEGEncoderDevice::ControlTransport(teMsg code, trEncoderTimecode at) {
    const auto command = [this, code](const auto&... timecode) {
        switch (code) {
        case keEncoderStart:
            return TransportStart(timecode...);
        case keEncoderStop:
            return TransportStop(timecode...);
        case keEncoderPause:
            return TransportPause(timecode...);
        default:
            return TransportContinue(timecode...);
        }
    };
    if (at.frameRate == 0)
        return command();
    m_run.transportFrameRate = at.frameRate;
    return command(kclEncoderTimecodeUnpack(at));
}

// ---- Records ----

boolean_t KSCMPEGEncoderDevice::ControlWindowOffset(uint32_t size, uintptr_t value) {
    if (size < sizeof(trEncoderOffset))
        return kclFail(keErrorNoSuchItem);
    return ReadRecord(*this, value, m_settings.windowOffset) && ChangeVideoEncodingWindowOffset();
}

boolean_t KSCMPEGEncoderDevice::ControlGain(uint32_t size, uintptr_t value) {
    trEncoderGain gain{};
    if (size < sizeof gain) {
        kclFail(keErrorNoSuchItem);
        return HandleError();
    }
    if (!ReadRecord(*this, value, gain))
        return FALSE;
    m_settings.gainLeft.Value(gain.left);
    m_settings.gainRight.Value(gain.right);
    return ChangeAudioGain();
}

boolean_t KSCMPEGEncoderDevice::ControlMute(uint32_t size, uintptr_t value) {
    trEncoderMute mute{};
    if (!(size == sizeof mute ? ReadRecord(*this, value, mute) : kclFail(keErrorNoSuchItem)))
        return HandleError();

    const boolean_t left = mute.left != 0;
    const boolean_t right = mute.right != 0;
    if (mute.at.frameRate != 0)
        return MuteAudioChannelsAt(kclEncoderTimecodeUnpack(mute.at), left, right);

    const boolean_t oldLeft = std::exchange(m_settings.muteLeft, left);
    const boolean_t oldRight = std::exchange(m_settings.muteRight, right);
    if ((left == oldLeft && right == oldRight) || ChangeAudioMute())
        return TRUE;
    m_settings.muteLeft = oldLeft;
    m_settings.muteRight = oldRight;
    return FALSE;
}

// ---- The output ----

boolean_t KSCMPEGEncoderDevice::EnableType(teType type, bool enable) {
    if (!IsType(type))
        return kclFail(keErrorNoSuchItem);
    if (enable && !IsTypeSupported(type))
        return kclFail(keErrorUnsupported);
    m_ports[type].enabled = enable;
    return TRUE;
}

boolean_t KSCMPEGEncoderDevice::AcceptOutputBuffer(teType type, KSCBuffer::trBuffer* descriptor) {
    EnterCriticalSection();
    const boolean_t added = AddBuffer(type, descriptor);
    LeaveCriticalSection();
    if (added)
        AwakenThread();
    return added;
}

boolean_t KSCMPEGEncoderDevice::AcceptMultiplexerInput(KSCBuffer::trBuffer* descriptor) {
    if (m_run.multiplexerInput)
        return kclFail(keErrorWrongState);
    m_run.multiplexerInput = descriptor;
    return TRUE;
}

// ---- Buffers and objects ----

boolean_t KSCMPEGEncoderDevice::ControlMatrix(teMsg code, uint32_t size, uintptr_t value) {
    const bool intra = code == keEncoderIntraMatrix;
    KSCMPEGVideoQuantMatrix& stored = intra ? m_settings.intraMatrix : m_settings.nonIntraMatrix;
    boolean_t& loaded = intra ? m_settings.intraMatrixLoaded : m_settings.nonIntraMatrixLoaded;

    KSCMPEGVideoQuantMatrix matrix;
    if (size == KSCBuffer::gknDescriptorTag && value != 0) {
        KSCGuts guts(kclMessageAddress<KSCBuffer::trBuffer>(value));
        const bool read = matrix.GetFrom(guts);
        if (!read || matrix.GetType() != stored.GetType()) {
            kclFail(read ? keErrorBadRequest : keErrorRead);
            return HandleError();
        }
    }
    loaded = !matrix.IsZero();
    if (loaded)
        stored.Copy(matrix);
    return TRUE;
}

boolean_t KSCMPEGEncoderDevice::Control(teMsg code, KSCBuffer::trBuffer* descriptor) {
    if (!descriptor) {
        kclFail(keErrorBadRequest);
        return HandleError();
    }
    KSCBuffer buffer(descriptor);
    return Control(code, buffer);
}

boolean_t KSCMPEGEncoderDevice::Control(teMsg code, KSCBuffer& buffer) {
    return DispatchBuffer(code, buffer) || HandleError();
}

boolean_t KSCMPEGEncoderDevice::DispatchBuffer(teMsg code, KSCBuffer& buffer) {
    KSCBuffer::trBuffer* object = buffer.Struct();
    switch (code) {
    case keEncoderMap:
        return LoadMap(buffer);
    case keEncoderImageBlock:
        return LoadImageBlock(buffer);
    case keEncoderLoadMicrocodeData:
        return LoadMicrocodeData(buffer);
    case keEncoderLoadMicrocodeInstructions:
        return LoadMicrocodeInstructions(buffer);
    case keEncoderVerifyMicrocodeData:
        return VerifyMicrocodeData(buffer);
    case keEncoderVideoInputSettings:
        return LoadVideoInputSettings(buffer);
    case keEncoderVideoSettings:
        return TakeVideoSettings(buffer);
    case keEncoderAudioSettings:
        return ReadObject(object, m_settings.audio) && ChangeAudioSettings();
    case keEncoderGOP:
        return ReadObject(object, m_settings.gop) && ChangeGOP();
    case keEncoderPreprocessingFilter:
        return ReadObject(object, m_settings.filter) && ChangeVideoPreprocessingFilter();
    case keEncoderMultiplexerConfig:
        return ReadObject(object, m_settings.multiplexer);
    case keEncoderMPEG1SystemSettings:
        return ReadObject(object, m_settings.mpeg1System);
    case keEncoderMPEG2ProgramSettings:
        return ReadObject(object, m_settings.mpeg2Program);
    case keEncoderMPEG2TransportSettings:
        return ReadObject(object, m_settings.mpeg2Transport);
    default:
        return kclFail(keErrorUnknownCode);
    }
}

boolean_t KSCMPEGEncoderDevice::TakeVideoSettings(KSCBuffer& buffer) {
    if (!ReadObject(buffer.Struct(), m_settings.video))
        return FALSE;
    if (!m_settings.outputTimecodeSet) {
        m_settings.outputTimecode.SetFrameRate(m_settings.video.GetFrameRate());
        m_settings.outputTimecode.Zero();
    }
    return ChangeVideoSettings();
}
