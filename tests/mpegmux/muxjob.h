// Runs the multiplexing engine over bytes in memory, and makes up inputs for it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mpegmux/checker.h"
#include "mpegmux/ksmux.h"

inline constexpr KSCMPEGStream::teType gkaSystemTypes[] = {KSCMPEGStream::keTypeMPEG1System,
                                                           KSCMPEGStream::keTypeMPEG2Program,
                                                           KSCMPEGStream::keTypeMPEG2Transport};

class MuxJob {
public:
    explicit MuxJob(KSCMPEGStream::teType type, uint32_t bufferSize = 32768);

    KSCMPEGStreamSystemSettings& Settings() { return m_pOutput->GetSystemSettings(); }

    KSCMPEGStreamElementarySettings& AddVideo(Bytes bytes);
    KSCMPEGStreamElementarySettings& AddAudio(Bytes bytes);

    // A sample stream; ".mpv" is video.
    void AddFixture(const std::string& name);

    const Bytes& Input(size_t index) const { return m_inputs[index].bytes; }

    // Nothing when the engine fails.
    std::optional<Bytes> Run();

    // Fails the test unless the output is sound, keeps to the buffer models and holds the inputs.
    CheckedFile RunAndCheck();

    KSCMPEGMultiplexerConfig config;
    Bytes output;  // of the latest `RunAndCheck`

private:
    struct trInput {
        std::unique_ptr<KSCMPEGStreamElementary> stream;
        Bytes bytes;
    };

    KSCMPEGStreamElementarySettings& Add(KSCMPEGStream::teType type, Bytes bytes);

    const uint32_t m_uBufferSize;
    std::vector<trInput> m_inputs;
    std::unique_ptr<KSCMPEGStreamSystem> m_pOutput;
    KSCMPEGMultiplexer m_engine;
};

// The first video or audio stream of a file.
const CheckedStream& VideoOf(const CheckedFile& file);
const CheckedStream& AudioOf(const CheckedFile& file);

// MPEG-2 video with sound headers and filler in place of slices. `pictures` has a word for each
// picture in coding order: I, P or B, then any of
//     f  a field picture      r  repeat_first_field      t  top_field_first
//     +  `largeSize` bytes in place of `size`
struct MadeUpVideo {
    std::string pictures;
    uint32_t repeat = 1;
    uint32_t size = 1000;
    uint32_t largeSize = 0;
    uint32_t rateCode = 3;
    uint32_t bitRate = 2'000'000;  // 0 is variable
    uint32_t vbvSize = 112 * 2048;
    bool progressive = false;
    bool lowDelay = false;

    Bytes Make() const;
};

// Frames of silence with this header and size.
Bytes MadeUpAudio(uint32_t header, size_t frameSize, size_t frames);
