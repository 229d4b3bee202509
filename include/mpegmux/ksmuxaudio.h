// The frames of an ISO 11172-3 audio input.
#pragma once

#include <optional>

#include "common/ksmpgaudiohdr.h"
#include "mpegmux/ksmuxsource.h"

// ID3 tags before the first frame and after the last describe the file and are not audio, so they
// are left out. Any other break in the chain of frames is an error.
class KSCMuxAudioSource : public KSCMuxSource {
public:
    using KSCMuxSource::KSCMuxSource;

protected:
    boolean_t Parse() override;

private:
    [[nodiscard]] bool SkipLeadingTags();
    void BeginFrame(const trAudioHeader& header);
    [[nodiscard]] boolean_t ParseTail();

    uint64_t m_uNext = 0;  // where the next header is due
    KSCMuxClock m_samples;

    // The latest frame. It is held back so that a few stray bytes at the end can join it.
    std::optional<trMuxUnit> m_frame;
};
