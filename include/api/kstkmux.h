// Multiplexing video and audio into a system, program or transport stream.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/kstkstreampro.h"

class KSCMPEGMultiplexerConfig;

// Give it video and audio inputs and one multiplexed output. The output's settings say what to
// write; what they leave open, such as the mux rate, is derived from the inputs.
//
// Attaching, opening and creating fail as in the base, and with `keErrorUnsupported` for a
// multiplexed input and `keErrorStreamType` for any other wrong type. A run fails with:
//     keErrorWrongState   no input, not exactly one output, or no `Close` since the last run
//     keErrorSyntax       an input that is not of its stream's type
//     keErrorRange        settings that cannot be met, above all a mux rate that is too low
//     keErrorBadSize         a picture that is larger than the decoder's buffer, which a fixed
//                         interleave does not model
//     keErrorFull         an input that waits for one writer, which waits in turn for room in the
//                         full buffers of another input beyond what the multiplexer reads ahead
class KSTKCMPEGMultiplexer : public KSTKCMPEGStreamProcessor {
public:
    // The type that `Create` makes; it is checked only then.
    explicit KSTKCMPEGMultiplexer(teStreamType outputType);
    ~KSTKCMPEGMultiplexer() override;

    boolean_t Initialize() override;

    // That of the last output, or the constructor's.
    virtual teStreamType GetType() { return m_eOutputType; }

    // ---- Streams ----

    using KSTKCMPEGStreamProcessor::AttachIn;
    using KSTKCMPEGStreamProcessor::AttachOut;

    // These two report every failure but a null stream as `keErrorInvalid`.
    boolean_t AttachIn(KSTKCMPEGStream* stream) override;
    boolean_t AttachOut(KSTKCMPEGStream* stream) override;

    boolean_t AttachIn(teStreamType type, unsigned int bufferCount,
                       unsigned int bufferSize) override;
    boolean_t AttachOut(teStreamType type, unsigned int bufferCount,
                        unsigned int bufferSize) override;
    boolean_t AttachIn(const KSTKCMPEGStreamSettings* settings, unsigned int bufferCount,
                       unsigned int bufferSize) override;
    boolean_t AttachOut(const KSTKCMPEGStreamSettings* settings, unsigned int bufferCount,
                        unsigned int bufferSize) override;

    boolean_t Open(const char* name, unsigned int bufferCount, unsigned int bufferSize) override;
    boolean_t OpenByType(const char* name, teStreamType type, unsigned int bufferCount,
                         unsigned int bufferSize) override;
    boolean_t OpenBySettings(const char* name, const KSTKCMPEGStreamSettings* settings,
                             unsigned int bufferCount, unsigned int bufferSize) override;
    boolean_t OpenFileWithStream(const char* name, KSTKCMPEGStream* stream) override;

    // Of `GetType`, whatever the name's extension. Each of the four refuses, with
    // `keErrorInvalid`, a file that an input was opened from, under any of its names: creating it
    // would empty it.
    boolean_t Create(const char* name, unsigned int bufferCount, unsigned int bufferSize) override;

    boolean_t CreateByType(const char* name, teStreamType type, unsigned int bufferCount,
                           unsigned int bufferSize) override;
    boolean_t CreateBySettings(const char* name, const KSTKCMPEGStreamSettings* settings,
                               unsigned int bufferCount, unsigned int bufferSize) override;
    boolean_t CreateFileWithStream(const char* name, KSTKCMPEGStream* stream) override;

    // Every input of that kind. They close the multiplexer first, and fail only when that does.
    virtual boolean_t DetachAudio() { return DetachInputs(keStreamAudio); }
    virtual boolean_t DetachVideo() { return DetachInputs(keStreamVideo); }

    boolean_t HasElementaryVideoStream() const { return FindInput(keStreamVideo) != nullptr; }
    boolean_t HasElementaryAudioStream() const { return FindInput(keStreamAudio) != nullptr; }

    // ---- Options; each takes effect at the next initialisation ----

    // The default holds to the decoder's buffer model, or fails. A fixed interleave sends each
    // stream at its own bit rate, whatever the buffers do.
    void EnableSTDCompliantMuxing();
    void EnableFixedInterleaveMuxing();
    boolean_t IsSTDCompliantMuxingEnabled() const;
    boolean_t IsFixedInterleaveMuxingEnabled() const;

    // Video is cut into packets only at a picture or at a multiple of this many bytes; 1 by
    // default.
    void SetVideoStartCodeAlign(unsigned int bytes);
    unsigned int GetVideoStartCodeAlign() const;

    // What the latest run changed of its inputs on its own, such as the buffer of video whose
    // pictures do not fit the one that it declares: a line each, null past the last.
    const char* GetNotice(unsigned int index) const;

    // Delays the audio, or the video when negative. In frames of the first video input, or at 29.97
    // a second when no input has a rate.
    void SetAVDelay(float frames) { m_avDelayFrames = frames; }

protected:
    const KSCVersionInfo* get_version_info() override { return nullptr; }

    // The caller owns it; null, with `keErrorNoMemory`, when it cannot be had.
    static KSCMPEGMultiplexerConfig* GetNewDefaultMuxCfg();

    // Hands the options to the engine, unless that is initialized.
    void Configure();

    boolean_t OpenFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                    KSTKCMPEGStream* handle) override;
    boolean_t CreateFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                      KSTKCMPEGStream* handle) override;

private:
    KSCMPEGMultiplexerConfig& Config() const;
    KSCMPEGStream* FindInput(teStreamType type) const;
    boolean_t DetachInputs(teStreamType type);
    boolean_t NoteOutput(teStreamType type);

    teStreamType m_eOutputType;
    std::unique_ptr<KSCMPEGMultiplexerConfig> m_pMuxConfig;
    std::optional<float> m_avDelayFrames;

    // The files that inputs were opened from, kept after a detachment: the file may still be open.
    std::vector<std::string> m_inputFiles;
};
