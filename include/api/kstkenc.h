// Recording with an encoder board. The classes to construct are in kstkencboards.h.
//
//     kstkenc         the life cycle and the outputs
//     kstkenctime     start and stop requests, the transport and timed events
//     kstkencoptions  video, audio and multiplexing options
#pragma once

#include <memory>
#include <optional>

#include "api/kstkfilter.h"
#include "api/kstkgop.h"
#include "api/kstkstreampro.h"
#include "api/kstktimecode.h"

class KSCMPEGEncoder;
class KSCMPEGMultiplexerConfig;
class KSCVideoInput;
class KSTKCDigitalInput;

// Give it outputs, whose settings say what to encode: either one multiplexed stream, or at most one
// video and one audio stream. A new output detaches those that it cannot stand beside; any other
// type fails with `keErrorStreamType`. Attaching or detaching an output closes the encoder first.
// A multiplexed output needs settings that list its streams, which one made by name or type lacks.
// An input stream is refused with `keErrorUnsupported`.
//
// Then ask for a stop frame or time, and `Run`. Or `Start`, `TransportStart`, later
// `TransportStop`, and `Process` all the while until there is no more. `Stop` before then loses the
// end of the recording, and the next one needs `Close` first. An idle step sleeps a millisecond.
//
// Options are copied. They need no board, and hold from one recording to the next; one that the
// board refuses leaves its error. Initializing and running fail with what a file gave, or:
//     keErrorNoBoard           no such board at the slot or port
//     keErrorUnsupported       settings that the board cannot make
//     keErrorFull              the output was not drained in time; the text says after how long
//     keErrorHardwareTimeout   a board that does not answer, or does not end its stream
class KSTKCMPEGEncoder : public KSTKCMPEGStreamProcessor, public KSTKCTimeCodeControlled {
public:
    // Owns `encoder`. With null, whatever can fail does so with `keErrorNoMemory`.
    explicit KSTKCMPEGEncoder(KSCMPEGEncoder* encoder);
    ~KSTKCMPEGEncoder() override;

    // Loads the board from the data directory.
    boolean_t Initialize() override;

    // Arms the start and the stop that were asked for, and uses them up even when it fails. A stop
    // alone starts at once, and a start alone is `keErrorInvalid`. With neither, nothing is
    // recorded before `TransportStart`, so `Run` and `Go` would never return.
    boolean_t Start() override;

    // `keProductUnknown`, with `keErrorNoBoard`, when the slot holds no board of the product line.
    virtual tkeType GetEncoderType();

    // The input stays the caller's, and must outlive the connection; null disconnects. The answer
    // is borrowed, or null.
    boolean_t ConnectVideoInput(KSTKCDigitalInput* input);
    KSCVideoInput* GetConnectedVideoInput() const;

    // ---- Draining the first output by hand, when no file does. Null is `keErrorBadArgument`. ----

    // Lends the next bytes until they are put back, or the encoder is closed. FALSE, without an
    // error, while there are none. The last may still wait here when there is no more to process.
    boolean_t GetOutputBuffer(KSTKCBuf* buffer) override;

    // Answers as the `Process` that follows; FALSE, without an error, when nothing is on loan.
    boolean_t PutOutputBuffer(KSTKCBuf* buffer) override;

    // ---- Requests for the next `Start` ----
    //
    // Times are those of the input's clock, and below 256 hours; a code without a rate is read at
    // the video's. The start is the first frame that is recorded, and the stop the first that is
    // not.

    // They cannot fail.
    boolean_t SetStartTime(const KSTKCTimeCode& time) { return m_start.Ask(CTime(time)); }
    boolean_t SetStopTime(const KSTKCTimeCode& time) { return m_stop.Ask(CTime(time)); }
    boolean_t SetStartFrame(unsigned long frame) { return m_start.Ask(CTime(frame)); }
    boolean_t SetStopFrame(unsigned long frame) { return m_stop.Ask(CTime(frame)); }

    // They do not take back what the board has been told.
    void ClearStartTime() { m_start.Retire(); }
    void ClearStopTime() { m_stop.Retire(); }

    // While the encoder is started, these six tell of the requests that `Start` used.
    boolean_t IsStartTimeValid() const { return Shown(m_start).has_value(); }
    boolean_t IsStopTimeValid() const { return Shown(m_stop).has_value(); }

    // Zero without a request.
    KSTKCTimeCodeEx GetStartTime() const { return GetTime(m_start); }
    KSTKCTimeCodeEx GetStopTime() const { return GetTime(m_stop); }

    // 0 without a request, and for a time code without a rate.
    unsigned long GetStartFrame() const { return GetFrame(m_start); }
    unsigned long GetStopFrame() const { return GetFrame(m_stop); }

    // ---- The input's clock, which starts from zero after each `Close` ----

    boolean_t SetCurrentTime(const KSTKCTimeCode& time) { return SetClock(CTime(time)); }
    boolean_t SetCurrentFrame(unsigned long frame) { return SetClock(CTime(frame)); }

    // Zero when the board does not tell.
    KSTKCTimeCodeEx GetCurrentTimeCode() const;
    unsigned long GetCurrentFrame() const;

    // ---- Commands, for now or for a time of that clock. A code's own rate is ignored. ----

    boolean_t TransportStart();
    boolean_t TransportStop();
    boolean_t TransportPause();
    boolean_t TransportContinue();
    boolean_t TransportStart(const KSTKCTimeCode& at);
    boolean_t TransportStop(const KSTKCTimeCode& at);
    boolean_t TransportPause(const KSTKCTimeCode& at);
    boolean_t TransportContinue(const KSTKCTimeCode& at);

    // `keErrorUnsupported` on a board that cannot. None fades, nor changes scenes at full
    // resolution; if asked before `Initialize`, that change fails the run when it is due.
    boolean_t MuteAudioChannelsAt(const KSTKCTimeCode& at, boolean_t left, boolean_t right);
    boolean_t ChangeSceneAt(const KSTKCTimeCode& at);
    boolean_t BeginFadeAt(const KSTKCTimeCode& at);
    boolean_t EndFadeAt(const KSTKCTimeCode& at);

    // ---- Video ----

    // In the settings of an elementary output. FALSE, without an error, when there is none; the
    // board's refusal does not show.
    boolean_t SetVideoBitRate(unsigned long bitsPerSecond);

    // The first counts at the picture rate of the output, so attach that before.
    boolean_t SetGOP(tkeGOPDefaults kind);
    boolean_t SetGOP(const KSTKCMPEGVideoEncoderGOP& gop);

    // What the board has accepted. Both answers are borrowed, and the next call overwrites them;
    // changing one does not change the encoder.
    KSTKCMPEGVideoEncoderGOP* GetGOP();
    const KSTKCMPEGVideoEncoderFilter& GetVideoPreprocessingFilter() const;

    boolean_t SetVideoPreprocessingFilter(const KSTKCMPEGVideoEncoderFilter& filter);

    // The time code of the first picture, at the rate of the output or else at 29.97 a second.
    boolean_t SetVideoOutputTime(const KSTKCTimeCode& time);

    // In pixels and lines. A connected input takes the directions in which it can move its picture.
    // The encoder boards themselves move it only vertically.
    boolean_t SetVideoEncodingWindowOffset(int x, int y);

    // The driver keeps these four choices, but the boards' microcode has no command for them. Only
    // the detection is on by default.
    boolean_t SetVideoClosedGOPs();
    boolean_t EnableVideoSceneChangeDetection(boolean_t enable = TRUE);
    boolean_t DisableVideoSceneChangeDetection() { return EnableVideoSceneChangeDetection(FALSE); }
    boolean_t IsVideoSceneChangeDetectionEnabled() const;
    boolean_t EnableVideoAlternateScan(boolean_t enable = TRUE);
    boolean_t EnableVideoAdaptiveFieldFrame(boolean_t enable = TRUE);
    boolean_t IsVideoAdaptiveFieldFrame() const;

    // In macroblocks; 0, the default, means one slice for each row.
    boolean_t SetVideoSliceHeaderInterval(unsigned int interval);

    // In bytes; 0xFFFFFFFF, the default, leaves it to the board.
    boolean_t SetVBVBufferInitialFullness(unsigned long fullness);
    unsigned long GetVBVBufferInitialFullness() const;

    // The most video processors to use from the next initialisation on, and those on the board.
    // These counts, and that of the pictures, are 0 when the board does not tell.
    boolean_t LimitVRPs(unsigned int limit);
    unsigned int GetVRPLimit();
    unsigned int GetVRPsAvailable();

    // `Stop` makes it 0.
    unsigned long GetVideoFramesEncoded();

    // Whether the board can make such a stream.
    boolean_t IsValid(const KSTKCMPEGStreamVideoSettings& settings);
    boolean_t IsValid(const KSTKCMPEGStreamAudioSettings& settings);

    // ---- Audio ----

    // As for video.
    boolean_t SetAudioBitRate(unsigned long bitsPerSecond);

    // In dB, to a thousandth, also during a recording.
    boolean_t SetAudioInputGain(float decibels) { return SetAudioInputGain(decibels, decibels); }
    boolean_t SetAudioInputGain(float left, float right);
    boolean_t SetAudioInputGainLeft(float decibels);
    boolean_t SetAudioInputGainRight(float decibels);

    // In whole dB, cut toward zero. A failure writes nothing; null is `keErrorBadArgument`.
    boolean_t GetAudioInputGain(float* left, float* right);

    boolean_t MuteAudioChannels(boolean_t left, boolean_t right);

    // ---- Multiplexing. Each takes effect at the next initialisation, and only memory fails. ----

    // As those of `KSTKCMPEGMultiplexer`. An initialized encoder tells the mode that it is using.
    boolean_t EnableSTDCompliantMuxing();
    boolean_t EnableFixedInterleaveMuxing();
    boolean_t IsSTDCompliantMuxingEnabled() const;
    boolean_t IsFixedInterleaveMuxingEnabled() const;

    // Delays the audio, or the video when negative. In frames of the output's video, or at 29.97 a
    // second without any.
    boolean_t MuxSetAVDelay(float frames);

    // Leaves the multiplexing to a board that can do it. Off by default.
    boolean_t EnableDeviceMultiplexing() { return SetDeviceMultiplexing(TRUE); }
    boolean_t DisableDeviceMultiplexing() { return SetDeviceMultiplexing(FALSE); }

    // The most bytes of video that may wait for the multiplexer; never more than the default of
    // 4 MiB. With less than 128 KiB, initializing fails with `keErrorRange`.
    boolean_t SetTotalBuffering(unsigned long bytes);

protected:
    const KSCVersionInfo* get_version_info() override;
    boolean_t EnforceAttachInDetachmentCriteria(teStreamType type) override;
    boolean_t EnforceAttachOutDetachmentCriteria(teStreamType type) override;
    void EvDetach(KSCMPEGStream* stream, boolean_t input) override;

    // The constructor's; FALSE, with an error, when that is null.
    KSCMPEGEncoder* GetEncoder() const { return m_pEncoder; }
    boolean_t CheckEncoder() const;

    // The first in any of the outputs, borrowed, or null.
    const KSCMPEGStreamVideoSettings* GetKSCVideoSettings() const;

    // Of the input.
    unsigned int GetFrameRate() const;

    // The options are held in a copy of the encoder's configuration, which the first makes and the
    // last hands back. The second answers the one in use, borrowed; null without an encoder.
    boolean_t CheckMuxConfig();
    const KSCMPEGMultiplexerConfig* GetMuxConfig() const;
    boolean_t MuxConfigure();

private:
    // A time as the application gave it, since the input's frame rate may still change.
    class CTime {
    public:
        explicit CTime(unsigned long frame) : m_frame(frame) {}
        explicit CTime(const KSTKCTimeCode& code) : m_code(code), m_uRate(code.GetFrameRate()) {}

        // At this rate, unless it came with its own.
        KSCTimecode Resolve(unsigned int rate) const;

        // 0 when that depends on the rate.
        unsigned long GetFrame() const;

    private:
        std::optional<unsigned long> m_frame;
        KSTKCTimeCode m_code;
        unsigned int m_uRate = 0;
    };

    struct trRequest {
        boolean_t Ask(const CTime& time);
        void Retire();

        std::optional<CTime> pending;
        std::optional<CTime> applied;
    };

    const std::optional<CTime>& Shown(const trRequest& request) const;
    KSTKCTimeCodeEx GetTime(const trRequest& request) const;
    unsigned long GetFrame(const trRequest& request) const;
    KSCTimecode Resolve(const CTime& time) const;
    boolean_t SetClock(const CTime& time);
    boolean_t ArmRequests();

    boolean_t ReleaseOutputs();
    boolean_t LocalSetBitRate(teStreamType type, unsigned long bitsPerSecond);
    boolean_t SetDeviceMultiplexing(boolean_t enable);

    KSCMPEGEncoder* m_pEncoder;  // the bases own it
    trRequest m_start;
    trRequest m_stop;

    std::optional<KSTKCMPEGVideoEncoderGOP> m_gop;
    mutable KSTKCMPEGVideoEncoderFilter m_filter;
    std::unique_ptr<KSCMPEGMultiplexerConfig> m_pMuxConfig;
    std::optional<float> m_avDelayFrames;
};
