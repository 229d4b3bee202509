// The processor that an application drives to play MPEG streams on a decoder board.
#pragma once

#include "common/ksfile.h"
#include "common/ksgain.h"
#include "common/ksmpgdevpro.h"
#include "mpeg2dec/ksdeccodes.h"

// It plays one multiplexed or elementary input, or a video and an audio input together:
//
//     AttachIn; Start; TransportStart (optional); Process while IsMore; Stop; Close
//
// Whoever fills the inputs is stepped by the application too. The decoder never touches the board:
// it hands ready buffers to the board's device, which empties them on a thread of its own. An input
// that is detached, reclaimed or destroyed while the device has some of its buffers stops the
// decoder. Everything here is for one thread, and a refusal by the device leaves the device's
// error.
class KSCMPEGDecoder : public KSCMPEGDeviceProcessor {
public:
    using tkeSamplingFrequency = KSCMPEGStream::tkeSamplingFrequency;

    // Names the directory whose "sys" holds the data files. `Initialize` makes that the library's
    // data directory, whatever the application had set.
    static constexpr const char* gkszHomeVariable = gkszPathDataHomeVariable;
    static constexpr char gkszHomeDefault[] = "/usr/mpeg/Kestavia";

    KSCMPEGDecoder() = default;
    explicit KSCMPEGDecoder(const KSCDeviceConfig& config) : KSCMPEGDeviceProcessor(config) {}
    ~KSCMPEGDecoder() override;

    boolean_t IsA(teKSClassID id) const override;

    // TRUE until the device is idle, and always while looping or with more in the play list.
    boolean_t IsMore() override;

    // That of the first input's writer.
    int GetProgress() override;

    // ---- The inputs, as the last `Initialize` or `Start` found them ----

    virtual boolean_t DetectAttachedStreams();

    // Null when there was none of that kind, or it has been detached since.
    virtual KSCMPEGStream* GetVideoStream() { return StillAttached(m_pVideo); }
    virtual KSCMPEGStream* GetAudioStream() { return StillAttached(m_pAudio); }
    virtual KSCMPEGStream* GetMultiplexedStream() { return StillAttached(m_pMultiplexed); }

    // TRUE while no input goes to the device: after a stop, and between the passes of a loop.
    virtual boolean_t IsEOS() { return m_bEOS; }

    // FALSE and `gknDecoderNoStreamType` without an input.
    virtual boolean_t GetStreamType(KSCMPEGStream::teType* type);

    // The preset value, else the input's: `keErrorBadArgument` without such an input, and
    // `keErrorSyntax` when it has no video or audio. The first also sets the time code's rate.
    virtual boolean_t GetVideoColorStandard(teDecoderColorStandard* standard);
    virtual boolean_t GetAudioSamplingRate(unsigned long* rate);

    // 0 leaves the choice to the input, so 44.1 kHz cannot be preset.
    [[nodiscard]] virtual boolean_t SetPlaybackColorStandard(teDecoderColorStandard standard);
    [[nodiscard]] virtual boolean_t SetPlaybackAudioSamplingFrequency(
        tkeSamplingFrequency frequency);

    // ---- How playing begins ----

    // Both take effect at the next start.
    boolean_t ScanToFirstIFrame(boolean_t scan);
    boolean_t PauseAtFirstFrame(boolean_t pause);

    // The next start joins a stream under way, whatever the argument.
    virtual boolean_t StartMidstream(boolean_t midstream);

    // Pauses after that many frames, counted from now or from the next start.
    virtual boolean_t PlayForwardFrames(uint32_t frames);

    // The start gate. Once the board is prefilled, playing begins by itself when the first input is
    // this full, can take no more or has ended. In hundredths of a percent, clamped to 0 to 10000.
    [[nodiscard]] boolean_t SetBufferFullnessBeforePlaying(int fullness);
    int GetBufferFullnessBeforePlaying() const { return m_nStartGate; }

    // On is a gate of 0; off closes such a gate fully and leaves any other.
    [[nodiscard]] boolean_t SetLowLatencyMode(boolean_t on);

    // Always FALSE: ask for the gate.
    virtual boolean_t LowLatencyMode() { return FALSE; }

    // ---- How it ends ----

    // Rewinds the inputs' writers at each end. Ignored once the board has been told of the end;
    // the answer is the state that decided this, and so never 0.
    teDecoderState Loop(boolean_t loop);
    boolean_t WillLoop() const { return m_bLoop; }

    // With more to come, the end of an input starts whatever is attached by then.
    boolean_t SetMoreInPlaylist(boolean_t more);
    boolean_t SetEndOfPlaylist(boolean_t end) { return SetMoreInPlaylist(!end); }
    boolean_t GetEndOfPlaylist() const { return !m_bMoreInPlaylist; }

    boolean_t SetFreezeFrameOnStop(boolean_t freeze);
    boolean_t GetFreezeFrameOnStop() const { return m_bFreezeFrameOnStop; }

    // ---- Status ----

    // The device's state; `keDecoderNoAnswer` when it cannot be asked.
    teDecoderState GetState();

    // The input has ended and the board is playing out what it holds.
    boolean_t WaitingForLastFrame();

    // The board's own state word; 255 until it has first answered.
    virtual boolean_t GetHardwareState(uint32_t* state);

    // After a stop these keep their last values. The time is in ticks of 90 kHz.
    virtual boolean_t GetVideoDecoderStatus(trVideoDecoderStatus* status);
    uint32_t GetFrameCount() override;
    virtual boolean_t GetTime(unsigned long* ticks);
    virtual boolean_t GetVideoSize(unsigned long* size);

    // Always TRUE; when `GetTime` fails the time code is left as it is.
    virtual boolean_t GetTimeCode(KSCTimecode& timeCode);

    // ---- Video output; `Initialize` unblanks it ----

    boolean_t CanBlankVideo();
    virtual boolean_t BlankVideoOutput();
    virtual boolean_t UnblankVideoOutput();
    virtual boolean_t VideoBlanked();

    // These reach the board with its next video tables. The delay counts only with genlock.
    virtual boolean_t EnableVideoGenlockOutput();
    virtual boolean_t DisableVideoGenlockOutput();
    [[nodiscard]] virtual boolean_t SetVideoGenlockDelay(unsigned long delay);
    virtual boolean_t GetVideoGenlock() { return m_bGenlock; }
    virtual boolean_t GetVideoGenlockDelay(unsigned long* delay);

    // ---- Audio output; `Initialize` unmutes it ----

    boolean_t CanMuteAudio();
    virtual boolean_t MuteAudio(boolean_t mute);
    virtual boolean_t AudioMuted();

    // Gains are 0 or negative. They are kept, and sent again at each start.
    boolean_t CanAttenuateAudio() { return TRUE; }
    [[nodiscard]] virtual boolean_t SetAudioAttenuation(const KSCGain& gain);
    [[nodiscard]] virtual boolean_t SetAudioAttenuation(const KSCGain& left, const KSCGain& right);
    [[nodiscard]] virtual boolean_t SetAudioAttenuationLeft(const KSCGain& gain);
    [[nodiscard]] virtual boolean_t SetAudioAttenuationRight(const KSCGain& gain);

    // What the board was given, in even decibels. Always TRUE; zeros when the device cannot tell.
    virtual boolean_t GetAudioAttenuation(unsigned long* left, unsigned long* right);

    // ---- Transport ----

    // `keErrorWrongState` once it plays. Elementary audio and separate inputs play from `Start`.
    boolean_t TransportStart() override;

    // Also empties the inputs, and ends looping and the play list. To play again, `Stop` first.
    boolean_t TransportStop() override;

    boolean_t TransportPause() override;
    boolean_t TransportContinue() override;
    boolean_t TransportSlow() override;
    boolean_t TransportScan() override;
    boolean_t TransportStep() override;
    boolean_t TransportFastForward() override;

    // The commands at a time code all fail with `keErrorUnsupported`.
    using KSCTransportControllable::TransportContinue;
    using KSCTransportControllable::TransportFastForward;
    using KSCTransportControllable::TransportPause;
    using KSCTransportControllable::TransportScan;
    using KSCTransportControllable::TransportSlow;
    using KSCTransportControllable::TransportStart;
    using KSCTransportControllable::TransportStep;
    using KSCTransportControllable::TransportStop;

    // What the device can do at all.
    boolean_t CanTransport(teTransport command) override;
    boolean_t CanTransportSpeed(tkeTransportSpeed speed);

    // What makes sense in the transport state that the last `Process` saw.
    boolean_t CanTransportStart() override;
    boolean_t CanTransportStop() override;
    boolean_t CanTransportPause() override;
    boolean_t CanTransportContinue() override;
    boolean_t CanTransportSlow() override { return CanChangeSpeed(); }
    boolean_t CanTransportScan() override { return CanChangeSpeed(); }
    boolean_t CanTransportStep() override { return CanChangeSpeed(); }
    boolean_t CanTransportFastForward() override { return CanChangeSpeed(); }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;
    void EvReleasePool(KSCBufferPool* pool) override;

    // A board's own steps: before its reset, after that, and once its device is initialized.
    virtual boolean_t EvInitializeBegin() { return TRUE; }
    virtual boolean_t EvInitializeBegun() { return TRUE; }
    virtual boolean_t EvInitializeEnd() { return TRUE; }

    // A control that carries the buffer's own descriptor.
    boolean_t SendBuffer(teDecoderCode id, KSCBuffer& buffer);

private:
    KSCMPEGStream* StillAttached(KSCBufferPool* pool) const;
    KSCMPEGStream* FirstInputOfType(KSCMPEGStream::teType type) const;

    boolean_t ReadColorStandard(teDecoderColorStandard& standard);
    void SetFrameRateForAudio();

    boolean_t SendStartSettings();
    boolean_t DispatchStreams();
    boolean_t DispatchStream(KSCMPEGStream* stream, teDecoderCode ring);
    boolean_t Step(teDecoderState state);
    boolean_t StartAtGate();
    boolean_t RewindInputs();
    boolean_t PrepareNextPass();
    boolean_t FinishStream();

    boolean_t QueryWord(teDecoderCode code, uint32_t& word);
    boolean_t QueryLong(teDecoderCode code, unsigned long* value);
    boolean_t SendAttenuation();
    boolean_t CanChangeSpeed();

    KSCBufferPool* m_pVideo = nullptr;
    KSCBufferPool* m_pAudio = nullptr;
    KSCBufferPool* m_pMultiplexed = nullptr;
    bool m_bSeparateInputs = false;
    bool m_bEOS = false;

    teDecoderColorStandard m_ePlaybackStandard = keDecoderStandardNone;
    tkeSamplingFrequency m_ePlaybackFrequency{};
    uint32_t m_uFrameRate = 0;  // thousandths of a frame per second
    uint32_t m_uTicksPerFrame = 0;

    int m_nStartGate = gknPercentFull;
    bool m_bScanToFirstIFrame = false;
    bool m_bPauseAtFirstFrame = false;
    bool m_bLoop = false;
    bool m_bMoreInPlaylist = false;
    bool m_bFreezeFrameOnStop = false;

    bool m_bGenlock = false;
    uint8_t m_uGenlockDelay = 0;
    KSCGain m_gainLeft;
    KSCGain m_gainRight;
};
