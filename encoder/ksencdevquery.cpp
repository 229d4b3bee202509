// The encoder device's side of the queries: how it answers each query code.
#include "common/ksencdev.h"
#include "common/kserror.h"
#include "common/ksguts.h"

namespace {

KSCBuffer::trBuffer* Descriptor(uintptr_t value) {
    return kclMessageAddress<KSCBuffer::trBuffer>(value);
}

boolean_t IsGOPValid(KSCBuffer::trBuffer* descriptor) {
    KSCGuts guts(descriptor);
    KSCMPEGVideoEncoderGOP gop;
    KSCString reason;
    return gop.GetFrom(guts) && gop.Validate(reason);
}

}  // namespace

int32_t KSCMPEGEncoderDevice::Query(int id, uint32_t size, uintptr_t value) {
    const auto code = static_cast<teMsg>(id);
    const auto type = static_cast<teType>(size);
    switch (code) {
    case keEncoderOutputBuffer:
        return CanAddBuffer(type);
    case keEncoderFinished:
        return IsFinished();
    case keEncoderPostroll:
        return IsInPostroll();
    case keEncoderMultiplexerInput:
        return m_run.multiplexerInput == nullptr;
    case keEncoderBufferSize:
        return IsType(type) && Reply(sizeof(uint32_t), value, Port(type).bufferSize);

    case keEncoderInitStep:
        if (m_run.step == keInitStepWait && !HandleMessages())
            SetInitStep(keInitStepError);
        return Reply(size, value, m_run.step);
    case keEncoderInitProgress:
        return Reply(size, value, m_run.stepTarget);
    case keEncoderInitDuration:
        return Reply(size, value, m_run.stepDuration);
    case keEncoderMapName:
        return CopyKernelToUser(kclMessageAddress<char>(value), m_run.mapName, size);
    case keEncoderMapLength:
        return Reply(size, value, m_run.mapLength);
    case keEncoderImageName:
        return CopyKernelToUser(kclMessageAddress<char>(value), m_run.imageName, size);
    case keEncoderImageDataID:
        return Reply(size, value, m_run.imageDataID);

    case keEncoderFramesEncoded:
        return Reply(size, value, GetVideoFramesEncoded());
    case keEncoderTransportState:
        return Reply(size, value, GetTransportState());
    case keEncoderCurrentTimecode:
        return Reply(size, value, kclEncoderTimecodePack(GetCurrentTimeCode()));
    case keEncoderVideoOutputTimecode:
        return Reply(size, value, kclEncoderTimecodePack(m_settings.outputTimecode));

    case keEncoderVideoSettings:
        return QuerySettingsValid<KSCMPEGStreamVideoSettings>(Descriptor(value));
    case keEncoderAudioSettings:
        return QuerySettingsValid<KSCMPEGStreamAudioSettings>(Descriptor(value));
    case keEncoderGOP:
        return IsGOPValid(Descriptor(value));

    case keEncoderIntraMatrix:
    case keEncoderNonIntraMatrix:
        return QueryMatrix(code, size, value);
    case keEncoderPictureReports:
        return QueryPictureReports(size, value);
    case keEncoderVideoProcessors:
        return QueryVideoProcessors(size, value);
    case keEncoderAudioInputGain:
        return QueryGain(size, value);
    default:
        return FALSE;
    }
}

int32_t KSCMPEGEncoderDevice::IsSupported(int id, uint32_t size, uintptr_t) {
    switch (id) {
    case keEncoderOutputBuffer:
        return IsTypeEnabled(static_cast<teType>(size));
    case keEncoderStreamEnable:
        return IsTypeSupported(static_cast<teType>(size));
    case keEncoderCurrentTimecode:
    case keEncoderStart:
    case keEncoderStop:
    case keEncoderContinue:
    case keEncoderPause:
        return TRUE;
    default:
        return FALSE;
    }
}

// FALSE unless the caller has offered exactly the room that the answer takes.
template <class Answer>
boolean_t KSCMPEGEncoderDevice::Reply(uint32_t size, uintptr_t address,
                                      const Answer& answer) const {
    return size == sizeof answer &&
           CopyKernelToUser(kclMessageAddress<void>(address), &answer, sizeof answer);
}

template <class Settings>
boolean_t KSCMPEGEncoderDevice::QuerySettingsValid(KSCBuffer::trBuffer* descriptor) {
    KSCGuts guts(descriptor);
    Settings settings;
    return settings.GetFrom(guts) && VerifySettings(settings, FALSE);
}

boolean_t KSCMPEGEncoderDevice::QueryMatrix(teMsg code, uint32_t size, uintptr_t value) {
    if (size != KSCBuffer::gknDescriptorTag)
        return FALSE;
    KSCGuts guts(Descriptor(value));
    if (code == keEncoderIntraMatrix) {
        if (!m_settings.intraMatrixLoaded)
            m_settings.intraMatrix.SetStandard(KSCMPEGVideoQuantMatrix::keStandardMPEG);
        return m_settings.intraMatrix.PutTo(guts);
    }
    if (!m_settings.nonIntraMatrixLoaded) {
        m_settings.nonIntraMatrix.SetStandard(m_settings.adaptiveFieldFrame
                                                  ? KSCMPEGVideoQuantMatrix::keStandardNonFlat
                                                  : KSCMPEGVideoQuantMatrix::keStandardMPEG);
    }
    return m_settings.nonIntraMatrix.PutTo(guts);
}

boolean_t KSCMPEGEncoderDevice::QueryPictureReports(uint32_t size, uintptr_t value) {
    if (value == 0 || size != KSCBuffer::gknDescriptorTag)
        return Reply(size, value, m_pictures.Count());
    KSCGuts guts(Descriptor(value));
    KSCMPEGVideoPicture picture;
    return m_pictures.GetAndRemoveFirst(picture) && picture.PutTo(guts);
}

boolean_t KSCMPEGEncoderDevice::QueryVideoProcessors(uint32_t size, uintptr_t value) const {
    const trEncoderProcessors answer{m_settings.videoProcessorLimit, m_uVideoProcessorsAvailable};
    if (size >= sizeof answer)
        return Reply(sizeof answer, value, answer);
    return size >= sizeof answer.limit && Reply(sizeof answer.limit, value, answer.limit);
}

boolean_t KSCMPEGEncoderDevice::QueryGain(uint32_t size, uintptr_t value) const {
    const trEncoderGain gain{m_settings.gainLeft.Value(), m_settings.gainRight.Value()};
    if (size < sizeof gain)
        return kclFail(keErrorNoSuchItem);
    return Reply(sizeof gain, value, gain) || kclFail(keErrorBadRequest);
}
