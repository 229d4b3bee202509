// The multiplexing engine: elementary video and audio in, one system, program or transport stream
// out.
//
//     ksmuxsource   cuts each input into timed access units (ksmuxvideo, ksmuxaudio, ksmuxunpack)
//     ksmuxbuffer   follows the decoder's buffers for it
//     ksmuxtrack    joins the two: what its next packet holds, and when it may go
//     ksmuxsched    chooses between the tracks
//     ksmuxwriter   writes the system layer (ksmuxpack with ksmuxm1s and ksmuxm2p; ksmuxm2t)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/ksmpgpro.h"
#include "mpegmux/ksmuxconfig.h"

// Attach video and audio streams as inputs and one multiplexed stream as the output; the inputs
// need no writer. Each step moves all that the pools allow, and never waits. The output depends
// only on the data, not on the sizes of the buffers or on when they arrive.
//
// Rates, times and buffer sizes are read from the inputs' bytes. Of the inputs' settings only the
// PES flag, the stream id and the PID count, and an entry in the output's list of streams replaces
// the last two: the nth video entry those of the nth video input, and likewise for audio. An id or
// a PID that is taken gives way to the next free one.
//
// A run that fails keeps failing with the same error until the engine is closed:
//     keErrorSyntax   an input is not of its stream's type
//     keErrorRange    the output's settings cannot be met, above all a mux rate that is too low
//     keErrorBadSize     a picture is larger than the decoder's buffer; the text says which
//     keErrorUnsupported a picture is larger than any buffer that its video may declare
// In fixed-interleave mode nothing is too large, but a unit that would reach the decoder after its
// decoding time fails the run as a mux rate that is too low.
//
// Video whose pictures do not fit the buffer that it declares is given a larger one; each run
// leaves a notice of that.
class KSCMPEGMultiplexer : public KSCMPEGStreamProcessor {
public:
    explicit KSCMPEGMultiplexer(const KSCMPEGMultiplexerConfig& config = {});
    ~KSCMPEGMultiplexer() override;

    // Like the streams' settings, it takes effect at the next initialisation.
    void Configure(const KSCMPEGMultiplexerConfig& config) { m_config = config; }
    const KSCMPEGMultiplexerConfig& GetConfig() const { return m_config; }

    // What the latest run changed of its inputs on its own, a line each; they stay until the next
    // initialisation.
    const std::vector<std::string>& GetNotices() const { return m_notices; }

protected:
    // Fails with `keErrorWrongState` unless there is an input and exactly one output, and with
    // `keErrorStreamType` when one of them is of the wrong kind.
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    boolean_t EvProcess() override;

private:
    class CRun;

    [[nodiscard]] boolean_t CheckStreams() const;

    KSCMPEGMultiplexerConfig m_config;
    std::unique_ptr<CRun> m_pRun;  // from initialisation to close
    std::vector<std::string> m_notices;
};
