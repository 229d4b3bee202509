/*
 * Drives a decoder board on behalf of the toolkit: playing, seeking, buffer exchange, status and
 * output settings. Most calls pass straight to the internal decoder obtained from `Decoder()`,
 * with values converted on the way. Where an input comes from a file, the file is a separate
 * processor that has to be started, stopped and emptied in step with the board, and the order of
 * those steps matters. Settings that cannot be read come back as reserved values such as 255 or
 * all ones.
 */
#include "api/kstkdecoder.h"

#include <algorithm>
#include <climits>

#include "apiutil/kstkconvert.h"
#include "apiutil/kstkwrap.h"
#include "common/kserror.h"
#include "common/ksfilpro.h"
#include "common/kstc.h"
#include "mpeg2dec/ksm2dec.h"

namespace {

constexpr char gkszNotAFile[] = "1st Stream is not a file";

// Converts both percentages to fractions and whole percents to the hundredths of a percent that
// the decoder counts in.
constexpr int gknPercent = 100;
// Exclusive upper bound in decibels, see `IsAttenuation`.
constexpr float gkfAttenuationLimit = 128;
constexpr uint8_t gknUnreadableByte = 255;
constexpr uint32_t gknUnreadableClock = 0xFFFFFFFF;

// Enough for the file's first buffers to be on their way when a seek returns.
constexpr int gknStepsAfterSeek = 4;

// Visits the file of each input that has one, until `visit` answers FALSE.
template <class Visit>
boolean_t ForEachInputFile(KSCMPEGDecoder& decoder, Visit visit) {
    for (KSCBufferPoolProcessor::CIteratorIn each(decoder); each.Next();) {
        KSCFileProcessor* file = kclInputFileOf(KSCMPEGStream::TypeSafeDownCast(each.Item()));
        // Inputs without a file are passed over, so a decoder that has none of them gives TRUE.
        if (file && !visit(*file))
            return FALSE;
    }
    return TRUE;
}

// The decoder's own transport state is that of its last step, and misses any command since.
// False when the board cannot be asked.
bool IsPaused(KSCMPEGDecoder& decoder, bool& paused) {
    uint32_t state = 0;
    // The answer is written through the pointer into `state`; `paused` is left alone when the
    // query fails.
    if (!decoder.Query(keDecoderTransportState, sizeof state, kclMessageValue(&state)))
        return false;
    paused = state == KSCMPEGDecoder::keTransportStatePaused;
    return true;
}

bool IsAttenuation(float decibels) {
    // The lower bound is included and the upper is not: 0 and 127.5 pass, 128 does not. NaN fails
    // both comparisons and is refused too.
    return decibels >= 0 && decibels < gkfAttenuationLimit;
}

// A rate of 0 means that no video rate is known, and it would otherwise end up as a divisor in
// `TransportCue`.
unsigned int RateOrDefault(unsigned int frameRate) {
    return frameRate != 0 ? frameRate : KSCTimecode::gknRateDefault;
}

KSCGain ToGain(float attenuation) {
    // The toolkit speaks of attenuation and the decoder of gain, so the sign is turned: 6 dB of
    // attenuation is a gain of -6 dB.
    return kclApiToKSCGain(-attenuation);
}

}  // namespace

// The same pointer goes to the base class and is kept here under its full type, so both must go on
// naming one object.
KSTKCMPEGDecoder::KSTKCMPEGDecoder(KSCMPEGDecoder* decoder)
    : KSTKCMPEGStreamProcessor(decoder), m_pDecoder(decoder) {}

KSCMPEGDecoder& KSTKCMPEGDecoder::Decoder() const {
    // The pointer can be null after a failed allocation, so methods take their reference from here
    // instead of dereferencing it themselves.
    return kclObjectOrBlank<KSCMPEGDecoder>(m_pDecoder);
}

// The time code that `GetTime` gives for a failed read: all four fields hold 255, which is out of
// range for minutes, seconds and frames.
KSTKCTimeCodeEx KSTKCMPEGDecoder::FalseTimeCode() {
    return {gknUnreadableByte, gknUnreadableByte, gknUnreadableByte, gknUnreadableByte};
}

// ---- Life cycle ----

// What the file has left is of no use once the board is idle, and would never be taken.
boolean_t KSTKCMPEGDecoder::IsMore() {
    return KSTKCMPEGStreamProcessor::IsMore() && Decoder().IsMore();
}

boolean_t KSTKCMPEGDecoder::Stop() {
    const boolean_t stopped = KSTKCMPEGStreamProcessor::Stop();
    // The file is at its beginning again, so what it had read, and its end, must not come first.
    ForEachInputFile(Decoder(), [](KSCFileProcessor& file) {
        // This follows the base class's `Stop`, and runs whether or not that succeeded; the caller
        // still gets the result of the stop itself.
        file.GetFirstOut()->Reclaim();
        return TRUE;
    });
    return stopped;
}

boolean_t KSTKCMPEGDecoder::EnforceAttachInDetachmentCriteria(teStreamType) {
    // The board is set up for the stream that it has begun, even while it holds no buffer of it.
    if (Decoder().IsStarted() && GetEndOfPlaylist() && !Stop())
        return FALSE;
    // While the play list is still open, a started decoder is not stopped: only its inputs are
    // detached, so that `AddFile` can join the next file to the running pipeline. A failed stop
    // above leaves the inputs attached.
    return DetachAllIn();
}

// The next file of a play list joins a pipeline that is running. If it will not start, the next
// step fails.
boolean_t KSTKCMPEGDecoder::AddFile(KSCProcessor* file) {
    if (!KSTKCMPEGStreamProcessor::AddFile(file))
        return FALSE;
    // With an idle decoder the file is only added, not started here. The primary has to start
    // first, and the result of starting the file is dropped on purpose.
    if (Decoder().IsStarted() && GetPrimary()->Start())
        static_cast<void>(file->Start());
    return TRUE;
}

// ---- The board ----

tkeType KSTKCMPEGDecoder::GetDecoderType() {
    // The probe talks to the decoder as an EISA device, so a decoder of another class must be
    // turned away first.
    if (!Decoder().IsA(keClassDeviceEISA))
        return keProductUnknown;
    return kclProbeProductType(Decoder());
}

const KSCVersionInfo* KSTKCMPEGDecoder::get_version_info() {
    return Decoder().VersionInfo();
}

boolean_t KSTKCMPEGDecoder::GetVersionText(KSTKCVersionText& text) {
    char* name = text.name;
    char* version = text.version;
    char* copyright = text.copyright;
    // The sizes are taken from the arrays in `text`, because `sizeof` on the local pointers would
    // give the size of a pointer.
    return GetVersionInfo(name, sizeof text.name, version, sizeof text.version, copyright,
                          sizeof text.copyright);
}

// ---- How playing begins and ends ----

boolean_t KSTKCMPEGDecoder::ScanToFirstIFrame(boolean_t scan) {
    return Decoder().ScanToFirstIFrame(scan);
}

boolean_t KSTKCMPEGDecoder::PauseAtFirstFrame(boolean_t pause) {
    return Decoder().PauseAtFirstFrame(pause);
}

boolean_t KSTKCMPEGDecoder::SetPlaybackColorStandard(teColorStandard standard) {
    return Decoder().SetPlaybackColorStandard(static_cast<teDecoderColorStandard>(standard));
}

boolean_t KSTKCMPEGDecoder::SetPlaybackAudioSamplingFrequency(tkeSamplingFrequency frequency) {
    return Decoder().SetPlaybackAudioSamplingFrequency(
        static_cast<KSCMPEGDecoder::tkeSamplingFrequency>(frequency));
}

boolean_t KSTKCMPEGDecoder::SetBufferFullnessBeforePlaying(int percent) {
    // Out-of-range requests are pulled to the nearest end before scaling: 50 is passed as 5000,
    // and 150 becomes 100 and is passed as 10000.
    return Decoder().SetBufferFullnessBeforePlaying(std::clamp(percent, 0, gknPercent) *
                                                    gknPercent);
}

int KSTKCMPEGDecoder::GetBufferFullnessBeforePlaying() const {
    // Whole-number division undoes the scaling, so 5050 reads back as 50.
    return Decoder().GetBufferFullnessBeforePlaying() / gknPercent;
}

boolean_t KSTKCMPEGDecoder::SetLoop(boolean_t loop) {
    return static_cast<boolean_t>(Decoder().Loop(loop));
}

boolean_t KSTKCMPEGDecoder::GetLoop() const {
    return Decoder().WillLoop();
}

boolean_t KSTKCMPEGDecoder::SetEndOfPlaylist(boolean_t end) {
    return Decoder().SetEndOfPlaylist(end);
}

boolean_t KSTKCMPEGDecoder::GetEndOfPlaylist() const {
    return Decoder().GetEndOfPlaylist();
}

boolean_t KSTKCMPEGDecoder::SetFreezeFrameOnStop(boolean_t freeze) {
    return Decoder().SetFreezeFrameOnStop(freeze);
}

boolean_t KSTKCMPEGDecoder::GetFreezeFrameOnStop() const {
    return Decoder().GetFreezeFrameOnStop();
}

// ---- Transport ----

boolean_t KSTKCMPEGDecoder::TransportStart() {
    // Files start before the decoder, so that data is on its way when it begins. The first file
    // that fails ends the walk, and the decoder is then not started.
    return ForEachInputFile(Decoder(), [](KSCFileProcessor& file) { return file.Start(); }) &&
           Decoder().TransportStart();
}

boolean_t KSTKCMPEGDecoder::TransportStop() {
    // Collects the result of each step without cutting the sequence short, so a file that will not
    // stop does not keep the others or the decoder running.
    KSCFirstError steps;
    ForEachInputFile(Decoder(), [&](KSCFileProcessor& file) {
        // Outstanding reads and writes are called off before the file is stopped.
        steps.Check(file.CancelPendingIO(KSCFile::keAccessReadWrite));
        steps.Check(file.Stop());
        return TRUE;
    });
    steps.Check(Decoder().TransportStop());
    return steps.Finish();
}

boolean_t KSTKCMPEGDecoder::TransportPause() {
    return Decoder().TransportPause();
}

boolean_t KSTKCMPEGDecoder::TransportContinue() {
    return Decoder().TransportContinue();
}

boolean_t KSTKCMPEGDecoder::TransportFastForward() {
    return Decoder().TransportFastForward();
}

boolean_t KSTKCMPEGDecoder::TransportSlowMotion() {
    return Decoder().TransportSlow();
}

boolean_t KSTKCMPEGDecoder::TransportStep() {
    return Decoder().TransportStep();
}

boolean_t KSTKCMPEGDecoder::TransportScan() {
    return Decoder().TransportScan();
}

boolean_t KSTKCMPEGDecoder::PlayForwardFrames(unsigned int frames) {
    return Decoder().PlayForwardFrames(frames);
}

boolean_t KSTKCMPEGDecoder::TransportStart(const KSTKCTimeCode& when) {
    // The timed commands reach the decoder only. Unlike the plain `TransportStart` and
    // `TransportStop`, they do not start or stop the input files.
    return Decoder().TransportStart(ToStreamTime(when));
}

boolean_t KSTKCMPEGDecoder::TransportStop(const KSTKCTimeCode& when) {
    return Decoder().TransportStop(ToStreamTime(when));
}

boolean_t KSTKCMPEGDecoder::TransportPause(const KSTKCTimeCode& when) {
    return Decoder().TransportPause(ToStreamTime(when));
}

boolean_t KSTKCMPEGDecoder::TransportContinue(const KSTKCTimeCode& when) {
    return Decoder().TransportContinue(ToStreamTime(when));
}

KSTKCTimeCodeEx KSTKCMPEGDecoder::ConvertFromUserTimeUnits(const KSTKCTimeCode& code,
                                                           unsigned int rate) const {
    return KSTKCTimeCodeControlled::ConvertFromUserTimeUnits(code, RateOrDefault(rate));
}

KSCTimecode KSTKCMPEGDecoder::ToStreamTime(const KSTKCTimeCode& code) const {
    // The fields are read at the input's own frame rate; with no video in the input the rate is 0
    // and the default applies.
    return ConvertFromUserTimeUnits(code, GetVideoFrameRate()).GetTimecode();
}

// ---- Moving in the file ----

boolean_t KSTKCMPEGDecoder::Seek(unsigned long long position) {
    // Before prefilling there is nothing to restart, so the call succeeds without moving the file.
    if (!Decoder().IsInitialized() || GetDecoderState() < keDecoderStatePrefilling)
        return TRUE;
    const KSCMPEGStream* stream = Decoder().GetStreamIn();
    if (!stream)
        return kclFail(keErrorUnsupported, gkszNotAFile);
    KSCFileProcessor* file = kclInputFileOf(stream);
    if (!file)
        return FALSE;
    if (RestartAt(*file, position))
        return TRUE;

    // For `Start` to work again the whole pipeline has to be stopped, and the file, which remembers
    // a failure, opened afresh.
    const KSCErrorProbe quiet;
    // The results of the clean-up are dropped, since the caller is told of the failed seek in
    // either case.
    Stop();
    file->Close();
    return FALSE;
}

// Moves a pipeline to a byte position in fixed steps: halt the decoder, quiet the file, drop what
// was buffered, move, then start both and run a few rounds. A failure at any step returns at once
// with the pipeline half restarted, and `Seek` relies on that answer to stop it and close the
// file.
boolean_t KSTKCMPEGDecoder::RestartAt(KSCFileProcessor& file, unsigned long long position) {
    KSCMPEGDecoder& decoder = Decoder();
    bool paused = false;
    // Whether playing was paused must be asked before `Stop`, which ends that state. A decoder
    // that has not started skips all of this, and `paused` stays false.
    if (decoder.IsStarted() &&
        !(IsPaused(decoder, paused) && decoder.Stop() && decoder.StartMidstream(TRUE)))
        return FALSE;

    // Transfers in flight are cancelled first, so that none delivers data from the old position
    // later. The file is then rewound for position 0 and merely stopped for any other.
    if (!file.CancelPendingIO(KSCFile::keAccessReadWrite) ||
        !(position == 0 ? file.Rewind() : file.Stop()))
        return FALSE;
    // Buffers filled from the old position must go before new data is read, or they would be
    // played first.
    decoder.GetStreamIn()->Clear();
    if (!file.Seek(KSCUINT64(position)))
        return FALSE;

    // The pause is for this start alone: a later `Run` would wait in it for ever.
    decoder.PauseAtFirstFrame(paused);
    // The file goes first, and the decoder is not started if the file fails.
    const bool started = file.Start() && decoder.Start();
    // Cleared before `started` is tested, so the setting does not outlive a failed start either.
    decoder.PauseAtFirstFrame(FALSE);
    if (!started)
        return FALSE;
    // Runs at most four rounds, fewer if neither side has more to do. In each round the file goes
    // before the decoder, so the data just read can be taken on at once.
    for (int step = 0; step < gknStepsAfterSeek && (file.IsMore() || decoder.IsMore()); ++step) {
        if (!file.Process() || !decoder.Process())
            return FALSE;
    }
    return TRUE;
}

boolean_t KSTKCMPEGDecoder::TransportCue(const KSTKCTimeCode& where) {
    const KSCMPEGStream* stream = Decoder().GetStreamIn();
    // Without a file or without video there is no position to cue to, and the call succeeds
    // without moving.
    if (!kclInputFileOf(stream) || !stream->HasVideo())
        return TRUE;
    const KSCMPEGBitRate bitRate = stream->GetCommonSettings().GetBitRate();
    // The position is worked out as frames times a fixed size, which holds only for a constant
    // rate; a rate of 0 would place each frame at byte 0.
    if (bitRate.IsVariable() || bitRate.bps() == 0)
        return kclFail(keErrorUnsupported, "Cannot cue without a constant bit rate");

    constexpr double gkfFramesPerRateUnit = 0.001;
    const unsigned int rate = RateOrDefault(GetVideoFrameRate());
    const uint32_t bytesPerSecond = bitRate.bps() / CHAR_BIT;
    // At 8,000,000 bits per second and a rate of 25000 this is 1,000,000 / 25 = 40,000 bytes, so
    // frame 100 is sought at byte 4,000,000. Any fraction of a byte is dropped. The wide type
    // keeps the product below in 64 bits.
    const auto bytesPerFrame =
        static_cast<unsigned long long>(bytesPerSecond / (rate * gkfFramesPerRateUnit));
    return Seek(ConvertFromUserTimeUnits(where, rate).GetTotalFrames() * bytesPerFrame);
}

// ---- Filling the input by hand ----

boolean_t KSTKCMPEGDecoder::GetInputBuffer(KSTKCBuf* buffer) {
    if (!buffer)
        return kclFail(keErrorBadArgument);
    KSCMPEGStream* stream = Decoder().GetStreamIn();
    // The buffer stays on loan until `PutInputBuffer` hands it back. Without an input stream there
    // is nothing to lend, and null is passed on.
    return kclLendBuffer(stream ? stream->In(nullptr) : nullptr, *buffer);
}

boolean_t KSTKCMPEGDecoder::PutInputBuffer(KSTKCBuf* buffer) {
    if (!buffer)
        return kclFail(keErrorBadArgument);
    // Checked while the loan still stands, so the caller can correct `filled` and hand the buffer
    // in again.
    if (buffer->handle && buffer->filled > buffer->handle->Size())
        return kclFail(keErrorRange);
    KSCBuffer* lent = kclEndLoan(*buffer);
    if (!lent)
        return FALSE;
    // The fill count has to be in place before the buffer is marked ready, as it may be taken from
    // then on. Processing once afterwards moves the data along without waiting for the caller's
    // next step.
    lent->Full(buffer->filled);
    lent->MarkReady();
    return Decoder().Process();
}

boolean_t KSTKCMPEGDecoder::SetEndOfStream() {
    KSCMPEGStream* stream = Decoder().GetStreamIn();
    if (stream)
        stream->SetEOS(TRUE);
    return stream != nullptr;
}

// ---- The input ----

teColorStandard KSTKCMPEGDecoder::GetVideoColorStandard() {
    const KSCErrorProbe quiet;
    // The board's own answer comes first. If it has none, the input decides: video of an
    // undetermined standard gives "unknown", and no video gives "none".
    if (auto standard = keDecoderStandardNone; Decoder().GetVideoColorStandard(&standard))
        return static_cast<teColorStandard>(standard);
    const KSCMPEGStream* stream = Decoder().GetStreamIn();
    return stream && stream->HasVideo() ? keColorStandardUnknown : keColorStandardNone;
}

unsigned int KSTKCMPEGDecoder::GetVideoFrameRate() const {
    const KSCMPEGStream* stream = Decoder().GetStreamIn();
    const auto* video = stream ? stream->GetFirstVideoStreamSettings() : nullptr;
    // In thousandths of a frame per second, taken from the first video stream; 0 when there is no
    // input or no video.
    return video ? video->GetFrameRate() : 0;
}

unsigned long KSTKCMPEGDecoder::GetAudioSamplingRate() const {
    const KSCMPEGStream* stream = Decoder().GetStreamIn();
    return stream
               ? KSCMPEGStreamAudioSettings::ToSamplesPerSecond(stream->GetAudioSamplingFrequency())
               : 0;
}

unsigned long KSTKCMPEGDecoder::GetFileSize() const {
    if (const KSCFileProcessor* file = kclInputFileOf(Decoder().GetStreamIn()))
        return file->GetFileSize().Low();
    return kclFail(keErrorUnsupported, gkszNotAFile);
}

// ---- Status ----

tkeDecoderHardwareState KSTKCMPEGDecoder::GetDecoderState() {
    uint32_t state = 0;
    return Decoder().GetHardwareState(&state) ? static_cast<tkeDecoderHardwareState>(state)
                                              : keDecoderStateUnknown;
}

unsigned long KSTKCMPEGDecoder::GetFrameCount() {
    return Decoder().GetFrameCount();
}

unsigned long KSTKCMPEGDecoder::GetVideoSize() {
    unsigned long size = 0;
    return Decoder().GetVideoSize(&size) ? size : 0;
}

unsigned long KSTKCMPEGDecoder::GetSCR() {
    unsigned long ticks = 0;
    // All ones marks a failed read, since 0 can be a real clock value.
    return Decoder().GetTime(&ticks) ? ticks : gknUnreadableClock;
}

KSTKCTimeCodeEx KSTKCMPEGDecoder::GetTime() {
    // `GetTimeCode` hides a failure, which the bare query shows.
    KSCTimecode code;
    // The order matters: the bare query has to succeed before the code is trusted to hold a time.
    if (!Decoder().Query(keDecoderTime) || !Decoder().GetTimeCode(code))
        return FalseTimeCode();
    return ConvertToUserTimeUnits(KSTKCTimeCodeEx(code));
}

boolean_t KSTKCMPEGDecoder::GetVideoDecoderStatus(unsigned long& first, unsigned long& second,
                                                  unsigned long& third, unsigned long& frames) {
    trVideoDecoderStatus status{};
    // The caller's four variables are left untouched on failure.
    if (!Decoder().GetVideoDecoderStatus(&status))
        return FALSE;
    first = status.boardWords[0];
    second = status.boardWords[1];
    third = status.boardWords[2];
    frames = status.frames;
    return TRUE;
}

// ---- Output ----

boolean_t KSTKCMPEGDecoder::SetVideoBlank(boolean_t blank) {
    return blank ? Decoder().BlankVideoOutput() : Decoder().UnblankVideoOutput();
}

boolean_t KSTKCMPEGDecoder::GetVideoBlank() {
    return Decoder().VideoBlanked();
}

boolean_t KSTKCMPEGDecoder::SetVideoGenlock(boolean_t genlock) {
    return genlock ? Decoder().EnableVideoGenlockOutput() : Decoder().DisableVideoGenlockOutput();
}

boolean_t KSTKCMPEGDecoder::GetVideoGenlock() {
    return Decoder().GetVideoGenlock();
}

boolean_t KSTKCMPEGDecoder::SetVideoGenlockDelay(unsigned long delay) {
    return Decoder().SetVideoGenlockDelay(delay);
}

unsigned long KSTKCMPEGDecoder::GetVideoGenlockDelay() {
    unsigned long delay = 0;
    // Only the low 8 bits of the delay are returned, with 255 standing for a failed read.
    return Decoder().GetVideoGenlockDelay(&delay) ? static_cast<uint8_t>(delay) : gknUnreadableByte;
}

boolean_t KSTKCMPEGDecoder::SetAudioMute(boolean_t mute) {
    return Decoder().MuteAudio(mute);
}

boolean_t KSTKCMPEGDecoder::GetAudioMute() {
    return Decoder().AudioMuted();
}

boolean_t KSTKCMPEGDecoder::SetAudioAttenuation(float decibels) {
    return IsAttenuation(decibels) && Decoder().SetAudioAttenuation(ToGain(decibels));
}

boolean_t KSTKCMPEGDecoder::SetAudioAttenuation(float left, float right) {
    // Both channels are checked before anything is sent, so a bad right value does not leave the
    // left one changed.
    return IsAttenuation(left) && IsAttenuation(right) &&
           Decoder().SetAudioAttenuation(ToGain(left), ToGain(right));
}

boolean_t KSTKCMPEGDecoder::GetAudioAttenuation(float* left, float* right) {
    // The decoder's getter hides a failure, which the bare query shows.
    unsigned long decibelsLeft = 0;
    unsigned long decibelsRight = 0;
    if (!Decoder().Query(keDecoderAttenuation) ||
        !Decoder().GetAudioAttenuation(&decibelsLeft, &decibelsRight))
        return FALSE;
    // Either pointer may be null when the caller wants one channel only.
    if (left)
        *left = static_cast<float>(decibelsLeft);
    if (right)
        *right = static_cast<float>(decibelsRight);
    return TRUE;
}

// ---- KSTKCMPEG2Decoder ----

KSTKCMPEG2Decoder::KSTKCMPEG2Decoder() : KSTKCMPEG2Decoder(kclNewOrFail<KSCMPEG2Decoder>()) {}

// The board is also kept under its own type because `EISASlot` is called on it directly.
KSTKCMPEG2Decoder::KSTKCMPEG2Decoder(KSCMPEG2Decoder* board)
    : KSTKCMPEGDecoder(board), m_pBoard(board) {}

boolean_t KSTKCMPEG2Decoder::EISASlot(unsigned int slot) {
    // The board is null if the constructor could not allocate it, which is reported here as a lack
    // of memory.
    return m_pBoard ? m_pBoard->EISASlot(slot) : kclFail(keErrorNoMemory);
}

unsigned short KSTKCMPEG2Decoder::GetBoardAddress() const {
    return static_cast<unsigned short>(Decoder().GetISAPort());
}

boolean_t KSTKCMPEG2Decoder::Reset() {
    return Decoder().Control(keDecoderProcessor);
}

boolean_t KSTKCMPEG2Decoder::SetHardwareReset(boolean_t reset) {
    // The wish is remembered before the board is told, so the member holds it even if the command
    // fails. Any nonzero value counts as true.
    m_bHardwareReset = reset != FALSE;
    return Decoder().Control(keDecoderForceReset, m_bHardwareReset);
}

boolean_t KSTKCMPEG2Decoder::DisplayVideoColorBars() {
    return Decoder().Control(keDecoderColorBars);
}

boolean_t KSTKCMPEG2Decoder::SetBlankVideoAtEOS(boolean_t blank) {
    // Blanking at the end and freezing the last frame are opposites of one setting, hence the
    // negation here and in the getter. Setting either one therefore changes the other.
    return Decoder().Control(keDecoderFreezeFrameOnStop, !blank);
}

boolean_t KSTKCMPEG2Decoder::GetBlankVideoAtEOS() {
    return !Decoder().Query(keDecoderFreezeFrameOnStop);
}

// The toolkit promises success here; a refused gate shows in the decoder's record only.
boolean_t KSTKCMPEG2Decoder::SetLowLatencyMode(boolean_t on) {
    static_cast<void>(Decoder().SetLowLatencyMode(on));
    return TRUE;
}

boolean_t KSTKCMPEG2Decoder::GetLowLatencyMode() const {
    // Derived from the prefill threshold, not from a flag of its own: a decoder that waits for no
    // data before playing counts as low latency.
    return Decoder().GetBufferFullnessBeforePlaying() <= 0;
}
