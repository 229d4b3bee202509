// Valid MPEG video in which every picture is flat grey.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "common/ksbits.h"
#include "common/kspicture.h"
#include "sim/kssimdozmap.h"

struct KSCSimVideoFormat {
    bool mpeg2 = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;  // in thousandths
    uint32_t aspectCode = 0;
    uint32_t bitRate = 0;             // bit/s
    uint32_t quantizerScaleCode = 0;  // 0 for a constant rate, which is met by stuffing
    uint32_t vbvBits = 0;
    uint32_t vbvInitialBits = 0;
    simdoz::trGroupOfPictures gop;
    KSCTimecode timecode;  // of the first picture

    bool IsValid() const;
};

// Like a real coder it holds frames back until the next I or P picture has arrived, and codes that
// first. Every group is closed, and begins with the B pictures that precede its I picture.
class KSCSimFlatVideo {
public:
    struct trPicture {
        KSCMPEGVideoPicture::tkeType type;
        uint32_t quantizerScaleSum;
    };

    struct trOutput {
        std::span<const uint8_t> bytes;  // until the next step
        std::optional<trPicture> picture;
    };

    // `Start` forgets any earlier stream. After `Stop`, further steps code the frames that are
    // waiting, and then end the stream.
    void Start() { m_rRun = {.active = true}; }
    void Stop() { m_rRun.stopping = true; }
    void Pause(bool paused) { m_rRun.paused = paused; }
    void ChangeScene(bool withSequenceHeader) { m_rRun.sceneChange = withSequenceHeader; }

    bool IsActive() const { return m_rRun.active; }
    bool IsTakingFrames() const { return IsActive() && !m_rRun.paused && !m_rRun.stopping; }

    // One frame's time, in a valid format. A new GOP counts from the next group on.
    trOutput Step(const KSCSimVideoFormat& format);

private:
    struct trRun {
        bool active = false;
        bool paused = false;
        bool stopping = false;
        std::optional<bool> sceneChange{};

        uint32_t waiting = 0;  // frames that have no place in the coding order yet
        uint32_t bPicturesDue = 0;
        uint32_t pictures = 0;
        uint32_t picturesInGroup = 0;
        uint32_t groupsSinceHeader = 0;
        simdoz::trGroupOfPictures gop{};

        // What the rate has allowed and the stream has not used, in bits times the numerator of the
        // picture rate.
        int64_t credit = 0;

        // In the decoder's buffer just before the next picture is taken out, in the same unit;
        // none before the first.
        std::optional<int64_t> vbvLevel{};
    };

    bool IsGroupDue() const;
    void BeginGroup(KSCBitWriter& bits, const KSCSimVideoFormat& format);
    trOutput Code(KSCBitWriter& bits, const KSCSimVideoFormat& format,
                  KSCMPEGVideoPicture::tkeType type, uint32_t temporalReference);
    trOutput End(KSCBitWriter& bits, const KSCSimVideoFormat& format);

    trRun m_rRun;
    std::vector<uint8_t> m_bytes;
};
