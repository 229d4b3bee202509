/*
 * Cuts a stream into frames by walking from header to header, and stops at the first frame that is
 * invalid, incomplete or out of sequence. The good frames are returned even when leftover bytes
 * fail the test.
 */
#include "support/audioframes.h"

#include <gtest/gtest.h>

#include "common/ksbyteorder.h"

std::vector<AudioFrame> AudioFrames(const Bytes& stream) {
    std::vector<AudioFrame> frames;
    std::span<const uint8_t> rest(stream);
    while (rest.size() >= gknAudioHeaderSize) {
        const trAudioHeader header = kclAudioHeaderDecode(kclLoadBE32(rest.data()));
        if (!header.IsValid() || header.frameSize > rest.size())
            break;
        const auto mark = KSCSimDSP::ReadMark(rest.first(header.frameSize));
        if (!mark || mark->frame != frames.size())
            break;
        frames.push_back({header, *mark});
        rest = rest.subspan(header.frameSize);
    }
    EXPECT_EQ(rest.size(), 0u) << "bytes remain after " << frames.size() << " good audio frames";
    return frames;
}
