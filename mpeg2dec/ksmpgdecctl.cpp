// The decoder's options, status and commands.
#include <algorithm>
#include <limits>

#include "common/kserror.h"
#include "common/ksmpgclock.h"
#include "common/kstc.h"
#include "mpeg2dec/ksmpgdec.h"

namespace {

// Turns the application's options, questions and commands into the device's codes. Commands go out
// through `Control`, values come back through `Query` and its helpers, and `IsSupported` tells
// what the device can do. Some options are only stored and take effect at the next start or at the
// end of the stream, while others are sent at once. The colour standard and the sampling rate come
// from the attached stream unless the application has chosen its own, and finding the standard
// also sets the frame rate that `GetTimeCode` counts with.
struct trTransportCode {
    KSCTransportControllable::teTransport command;
    teDecoderCode code;
};

// Pause and continue share one code, so a device that can pause is taken to be able to continue. A
// command without an entry counts as unsupported.
constexpr trTransportCode gkaTransportCodes[] = {
    {KSCTransportControllable::keTransportPause, keDecoderPause},
    {KSCTransportControllable::keTransportContinue, keDecoderPause},
    {KSCTransportControllable::keTransportSlow, keDecoderSlow},
    {KSCTransportControllable::keTransportSlowReverse, keDecoderSlowReverse},
    {KSCTransportControllable::keTransportScan, keDecoderScan},
    {KSCTransportControllable::keTransportScanReverse, keDecoderScanReverse},
    {KSCTransportControllable::keTransportStep, keDecoderStep},
    {KSCTransportControllable::keTransportStepReverse, keDecoderStepReverse},
    {KSCTransportControllable::keTransportFastForward, keDecoderFastForward},
    {KSCTransportControllable::keTransportRewind, keDecoderRewind},
};

// Whole decibels of attenuation. The board cannot amplify.
uint16_t Attenuation(const KSCGain& gain) {
    // The sign is turned round and the fraction dropped. If a decibel were 100 units, a gain of
    // -650 would give 6, and +300 would give -3, which is raised to 0.
    return static_cast<uint16_t>(std::clamp<int32_t>(-(gain.Value() / KSCGain::gknPerDecibel), 0,
                                                     std::numeric_limits<uint16_t>::max()));
}

}  // namespace

// The device fills `word` through its address; a zero result from `Query` means there was no
// answer.
boolean_t KSCMPEGDecoder::QueryWord(teDecoderCode code, uint32_t& word) {
    return Query(code, sizeof word, kclMessageValue(&word)) != 0;
}

boolean_t KSCMPEGDecoder::QueryLong(teDecoderCode code, unsigned long* value) {
    // The device writes 32 bits, while `unsigned long` is 64 bits wide on some platforms, so the
    // answer lands in a word of the right size first. A null `value` merely asks whether there is
    // an answer, and a failed query leaves `*value` alone.
    uint32_t word = 0;
    if (!QueryWord(code, word))
        return FALSE;
    if (value)
        *value = word;
    return TRUE;
}

// ---- What the input is ----

boolean_t KSCMPEGDecoder::GetStreamType(KSCMPEGStream::teType* type) {
    const KSCMPEGStream* stream = GetStreamIn();
    // Without an input the type is still set, to the value for no stream, although the result is
    // FALSE.
    if (type)
        *type = stream ? stream->GetType() : gknDecoderNoStreamType;
    return stream != nullptr;
}

// Only stored; `GetVideoColorStandard` applies it. `keDecoderStandardNone` hands the choice back
// to the stream.
boolean_t KSCMPEGDecoder::SetPlaybackColorStandard(teDecoderColorStandard standard) {
    m_ePlaybackStandard = standard;
    return TRUE;
}

// Only stored; `GetAudioSamplingRate` reads it when the start settings are sent, so a change
// during play waits for the next start. The enumeration's zero value hands the choice back to the
// stream.
boolean_t KSCMPEGDecoder::SetPlaybackAudioSamplingFrequency(tkeSamplingFrequency frequency) {
    m_ePlaybackFrequency = frequency;
    return TRUE;
}

// Serves where no picture rate can be read from a stream: 25 for a chosen PAL, 29.97 for
// everything else, including no choice.
void KSCMPEGDecoder::SetFrameRateForAudio() {
    const auto& rate = KSCMPEGClock::GetPictureRate(m_ePlaybackStandard == keDecoderStandardPAL
                                                        ? KSCMPEGClock::kePictureRate25
                                                        : KSCMPEGClock::kePictureRate29_97);
    m_uFrameRate = rate.frameRate;
    m_uTicksPerFrame = rate.delta;
}

// Takes the time code's rate from the same settings.
boolean_t KSCMPEGDecoder::ReadColorStandard(teDecoderColorStandard& standard) {
    const KSCMPEGStream* stream = GetVideoStream() ? GetVideoStream() : GetMultiplexedStream();
    if (!stream)
        return kclFail(keErrorBadArgument);
    if (!stream->HasVideo())
        return kclFail(keErrorSyntax);
    const KSCMPEGStreamVideoSettings* video = stream->GetFirstVideoStreamSettings();
    if (!video)
        return kclFail(keErrorBadArgument);

    const auto code = video->GetPictureRate();
    const auto& rate = KSCMPEGClock::GetPictureRate(code);
    // A rate without ticks per frame is unusable. All checks come before the two fields are set,
    // so a failure leaves the earlier rate in place.
    if (rate.delta == 0)
        return kclFail(keErrorSyntax);
    m_uFrameRate = rate.frameRate;
    m_uTicksPerFrame = rate.delta;

    // The standard is inferred from the picture rate alone: 25 and 50 mean PAL, and any other
    // rate, such as 29.97, means NTSC.
    const bool pal = code == KSCMPEGClock::kePictureRate25 || code == KSCMPEGClock::kePictureRate50;
    standard = pal ? keDecoderStandardPAL : keDecoderStandardNTSC;
    return TRUE;
}

boolean_t KSCMPEGDecoder::GetVideoColorStandard(teDecoderColorStandard* standard) {
    if (!standard)
        return kclFail(keErrorBadArgument);
    if (m_ePlaybackStandard == keDecoderStandardNone)
        return ReadColorStandard(*standard);

    // The stream is read even though the standard is already chosen, because this sets the time
    // code's rate; the standard it finds is overwritten below. If the stream cannot tell, the rate
    // follows the chosen standard, and no error results.
    if (const KSCErrorProbe quiet; !ReadColorStandard(*standard))
        SetFrameRateForAudio();
    *standard = m_ePlaybackStandard;
    return TRUE;
}

boolean_t KSCMPEGDecoder::GetAudioSamplingRate(unsigned long* rate) {
    if (!rate)
        return kclFail(keErrorBadArgument);
    if (m_ePlaybackFrequency != tkeSamplingFrequency{}) {
        *rate = KSCMPEGStreamAudioSettings::ToSamplesPerSecond(m_ePlaybackFrequency);
        return TRUE;
    }

    // A separate audio stream goes before the multiplex. No stream or no settings is a bad
    // argument; a stream without audio, or with a frequency that converts to 0, is a syntax error.
    const KSCMPEGStream* stream = GetAudioStream() ? GetAudioStream() : GetMultiplexedStream();
    if (!stream)
        return kclFail(keErrorBadArgument);
    if (!stream->HasAudio())
        return kclFail(keErrorSyntax);
    const KSCMPEGStreamAudioSettings* audio = stream->GetFirstAudioStreamSettings();
    if (!audio)
        return kclFail(keErrorBadArgument);
    *rate = KSCMPEGStreamAudioSettings::ToSamplesPerSecond(audio->GetSamplingFrequency());
    return *rate != 0 || kclFail(keErrorSyntax);
}

// ---- How playing begins and ends ----

boolean_t KSCMPEGDecoder::ScanToFirstIFrame(boolean_t scan) {
    // Stored like the pause option below, and sent by `SendStartSettings` only when there is a
    // video or multiplexed input. A change therefore counts from the next start.
    m_bScanToFirstIFrame = scan != FALSE;
    return TRUE;
}

boolean_t KSCMPEGDecoder::PauseAtFirstFrame(boolean_t pause) {
    m_bPauseAtFirstFrame = pause != FALSE;
    return TRUE;
}

// Sent at once and not remembered here, unlike the two options above.
boolean_t KSCMPEGDecoder::StartMidstream(boolean_t midstream) {
    return Control(keDecoderStartMidstream, midstream);
}

boolean_t KSCMPEGDecoder::PlayForwardFrames(uint32_t frames) {
    return Control(keDecoderPlayFrames, frames);
}

// The gate is the percentage `StartAtGate` waits for, held between 0 and `gknPercentFull`; -5
// becomes 0. A gate of 0 is the low latency mode, so the device is told of each change: going from
// 0 to 50 turns the mode off. If the device refuses, the old gate stays.
boolean_t KSCMPEGDecoder::SetBufferFullnessBeforePlaying(int fullness) {
    const int gate = std::clamp<int>(fullness, 0, gknPercentFull);
    if (gate != m_nStartGate && !Control(keDecoderLowLatency, gate == 0))
        return FALSE;
    m_nStartGate = gate;
    return TRUE;
}

boolean_t KSCMPEGDecoder::SetLowLatencyMode(boolean_t on) {
    if (on)
        return SetBufferFullnessBeforePlaying(0);
    // Turning the mode off matters only if it was on: a gate of 30 stays 30, while a gate of 0
    // goes to full.
    return m_nStartGate > 0 || SetBufferFullnessBeforePlaying(gknPercentFull);
}

// Once the end has been posted the next pass is already decided, so the request is ignored. The
// returned state lets the caller see whether it was in time.
teDecoderState KSCMPEGDecoder::Loop(boolean_t loop) {
    const teDecoderState state = GetState();
    if (state < keDecoderEndPosted)
        m_bLoop = loop != FALSE;
    return state;
}

// Read by `FinishStream` when the stream ends, so it has to be set before then. `TransportStop`
// clears it.
boolean_t KSCMPEGDecoder::SetMoreInPlaylist(boolean_t more) {
    m_bMoreInPlaylist = more != FALSE;
    return TRUE;
}

boolean_t KSCMPEGDecoder::SetFreezeFrameOnStop(boolean_t freeze) {
    m_bFreezeFrameOnStop = freeze != FALSE;
    return Control(keDecoderFreezeFrameOnStop, m_bFreezeFrameOnStop);
}

// ---- Status ----

teDecoderState KSCMPEGDecoder::GetState() {
    uint32_t state = keDecoderNoAnswer;
    return QueryWord(keDecoderState, state) ? static_cast<teDecoderState>(state)
                                            : keDecoderNoAnswer;
}

boolean_t KSCMPEGDecoder::WaitingForLastFrame() {
    const teDecoderState state = GetState();
    return state == keDecoderDraining || state == keDecoderEndPosted;
}

boolean_t KSCMPEGDecoder::GetHardwareState(uint32_t* state) {
    return Query(keDecoderHardwareState, sizeof *state, kclMessageValue(state)) != 0;
}

boolean_t KSCMPEGDecoder::GetVideoDecoderStatus(trVideoDecoderStatus* status) {
    return Query(keDecoderVideoStatus, sizeof *status, kclMessageValue(status)) != 0;
}

// A result of 0 can mean either no frames yet or no answer from the device.
uint32_t KSCMPEGDecoder::GetFrameCount() {
    trVideoDecoderStatus status{};
    return GetVideoDecoderStatus(&status) ? status.frames : 0;
}

boolean_t KSCMPEGDecoder::GetTime(unsigned long* ticks) {
    return QueryLong(keDecoderTime, ticks);
}

boolean_t KSCMPEGDecoder::GetVideoSize(unsigned long* size) {
    return QueryLong(keDecoderVideoSize, size);
}

boolean_t KSCMPEGDecoder::GetTimeCode(KSCTimecode& timeCode) {
    // Without an answer `timeCode` is left as it was, and the result is still TRUE.
    if (uint32_t ticks = 0; QueryWord(keDecoderTime, ticks)) {
        timeCode.SetFrameRate(m_uFrameRate);
        // Only whole frames count: at 3600 ticks per frame, both 90000 and 91000 ticks give 25.
        // Until a rate is known the divisor is 0, and the count is then 0 instead of a division by
        // zero.
        timeCode.SetTotalFrames(m_uTicksPerFrame > 0 ? ticks / m_uTicksPerFrame : 0);
    }
    return TRUE;
}

// ---- Video output ----

boolean_t KSCMPEGDecoder::CanBlankVideo() {
    return IsSupported(keDecoderBlankVideo, TRUE) != 0;
}

boolean_t KSCMPEGDecoder::BlankVideoOutput() {
    return Control(keDecoderBlankVideo, TRUE);
}

boolean_t KSCMPEGDecoder::UnblankVideoOutput() {
    return Control(keDecoderBlankVideo, FALSE);
}

// The code that sets blanking also reads it back; `AudioMuted` does the same with the mute code.
boolean_t KSCMPEGDecoder::VideoBlanked() {
    return Query(keDecoderBlankVideo) != 0;
}

boolean_t KSCMPEGDecoder::EnableVideoGenlockOutput() {
    m_bGenlock = true;
    return Control(keDecoderGenlock, TRUE);
}

boolean_t KSCMPEGDecoder::DisableVideoGenlockOutput() {
    m_bGenlock = false;
    return Control(keDecoderGenlock, FALSE);
}

boolean_t KSCMPEGDecoder::SetVideoGenlockDelay(unsigned long delay) {
    // With genlock off the delay is neither kept nor sent, though the call succeeds, so genlock
    // must be enabled first.
    if (!m_bGenlock || static_cast<uint8_t>(delay) == m_uGenlockDelay)
        return TRUE;
    m_uGenlockDelay = static_cast<uint8_t>(delay);
    return Control(keDecoderGenlockDelay, static_cast<uint32_t>(delay));
}

boolean_t KSCMPEGDecoder::GetVideoGenlockDelay(unsigned long* delay) {
    // With genlock off the device is not asked, and the delay reads as 0.
    if (m_bGenlock)
        return QueryLong(keDecoderGenlockDelay, delay);
    if (delay)
        *delay = 0;
    return TRUE;
}

// ---- Audio output ----

boolean_t KSCMPEGDecoder::CanMuteAudio() {
    return IsSupported(keDecoderMuteAudio, TRUE) != 0;
}

boolean_t KSCMPEGDecoder::MuteAudio(boolean_t mute) {
    return Control(keDecoderMuteAudio, mute);
}

boolean_t KSCMPEGDecoder::AudioMuted() {
    return Query(keDecoderMuteAudio) != 0;
}

// Both channels travel packed in one value, so they change together.
boolean_t KSCMPEGDecoder::SendAttenuation() {
    const trDecoderAttenuation decibels{Attenuation(m_gainLeft), Attenuation(m_gainRight)};
    return Control(keDecoderAttenuation, 0, decibels.Pack());
}

boolean_t KSCMPEGDecoder::SetAudioAttenuation(const KSCGain& gain) {
    m_gainLeft = m_gainRight = gain;
    // Before the start the gains are only kept; `SendStartSettings` sends them when it sets an
    // audio rate.
    return !IsStarted() || SendAttenuation();
}

boolean_t KSCMPEGDecoder::SetAudioAttenuation(const KSCGain& left, const KSCGain& right) {
    // Two separate commands: if the left one fails, the right gain is neither stored nor sent.
    return SetAudioAttenuationLeft(left) && SetAudioAttenuationRight(right);
}

boolean_t KSCMPEGDecoder::SetAudioAttenuationLeft(const KSCGain& gain) {
    m_gainLeft = gain;
    // Goes out as soon as the decoder is initialized, where the setter for both channels waits
    // until it is started.
    return !IsInitialized() || Control(keDecoderAttenuationLeft, Attenuation(gain));
}

boolean_t KSCMPEGDecoder::SetAudioAttenuationRight(const KSCGain& gain) {
    m_gainRight = gain;
    return !IsInitialized() || Control(keDecoderAttenuationRight, Attenuation(gain));
}

// Gives whole decibels of attenuation as the device reports them, not the gains that were set.
// Either pointer may be null.
boolean_t KSCMPEGDecoder::GetAudioAttenuation(unsigned long* left, unsigned long* right) {
    uint32_t word = 0;
    if (!QueryWord(keDecoderAttenuation, word))
        return FALSE;
    const auto decibels = trDecoderAttenuation::Unpack(word);
    if (left)
        *left = decibels.left;
    if (right)
        *right = decibels.right;
    return TRUE;
}

// ---- Transport ----

boolean_t KSCMPEGDecoder::TransportStart() {
    return Control(keDecoderStart);
}

boolean_t KSCMPEGDecoder::TransportStop() {
    // If the device refuses to stop, the inputs and the two flags stay untouched.
    if (!Control(keDecoderStop))
        return FALSE;
    // A read that is still in flight would otherwise head the next play.
    for (CIteratorIn each(this); each.Next();)
        each.Item()->Reclaim();
    // Left set, either flag would keep `IsMore` TRUE after the stop and carry over into the next
    // play.
    m_bLoop = m_bMoreInPlaylist = false;
    return TRUE;
}

boolean_t KSCMPEGDecoder::TransportPause() {
    return Control(keDecoderPause);
}

boolean_t KSCMPEGDecoder::TransportContinue() {
    return Control(keDecoderContinue);
}

boolean_t KSCMPEGDecoder::TransportSlow() {
    return Control(keDecoderSlow);
}

boolean_t KSCMPEGDecoder::TransportScan() {
    return Control(keDecoderScan);
}

boolean_t KSCMPEGDecoder::TransportStep() {
    return Control(keDecoderStep);
}

boolean_t KSCMPEGDecoder::TransportFastForward() {
    return Control(keDecoderFastForward);
}

// Asks what the device can do at all, whatever it is doing now; the checks from
// `CanTransportStart` on go by the present transport state.
boolean_t KSCMPEGDecoder::CanTransport(teTransport command) {
    for (const trTransportCode& entry : gkaTransportCodes) {
        if (entry.command == command)
            return IsSupported(entry.code) != 0;
    }
    return FALSE;
}

boolean_t KSCMPEGDecoder::CanTransportSpeed(tkeTransportSpeed speed) {
    return IsSupported(keDecoderSpeed, speed) != 0;
}

boolean_t KSCMPEGDecoder::CanTransportStart() {
    return GetTransportState() == keTransportStateReady;
}

boolean_t KSCMPEGDecoder::CanTransportStop() {
    // The range test relies on the order of the enumeration: every state from ready up to stopping
    // can be stopped.
    return GetTransportState() >= keTransportStateReady &&
           GetTransportState() <= keTransportStateStopping;
}

boolean_t KSCMPEGDecoder::CanTransportPause() {
    return GetTransportState() == keTransportStateRunning;
}

boolean_t KSCMPEGDecoder::CanTransportContinue() {
    return GetTransportState() == keTransportStatePaused;
}

boolean_t KSCMPEGDecoder::CanChangeSpeed() {
    return (CanTransportPause() || CanTransportContinue()) &&
           !(GetMultiplexedStream() && GetVideoStream());
}
