// The video, audio and multiplexing options of a toolkit encoder.
#include "api/kstkenc.h"
#include "apiutil/kstkconvert.h"
#include "apiutil/kstkwrap.h"
#include "common/ksencoder.h"
#include "common/kserror.h"

namespace {

// For a value whose constructor may have found no memory.
template <class Value>
boolean_t CheckHandle(const Value& value) {
    return value.Handle() || kclFail(keErrorNoMemory);
}

const trEncoderOptions& OptionsOf(const KSCMPEGEncoder* encoder) {
    return kclObjectOrBlank<trEncoderOptions>(encoder ? &encoder->GetEncoderOptions() : nullptr);
}

bool HasMode(const KSCMPEGMultiplexerConfig* config, KSCMPEGMultiplexerConfig::teMode mode) {
    return config && config->GetMode() == mode;
}

}  // namespace

// ---- Settings ----

// There is at most one output of each type.
boolean_t KSTKCMPEGEncoder::LocalSetBitRate(teStreamType type, unsigned long bitsPerSecond) {
    for (CIteratorOut outputs(*this); KSCMPEGStream* stream = outputs.Next();) {
        if (kclApiStreamType(*stream) == type)
            return stream->SetBitRate(kclApiToKSCBitRate(bitsPerSecond));
    }
    return FALSE;
}

boolean_t KSTKCMPEGEncoder::SetVideoBitRate(unsigned long bitsPerSecond) {
    return LocalSetBitRate(keStreamVideo, bitsPerSecond);
}

boolean_t KSTKCMPEGEncoder::SetAudioBitRate(unsigned long bitsPerSecond) {
    return LocalSetBitRate(keStreamAudio, bitsPerSecond);
}

boolean_t KSTKCMPEGEncoder::IsValid(const KSTKCMPEGStreamVideoSettings& settings) {
    return CheckEncoder() && CheckHandle(settings) &&
           m_pEncoder->IsValid(kclSettingsOf<KSCMPEGStreamVideoSettings>(settings));
}

boolean_t KSTKCMPEGEncoder::IsValid(const KSTKCMPEGStreamAudioSettings& settings) {
    return CheckEncoder() && CheckHandle(settings) &&
           m_pEncoder->IsValid(kclSettingsOf<KSCMPEGStreamAudioSettings>(settings));
}

// ---- The group of pictures and the filter ----

boolean_t KSTKCMPEGEncoder::SetGOP(tkeGOPDefaults kind) {
    const KSCMPEGStreamVideoSettings* video = GetKSCVideoSettings();
    KSTKCMPEGVideoEncoderGOP& gop = m_gop ? *m_gop : *GetGOP();
    gop.SetDefaults(kind,
                    video ? KSTKCMPEGStreamVideoSettings(*video) : KSTKCMPEGStreamVideoSettings());
    return SetGOP(gop);
}

boolean_t KSTKCMPEGEncoder::SetGOP(const KSTKCMPEGVideoEncoderGOP& gop) {
    m_gop = gop;
    return CheckEncoder() && CheckHandle(gop) && m_pEncoder->SetGOP(*gop.Handle());
}

KSTKCMPEGVideoEncoderGOP* KSTKCMPEGEncoder::GetGOP() {
    m_gop = KSTKCMPEGVideoEncoderGOP(OptionsOf(m_pEncoder).gop);
    return &*m_gop;
}

boolean_t KSTKCMPEGEncoder::SetVideoPreprocessingFilter(const KSTKCMPEGVideoEncoderFilter& filter) {
    return CheckEncoder() && CheckHandle(filter) &&
           m_pEncoder->SetVideoPreprocessingFilter(*filter.Handle());
}

const KSTKCMPEGVideoEncoderFilter& KSTKCMPEGEncoder::GetVideoPreprocessingFilter() const {
    if (KSCMPEGVideoEncoderFilter* copy = m_filter.Handle())
        copy->Copy(OptionsOf(m_pEncoder).filter);
    return m_filter;
}

// ---- Other video options ----

boolean_t KSTKCMPEGEncoder::SetVideoEncodingWindowOffset(int x, int y) {
    return CheckEncoder() && m_pEncoder->SetVideoEncodingWindowOffset(x, y);
}

boolean_t KSTKCMPEGEncoder::SetVideoClosedGOPs() {
    return CheckEncoder() && m_pEncoder->SendVideoClosedGOPs(TRUE);
}

boolean_t KSTKCMPEGEncoder::EnableVideoSceneChangeDetection(boolean_t enable) {
    return CheckEncoder() && m_pEncoder->SendVideoSceneChangeDetection(enable);
}

boolean_t KSTKCMPEGEncoder::IsVideoSceneChangeDetectionEnabled() const {
    return OptionsOf(m_pEncoder).sceneChangeDetection;
}

boolean_t KSTKCMPEGEncoder::EnableVideoAlternateScan(boolean_t enable) {
    return CheckEncoder() && m_pEncoder->SendVideoAlternateScan(enable);
}

boolean_t KSTKCMPEGEncoder::EnableVideoAdaptiveFieldFrame(boolean_t enable) {
    return CheckEncoder() && m_pEncoder->SendVideoAdaptiveFieldFrame(enable);
}

boolean_t KSTKCMPEGEncoder::IsVideoAdaptiveFieldFrame() const {
    return OptionsOf(m_pEncoder).adaptiveFieldFrame;
}

boolean_t KSTKCMPEGEncoder::SetVideoSliceHeaderInterval(unsigned int interval) {
    return CheckEncoder() && m_pEncoder->SetVideoSliceHeaderInterval(interval);
}

boolean_t KSTKCMPEGEncoder::SetVBVBufferInitialFullness(unsigned long fullness) {
    return CheckEncoder() && m_pEncoder->SetVBVBufferInitialFullness(kclApiToKSCWord(fullness));
}

unsigned long KSTKCMPEGEncoder::GetVBVBufferInitialFullness() const {
    return OptionsOf(m_pEncoder).vbvInitialFullness;
}

boolean_t KSTKCMPEGEncoder::LimitVRPs(unsigned int limit) {
    return CheckEncoder() && m_pEncoder->LimitVRPs(limit);
}

unsigned int KSTKCMPEGEncoder::GetVRPLimit() {
    return m_pEncoder ? m_pEncoder->GetVRPLimit() : 0;
}

unsigned int KSTKCMPEGEncoder::GetVRPsAvailable() {
    return m_pEncoder ? m_pEncoder->GetVRPsAvailable() : 0;
}

unsigned long KSTKCMPEGEncoder::GetVideoFramesEncoded() {
    return m_pEncoder ? m_pEncoder->GetVideoFramesEncoded() : 0;
}

// ---- Audio ----

boolean_t KSTKCMPEGEncoder::SetAudioInputGain(float left, float right) {
    return CheckEncoder() &&
           m_pEncoder->SetAudioInputGain(kclApiToKSCGain(left), kclApiToKSCGain(right));
}

boolean_t KSTKCMPEGEncoder::SetAudioInputGainLeft(float decibels) {
    return CheckEncoder() && m_pEncoder->SetAudioInputGainLeft(kclApiToKSCGain(decibels));
}

boolean_t KSTKCMPEGEncoder::SetAudioInputGainRight(float decibels) {
    return CheckEncoder() && m_pEncoder->SetAudioInputGainRight(kclApiToKSCGain(decibels));
}

boolean_t KSTKCMPEGEncoder::GetAudioInputGain(float* left, float* right) {
    if (!left || !right)
        return kclFail(keErrorBadArgument);
    KSCGain leftGain;
    KSCGain rightGain;
    if (!CheckEncoder() || !m_pEncoder->GetAudioInputGain(leftGain, rightGain))
        return FALSE;
    *left = kclKSCToApiGain(leftGain);
    *right = kclKSCToApiGain(rightGain);
    return TRUE;
}

boolean_t KSTKCMPEGEncoder::MuteAudioChannels(boolean_t left, boolean_t right) {
    return CheckEncoder() && m_pEncoder->MuteAudioChannels(left, right);
}

// ---- Multiplexing ----

boolean_t KSTKCMPEGEncoder::CheckMuxConfig() {
    if (!m_pMuxConfig && CheckEncoder())
        m_pMuxConfig.reset(
            kclNewOrFail<KSCMPEGMultiplexerConfig>(m_pEncoder->GetMultiplexerConfig()));
    return m_pMuxConfig != nullptr;
}

const KSCMPEGMultiplexerConfig* KSTKCMPEGEncoder::GetMuxConfig() const {
    if (m_pMuxConfig && !m_pEncoder->IsInitialized())
        return m_pMuxConfig.get();
    return m_pEncoder ? &m_pEncoder->GetMultiplexerConfig() : nullptr;
}

boolean_t KSTKCMPEGEncoder::MuxConfigure() {
    if (!m_pMuxConfig)
        return TRUE;
    if (m_avDelayFrames)
        m_pMuxConfig->SetAVDelay(kclApiToKSCAVDelay(*m_avDelayFrames, GetKSCVideoSettings()));
    m_pEncoder->ConfigureMultiplexer(*m_pMuxConfig);
    return TRUE;
}

boolean_t KSTKCMPEGEncoder::EnableSTDCompliantMuxing() {
    if (!CheckMuxConfig())
        return FALSE;
    m_pMuxConfig->SetMode(KSCMPEGMultiplexerConfig::keModeSTDCompliant);
    return TRUE;
}

boolean_t KSTKCMPEGEncoder::EnableFixedInterleaveMuxing() {
    if (!CheckMuxConfig())
        return FALSE;
    m_pMuxConfig->SetMode(KSCMPEGMultiplexerConfig::keModeFixedInterleave);
    return TRUE;
}

boolean_t KSTKCMPEGEncoder::IsSTDCompliantMuxingEnabled() const {
    return HasMode(GetMuxConfig(), KSCMPEGMultiplexerConfig::keModeSTDCompliant);
}

boolean_t KSTKCMPEGEncoder::IsFixedInterleaveMuxingEnabled() const {
    return HasMode(GetMuxConfig(), KSCMPEGMultiplexerConfig::keModeFixedInterleave);
}

boolean_t KSTKCMPEGEncoder::MuxSetAVDelay(float frames) {
    m_avDelayFrames = frames;
    return CheckMuxConfig();
}

boolean_t KSTKCMPEGEncoder::SetDeviceMultiplexing(boolean_t enable) {
    if (!CheckEncoder())
        return FALSE;
    m_pEncoder->SetDeviceMultiplexing(enable);
    return TRUE;
}

boolean_t KSTKCMPEGEncoder::SetTotalBuffering(unsigned long bytes) {
    if (!CheckEncoder())
        return FALSE;
    m_pEncoder->SetTotalBuffering(kclApiToKSCWord(bytes));
    return TRUE;
}
