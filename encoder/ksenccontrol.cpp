// The encoder's settings and transport: the controls that it sends its device, and what it asks.
#include <utility>

#include "common/ksencoder.h"
#include "common/ksguts.h"
#include "common/ksvidinput.h"

namespace {

// Keeps a value only when the board has accepted it, and passes that answer on.
template <class Value>
boolean_t Keep(boolean_t accepted, Value& kept, const Value& value) {
    if (accepted)
        kept = value;
    return accepted;
}

}  // namespace

// ---- The forms of a call ----

uint32_t KSCMPEGEncoder::QueryWord(teEncoderCode code) {
    uint32_t word = 0;
    return QueryRecord(code, word) ? word : 0;
}

boolean_t KSCMPEGEncoder::ControlBuffer(teEncoderCode code, const KSCBuffer* buffer) {
    if (!buffer)
        return Control(code);
    return Control(code, KSCBuffer::gknDescriptorTag, kclMessageValue(buffer->Struct()));
}

boolean_t KSCMPEGEncoder::QueryBuffer(teEncoderCode code, const KSCBuffer& buffer) {
    return Query(code, KSCBuffer::gknDescriptorTag, kclMessageValue(buffer.Struct())) != 0;
}

boolean_t KSCMPEGEncoder::TimecodeControl(teEncoderCode code, const KSCTimecode& timecode) {
    return Control(code, timecode.GetFrameRate(), timecode.GetPacked());
}

KSCTimecode KSCMPEGEncoder::TimecodeQuery(teEncoderCode code) {
    trEncoderTimecode record{};
    QueryRecord(code, record);
    return kclEncoderTimecodeUnpack(record);
}

boolean_t KSCMPEGEncoder::SendFlag(teEncoderCode code, boolean_t flag, boolean_t& kept) {
    return Keep<boolean_t>(Control(code, flag != FALSE), kept, flag != FALSE);
}

// ---- Video ----

boolean_t KSCMPEGEncoder::SendVideoSettings(const KSCMPEGStreamVideoSettings& settings) {
    if (!Control(keEncoderVideoSettings, settings))
        return FALSE;
    if (m_pVideoInput)
        m_pVideoInput->SetResolution(settings.GetResolution());
    return TRUE;
}

boolean_t KSCMPEGEncoder::SendVideoBitRate(const KSCMPEGBitRate& rate) {
    return Control(keEncoderVideoBitRate, 0, rate.bps());
}

boolean_t KSCMPEGEncoder::SendVideoFrameRate(uint32_t thousandths) {
    return Control(keEncoderVideoFrameRate, 0, thousandths);
}

boolean_t KSCMPEGEncoder::SendVideoPictureRate(KSCMPEGStreamVideoSettings::tkePictureRate rate) {
    return SendVideoFrameRate(KSCMPEGStreamVideoSettings::PictureRateToFrameRate(rate));
}

boolean_t KSCMPEGEncoder::SendVideoInputPolarity(boolean_t polarity) {
    return SendFlag(keEncoderVideoInputPolarity, polarity, m_options.videoInputPolarity);
}

boolean_t KSCMPEGEncoder::SendVideoPTSInUserData(boolean_t enable) {
    return Control(keEncoderVideoPTSInUserData, enable != FALSE);
}

boolean_t KSCMPEGEncoder::SendVideoAdaptiveFieldFrame(boolean_t enable) {
    return SendFlag(keEncoderAdaptiveFieldFrame, enable, m_options.adaptiveFieldFrame);
}

boolean_t KSCMPEGEncoder::SendVideoQuantizerScaleCode(uint32_t code) {
    return Keep(Control(keEncoderQuantizerScaleCode, code), m_options.quantizerScaleCode, code);
}

boolean_t KSCMPEGEncoder::SendVideoQuantizerScaleType(uint32_t type) {
    return Keep(Control(keEncoderQuantizerScaleType, type), m_options.quantizerScaleType, type);
}

boolean_t KSCMPEGEncoder::SendVideoConcealmentMotionVectors(boolean_t enable) {
    return SendFlag(keEncoderConcealmentVectors, enable, m_options.concealmentVectors);
}

boolean_t KSCMPEGEncoder::SendVideoAlternateScan(boolean_t enable) {
    return SendFlag(keEncoderAlternateScan, enable, m_options.alternateScan);
}

boolean_t KSCMPEGEncoder::SendVideoSceneChangeDetection(boolean_t enable) {
    return SendFlag(keEncoderSceneChangeDetection, enable, m_options.sceneChangeDetection);
}

boolean_t KSCMPEGEncoder::SendVideoClosedGOPs(boolean_t enable) {
    return SendFlag(keEncoderClosedGOPs, enable, m_options.closedGOPs);
}

boolean_t KSCMPEGEncoder::EnableVideoPictureReport(boolean_t enable) {
    return SendFlag(keEncoderPictureReports, enable, m_options.pictureReports);
}

boolean_t KSCMPEGEncoder::SetGOP(const KSCMPEGVideoEncoderGOP& gop) {
    return Keep(Control(keEncoderGOP, gop), m_options.gop, gop);
}

boolean_t KSCMPEGEncoder::SetVBVBufferInitialFullness(uint32_t fullness) {
    return Keep(Control(keEncoderVBVInitialFullness, 0, fullness), m_options.vbvInitialFullness,
                fullness);
}

boolean_t KSCMPEGEncoder::SetVideoPreprocessingFilter(const KSCMPEGVideoEncoderFilter& filter) {
    return Keep(Control(keEncoderPreprocessingFilter, filter), m_options.filter, filter);
}

boolean_t KSCMPEGEncoder::SetVideoSliceHeaderInterval(uint32_t interval) {
    return Keep(Control(keEncoderSliceHeaderInterval, interval), m_options.sliceHeaderInterval,
                interval);
}

boolean_t KSCMPEGEncoder::SetVideoTransportDelay(int delay) {
    return Keep(Control(keEncoderVideoTransportDelay, static_cast<uint32_t>(delay)),
                m_options.videoTransportDelay, delay);
}

boolean_t KSCMPEGEncoder::SetVideoEncodingWindowOffset(int x, int y) {
    trEncoderOffset offset{x, y};
    if (KSCVideoInput* input = m_pVideoInput) {
        // A stored offset may be any word, so the sum must be free to wrap.
        offset.y = static_cast<int32_t>(int64_t{y} + input->GetVerticalOffset());
        if (input->SupportsHOffsetChange() && !input->SetHOffset(std::exchange(offset.x, 0)))
            return FALSE;
        if (input->SupportsVOffsetChange() && !input->SetVOffset(std::exchange(offset.y, 0)))
            return FALSE;
    }
    return Keep(ControlRecord(keEncoderVideoWindowOffset, offset), m_options.windowOffset, offset);
}

boolean_t KSCMPEGEncoder::SetVideoOutputTimecode(const KSCTimecode& timecode) {
    return Keep(TimecodeControl(keEncoderVideoOutputTimecode, timecode), m_options.outputTimecode,
                timecode);
}

KSCTimecode KSCMPEGEncoder::GetVideoOutputTimecode() {
    trEncoderTimecode record{};
    if (!QueryRecord(keEncoderVideoOutputTimecode, record))
        return kclEncoderTimecodeUnpack({});
    return m_options.outputTimecode = kclEncoderTimecodeUnpack(record);
}

boolean_t KSCMPEGEncoder::ChangeSceneAt(const KSCTimecode& at) {
    return TimecodeControl(keEncoderChangeSceneAt, at);
}

boolean_t KSCMPEGEncoder::BeginFadeAt(const KSCTimecode& at) {
    return TimecodeControl(keEncoderBeginFadeAt, at);
}

boolean_t KSCMPEGEncoder::EndFadeAt(const KSCTimecode& at) {
    return TimecodeControl(keEncoderEndFadeAt, at);
}

boolean_t KSCMPEGEncoder::LimitVRPs(uint32_t limit) {
    return Control(keEncoderVideoProcessors, limit);
}

uint32_t KSCMPEGEncoder::GetVRPLimit() {
    return QueryWord(keEncoderVideoProcessors);
}

uint32_t KSCMPEGEncoder::GetVRPsAvailable() {
    trEncoderProcessors processors{};
    return QueryRecord(keEncoderVideoProcessors, processors) ? processors.available : 0;
}

uint32_t KSCMPEGEncoder::GetVideoFramesEncoded() {
    return QueryWord(keEncoderFramesEncoded);
}

// ---- Quantiser matrices ----

// Null unloads.
boolean_t KSCMPEGEncoder::SendMatrix(teEncoderCode code, const KSCMPEGVideoQuantMatrix* matrix,
                                     boolean_t& loaded) {
    return Keep<boolean_t>(matrix ? Control(code, *matrix) : Control(code), loaded,
                           matrix && !matrix->IsZero());
}

KSCMPEGVideoQuantMatrix KSCMPEGEncoder::FetchMatrix(teEncoderCode code,
                                                    KSCMPEGVideoQuantMatrix::tkeType type) {
    KSCMPEGVideoQuantMatrix matrix;
    matrix.SetType(type);
    KSCGuts guts;
    if (QueryBuffer(code, guts))
        matrix.GetFrom(guts);
    return matrix;
}

boolean_t KSCMPEGEncoder::LoadVideoQuantMatrixIntra(const KSCMPEGVideoQuantMatrix& matrix) {
    return SendMatrix(keEncoderIntraMatrix, &matrix, m_options.intraMatrixLoaded);
}

boolean_t KSCMPEGEncoder::LoadVideoQuantMatrixNonIntra(const KSCMPEGVideoQuantMatrix& matrix) {
    return SendMatrix(keEncoderNonIntraMatrix, &matrix, m_options.nonIntraMatrixLoaded);
}

boolean_t KSCMPEGEncoder::UnloadVideoQuantMatrixIntra() {
    return SendMatrix(keEncoderIntraMatrix, nullptr, m_options.intraMatrixLoaded);
}

boolean_t KSCMPEGEncoder::UnloadVideoQuantMatrixNonIntra() {
    return SendMatrix(keEncoderNonIntraMatrix, nullptr, m_options.nonIntraMatrixLoaded);
}

KSCMPEGVideoQuantMatrix KSCMPEGEncoder::GetVideoQuantMatrixIntra() {
    return FetchMatrix(keEncoderIntraMatrix, KSCMPEGVideoQuantMatrix::keTypeIntra);
}

KSCMPEGVideoQuantMatrix KSCMPEGEncoder::GetVideoQuantMatrixNonIntra() {
    return FetchMatrix(keEncoderNonIntraMatrix, KSCMPEGVideoQuantMatrix::keTypeNonIntra);
}

// ---- Audio ----

boolean_t KSCMPEGEncoder::SendAudioSettings(const KSCMPEGStreamAudioSettings& settings) {
    return Control(keEncoderAudioSettings, settings);
}

boolean_t KSCMPEGEncoder::SendAudioBitRate(const KSCMPEGBitRate& rate) {
    return Control(keEncoderAudioBitRate, 0, rate.bps());
}

boolean_t KSCMPEGEncoder::SendAudioSamplingFrequency(
    KSCMPEGStreamAudioSettings::tkeSamplingFrequency code) {
    return Control(keEncoderAudioSamplingFrequency, code);
}

boolean_t KSCMPEGEncoder::SendAudioCompressionMode(KSCMPEGStreamAudioSettings::tkeMode mode) {
    return Control(keEncoderAudioMode, mode);
}

boolean_t KSCMPEGEncoder::SendAudioPTSInAncillaryData(boolean_t enable) {
    return Control(keEncoderAudioPTSInAncillaryData, enable != FALSE);
}

boolean_t KSCMPEGEncoder::SetAudioTransportDelay(int delay) {
    return Keep(Control(keEncoderAudioTransportDelay, static_cast<uint32_t>(delay)),
                m_options.audioTransportDelay, delay);
}

boolean_t KSCMPEGEncoder::SetAudioInputGain(const KSCGain& left, const KSCGain& right) {
    const trEncoderGain gain{left.Value(), right.Value()};
    if (!ControlRecord(keEncoderAudioInputGain, gain))
        return FALSE;
    m_options.gainLeft.Value(gain.left);
    m_options.gainRight.Value(gain.right);
    return TRUE;
}

boolean_t KSCMPEGEncoder::SetAudioInputGainLeft(const KSCGain& gain) {
    KSCGain left;
    KSCGain right;
    return GetAudioInputGain(left, right) && SetAudioInputGain(gain, right);
}

boolean_t KSCMPEGEncoder::SetAudioInputGainRight(const KSCGain& gain) {
    KSCGain left;
    KSCGain right;
    return GetAudioInputGain(left, right) && SetAudioInputGain(left, gain);
}

boolean_t KSCMPEGEncoder::GetAudioInputGain(KSCGain& left, KSCGain& right) {
    trEncoderGain gain{};
    if (!QueryRecord(keEncoderAudioInputGain, gain))
        return FALSE;
    left = m_options.gainLeft = KSCGain(gain.left);
    right = m_options.gainRight = KSCGain(gain.right);
    return TRUE;
}

boolean_t KSCMPEGEncoder::MuteAudioChannels(boolean_t left, boolean_t right) {
    if (!ControlRecord(keEncoderAudioMute, trEncoderMute{{}, left != FALSE, right != FALSE}))
        return FALSE;
    m_options.muteLeft = left != FALSE;
    m_options.muteRight = right != FALSE;
    return TRUE;
}

boolean_t KSCMPEGEncoder::MuteAudioChannelsAt(const KSCTimecode& at, boolean_t left,
                                              boolean_t right) {
    return ControlRecord(keEncoderAudioMute,
                         trEncoderMute{kclEncoderTimecodePack(at), left != FALSE, right != FALSE});
}

// ---- Validation ----

boolean_t KSCMPEGEncoder::WouldBoardTake(teEncoderCode code, const KSCPersistent& settings) {
    KSCGuts guts;
    return settings.PutTo(guts) && QueryBuffer(code, guts);
}

boolean_t KSCMPEGEncoder::IsValid(const KSCMPEGStreamVideoSettings& settings) {
    return KSCMPEGStreamProcessor::IsValid(settings) &&
           WouldBoardTake(keEncoderVideoSettings, settings);
}

boolean_t KSCMPEGEncoder::IsValid(const KSCMPEGStreamAudioSettings& settings) {
    return KSCMPEGStreamProcessor::IsValid(settings) &&
           WouldBoardTake(keEncoderAudioSettings, settings);
}

boolean_t KSCMPEGEncoder::IsGOPValid(const KSCMPEGStreamVideoSettings& settings,
                                     const KSCMPEGVideoEncoderGOP& gop) const {
    KSCString reason;
    return settings.Verify(FALSE) && gop.Validate(reason);
}

// ---- Transport ----

boolean_t KSCMPEGEncoder::TransportStart() {
    return Control(keEncoderStart);
}

boolean_t KSCMPEGEncoder::TransportStop() {
    return Control(keEncoderStop);
}

boolean_t KSCMPEGEncoder::TransportPause() {
    return Control(keEncoderPause);
}

boolean_t KSCMPEGEncoder::TransportContinue() {
    return Control(keEncoderContinue);
}

boolean_t KSCMPEGEncoder::TransportStart(const KSCTimecode& at) {
    return TimecodeControl(keEncoderStart, at);
}

boolean_t KSCMPEGEncoder::TransportStop(const KSCTimecode& at) {
    return TimecodeControl(keEncoderStop, at);
}

boolean_t KSCMPEGEncoder::TransportPause(const KSCTimecode& at) {
    return TimecodeControl(keEncoderPause, at);
}

boolean_t KSCMPEGEncoder::TransportContinue(const KSCTimecode& at) {
    return TimecodeControl(keEncoderContinue, at);
}

boolean_t KSCMPEGEncoder::CanTransportPause() {
    return IsSupported(keEncoderPause) != 0;
}

boolean_t KSCMPEGEncoder::SetCurrentTimeCode(const KSCTimecode& timecode) {
    return TimecodeControl(keEncoderCurrentTimecode, timecode);
}

KSCTimecode KSCMPEGEncoder::GetCurrentTimeCode() {
    return TimecodeQuery(keEncoderCurrentTimecode);
}

// ---- The persistent form ----

boolean_t KSCMPEGEncoder::PutTo(KSCStream& stream) const {
    return Name().PutTo(stream) && stream.Put32(m_bDeviceMultiplexing) && m_options.PutTo(stream);
}

boolean_t KSCMPEGEncoder::GetFrom(KSCStream& stream) {
    KSCString name;
    uint32_t deviceMultiplexing = 0;
    trEncoderOptions options;
    if (!name.GetFrom(stream) || !stream.GetWord(deviceMultiplexing) || !options.GetFrom(stream))
        return FALSE;
    Name() = name;
    m_bDeviceMultiplexing = deviceMultiplexing != 0;
    return SendOptions(options);
}

boolean_t KSCMPEGEncoder::SendOptions(const trEncoderOptions& options) {
    return SendVideoInputPolarity(options.videoInputPolarity) &&
           SetVideoEncodingWindowOffset(options.windowOffset.x, options.windowOffset.y) &&
           SetVBVBufferInitialFullness(options.vbvInitialFullness) &&
           SendVideoAdaptiveFieldFrame(options.adaptiveFieldFrame) &&
           SendVideoConcealmentMotionVectors(options.concealmentVectors) &&
           SendVideoAlternateScan(options.alternateScan) &&
           SendVideoSceneChangeDetection(options.sceneChangeDetection) &&
           SendVideoClosedGOPs(options.closedGOPs) &&
           SendVideoQuantizerScaleCode(options.quantizerScaleCode) &&
           SendVideoQuantizerScaleType(options.quantizerScaleType) &&
           SetVideoSliceHeaderInterval(options.sliceHeaderInterval) &&
           EnableVideoPictureReport(options.pictureReports) &&
           SetVideoTransportDelay(options.videoTransportDelay) &&
           SetVideoOutputTimecode(options.outputTimecode) &&
           SetVideoPreprocessingFilter(options.filter) && SetGOP(options.gop) &&
           MuteAudioChannels(options.muteLeft, options.muteRight) &&
           SetAudioInputGain(options.gainLeft, options.gainRight) &&
           SetAudioTransportDelay(options.audioTransportDelay);
}
