// Playing MPEG streams on a decoder board.
#pragma once

#include "api/kstkstreampro.h"
#include "api/kstktimecode.h"

class KSCMPEG2Decoder;
class KSCMPEGDecoder;

enum teColorStandard : int32_t {
    keColorStandardNone = 0,
    keColorStandardPAL = 1,
    keColorStandardNTSC = 2,
    keColorStandardUnknown = 4,
};

// What the board says that it is doing.
enum tkeDecoderHardwareState : int32_t {
    keDecoderStateHalted = 1,
    keDecoderStateInitialized = 2,
    keDecoderStatePrefilling = 3,
    keDecoderStateReady = 4,  // prefilled, and waiting for the transport to start
    keDecoderStatePlaying = 5,
    keDecoderStatePaused = 6,
    keDecoderStateDraining = 7,
    keDecoderStatePlayingOut = 8,
    keDecoderStateFinished = 9,
    keDecoderStateClosed = 10,
    keDecoderStateUnknown = 255,
};

// Terminated texts, cut to fit.
struct KSTKCVersionText {
    char name[80];
    char version[64];
    char copyright[64];
};

// It plays one input, which a file or the application fills:
//
//     KSTKCMPEG2Decoder decoder;
//     decoder.Open("film.m2p", 16, 32768);
//     decoder.Start();
//     decoder.TransportStart();
//     while (decoder.IsMore() && decoder.Process()) {}
//     decoder.TransportStop();
//     decoder.Close();
//
// `Initialize` takes the data directory from the environment, as "$ZIVUDUDIVUVI/sys", in place of
// the application's. It fails with `keErrorNoBoard`, with `keErrorLocate` without the board's
// files, and with `keErrorHardwareTimeout` when the board does not answer. `Start` fails with
// `keErrorWrongState` without an input, and with `keErrorSyntax` for a multiplex without audio
// unless a sampling frequency is preset.
//
// A new input replaces the last and stops the decoder, so `Start` again. Unless a call says
// otherwise, it fails only when the board's driver cannot be reached, with the driver's error.
class KSTKCMPEGDecoder : public KSTKCMPEGStreamProcessor, public KSTKCTimeCodeControlled {
public:
    // Owns `decoder`.
    explicit KSTKCMPEGDecoder(KSCMPEGDecoder* decoder);

    // 255:255:255:255, which stands for no time.
    static KSTKCTimeCodeEx FalseTimeCode();

    // Until the board has played the input's last byte.
    boolean_t IsMore() override;

    // After it, `Start` plays a file from its beginning.
    boolean_t Stop() override;

    // ---- The board ----

    // Drops the data on its way to the board, and unblanks and unmutes. It is for a stopped
    // decoder.
    virtual boolean_t Reset() = 0;

    // `keProductUnknown` when it is no EISA board, and with `keErrorNoBoard` for an empty slot.
    tkeType GetDecoderType();

    // The driver's. FALSE when it has none.
    boolean_t GetVersionText(KSTKCVersionText& text);

    // ---- How playing begins; these hold from the next `Start` ----

    // Either pauses, at the first intra picture or at the first picture of any kind.
    virtual boolean_t ScanToFirstIFrame(boolean_t scan);
    virtual boolean_t PauseAtFirstFrame(boolean_t pause);

    // In place of the input's own. 0 leaves the choice to the input, so 44.1 kHz cannot be preset.
    boolean_t SetPlaybackColorStandard(teColorStandard standard);
    boolean_t SetPlaybackAudioSamplingFrequency(tkeSamplingFrequency frequency);

    // A prefilled board starts without `TransportStart` when the input is this full, or has ended.
    // In percent, clamped to 0 to 100; 100 at first.
    boolean_t SetBufferFullnessBeforePlaying(int percent);
    int GetBufferFullnessBeforePlaying() const;

    // ---- How it ends ----

    // Plays the file again at each end. Ignored once the board is playing out, but never FALSE.
    virtual boolean_t SetLoop(boolean_t loop);
    boolean_t GetLoop() const;

    // While it is FALSE, the end of an input starts the one that is attached by then. An input that
    // the board has finished with can then be replaced without a stop.
    virtual boolean_t SetEndOfPlaylist(boolean_t end);
    boolean_t GetEndOfPlaylist() const;

    // Whether the last picture stays.
    boolean_t SetFreezeFrameOnStop(boolean_t freeze);
    boolean_t GetFreezeFrameOnStop() const;

    // ---- Transport ----

    // Starts the input's file too. `keErrorWrongState` unless the decoder is started and not yet
    // playing; elementary audio plays from `Start`.
    boolean_t TransportStart();

    // Empties the input, rewinds its file, and ends looping. To play again, `Stop` and `Start`.
    boolean_t TransportStop();

    boolean_t TransportPause();

    // At normal speed.
    boolean_t TransportContinue();

    boolean_t TransportFastForward();
    boolean_t TransportSlowMotion();

    // Each plays on and then pauses: by one picture, to the next intra picture, or by so many.
    // Before playing has begun, the frames count from its beginning.
    boolean_t TransportStep();
    boolean_t TransportScan();
    boolean_t PlayForwardFrames(unsigned int frames);

    // No decoder board can wait for a time code: they fail with `keErrorUnsupported`.
    boolean_t TransportStart(const KSTKCTimeCode& when);
    boolean_t TransportStop(const KSTKCTimeCode& when);
    boolean_t TransportPause(const KSTKCTimeCode& when);
    boolean_t TransportContinue(const KSTKCTimeCode& when);

    // ---- Moving in the file ----

    // Goes on from that byte, and a paused decoder pauses at the first picture there. While the
    // board has no stream it does nothing and answers TRUE. It fails with `keErrorUnsupported`
    // without an input, and without an error when no file feeds the input. Any other failure is the
    // file's or the board's, and stops the decoder.
    boolean_t Seek(unsigned long long position);
    boolean_t Rewind() { return Seek(0); }

    // `Seek` to where the stream's bit rate puts that frame; `keErrorUnsupported` when the rate is
    // variable. Without a file that has video it does nothing and answers TRUE.
    boolean_t TransportCue(const KSTKCTimeCode& where);
    boolean_t TransportCue(const char* where) { return TransportCue(KSTKCTimeCode(where)); }

    // A rate of 0 counts as 29970.
    KSTKCTimeCodeEx ConvertFromUserTimeUnits(const KSTKCTimeCode& code,
                                             unsigned int rate) const override;

    // ---- Filling an input that has no file. A null descriptor is `keErrorBadArgument`. ----

    // Lends the next free buffer, until it is put back or `TransportStop` empties the input. FALSE,
    // without an error, while there is none: `Process` and retry.
    boolean_t GetInputBuffer(KSTKCBuf* buffer) override;

    // Takes it back with `filled` bytes from its beginning, whatever `offset` says, and answers the
    // result of one `Process`; so before `Start` it keeps the data but answers FALSE. When `filled`
    // is beyond the capacity it fails with `keErrorRange`, and the caller still has the buffer.
    boolean_t PutInputBuffer(KSTKCBuf* buffer) override;

    // The same: nothing follows the buffers that have been put, also in a later playing, until
    // `TransportStop` empties the input. FALSE without an input.
    boolean_t SetEndOfStream();
    boolean_t EndOfStream() override { return SetEndOfStream(); }

    // ---- The input. Without one, or without such a stream in it, these answer 0. ----

    // `keColorStandardUnknown` for video that `Initialize` or `Start` has not seen yet.
    teColorStandard GetVideoColorStandard();

    // Thousandths of a frame a second, and samples a second.
    unsigned int GetVideoFrameRate() const;
    unsigned long GetAudioSamplingRate() const;

    // Bytes, modulo 2^32; 0 with `keErrorUnsupported` when no file feeds the input.
    unsigned long GetFileSize() const;

    // ---- Status, as the board last gave it ----

    // `keDecoderStateUnknown` when it cannot be read, as before `Initialize`.
    virtual tkeDecoderHardwareState GetDecoderState();

    // Pictures decoded since the start, and the board's word for their size; 0 when unreadable.
    unsigned long GetFrameCount();
    unsigned long GetVideoSize();

    // Ticks of 90 kHz, or 0xFFFFFFFF when they cannot be read.
    unsigned long GetSCR();

    // The same as the application counts frames, or `FalseTimeCode()`.
    KSTKCTimeCodeEx GetTime();

    // Three words of the board's own, and the frame count. A failure leaves the arguments alone.
    boolean_t GetVideoDecoderStatus(unsigned long& first, unsigned long& second,
                                    unsigned long& third, unsigned long& frames);

    // ---- Output. `Initialize` unblanks and unmutes it. ----

    boolean_t SetVideoBlank(boolean_t blank);
    boolean_t GetVideoBlank();

    // Set these before `Initialize`. The delay is 8 bits in the board's own units, and is ignored
    // without genlock; it reads 255 when it cannot be read.
    boolean_t SetVideoGenlock(boolean_t genlock);
    boolean_t GetVideoGenlock();
    boolean_t SetVideoGenlockDelay(unsigned long delay);
    unsigned long GetVideoGenlockDelay();

    boolean_t SetAudioMute(boolean_t mute);
    boolean_t GetAudioMute();

    // Decibels from 0 to below 128; any other value is refused without an error.
    boolean_t SetAudioAttenuation(float decibels);
    boolean_t SetAudioAttenuation(float left, float right);

    // What the board has been given, rounded down to its steps of 2 dB. Either may be null.
    boolean_t GetAudioAttenuation(float* left, float* right);

protected:
    const KSCVersionInfo* get_version_info() override;
    boolean_t EnforceAttachInDetachmentCriteria(teStreamType type) override;
    boolean_t AddFile(KSCProcessor* file) override;

    KSCMPEGDecoder& Decoder() const;

private:
    KSCTimecode ToStreamTime(const KSTKCTimeCode& code) const;
    boolean_t RestartAt(KSCFileProcessor& file, unsigned long long position);

    KSCMPEGDecoder* m_pDecoder;  // null only when there was no memory for it
};

// The decoder for the EISA MPEG-2 decoder board.
class KSTKCMPEG2Decoder : public KSTKCMPEGDecoder {
public:
    // Takes the last such board in slots 1 to 4. That there is none shows at `Initialize`.
    KSTKCMPEG2Decoder();

    // Chooses the board for the next `Initialize`, which is also when an empty slot shows.
    boolean_t EISASlot(unsigned int slot);

    // The board's first I/O port: its slot times 0x1000.
    unsigned short GetBoardAddress() const;

    // `keErrorNoBoard` before the first `Initialize`.
    boolean_t Reset() override;

    // Whether a reset, and so `Initialize`, loads the microcode even when that is running.
    boolean_t SetHardwareReset(boolean_t reset);
    boolean_t GetHardwareReset() const { return m_bHardwareReset; }

    // Shows them if the decoder is initialized and not started, once between two resets.
    boolean_t DisplayVideoColorBars();

    // The opposite of freezing the frame on a stop; on at first.
    boolean_t SetBlankVideoAtEOS(boolean_t blank);
    boolean_t GetBlankVideoAtEOS();

    // On is a fullness before playing of 0; off makes that 100, and leaves any other. Always TRUE.
    boolean_t SetLowLatencyMode(boolean_t on);
    boolean_t GetLowLatencyMode() const;

private:
    explicit KSTKCMPEG2Decoder(KSCMPEG2Decoder* board);

    KSCMPEG2Decoder* m_pBoard;  // the same object as the base's decoder
    bool m_bHardwareReset = false;
};
