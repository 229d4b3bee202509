#include "common/ksdetect.h"

#include <gtest/gtest.h>

#include "routing.h"

namespace {

using namespace routing;

struct Detector : KSCMPEGStreamTypeDetector {};

TEST(TypeDetector, PrefersTheOuterLayerAndBreaksWeakTiesTowardsTheLaterType) {
    const Bytes systemHeader = Packet(0xBB, {0x80, 0, 1, 0, 0x21, 0xFF, 0xE0, 0xE0, 1, 7});
    const Bytes packet = Packet(gknVideo, {0x0F});
    const struct {
        Bytes first;
        Bytes repeated;
        int count;
        Detector::tkeStreamType type;
    } cases[] = {
        {{}, systemHeader, 10, Detector::keStreamTypeMPEG1System},
        {{}, systemHeader, 9, Detector::keStreamTypeMPEG2Program},
        {{}, packet, 12, Detector::keStreamTypePES},
        {Pack2(0, 1), packet, 12, Detector::keStreamTypeMPEG2Program},
        {Pack2(0, 1), packet, 11, Detector::keStreamTypePES},
        {{}, packet, 1, Detector::keStreamTypeNone},
    };
    for (const auto& [first, repeated, count, type] : cases) {
        Detector detector;
        detector.DetectStartCodes(first.data(), static_cast<uint32_t>(first.size()));
        for (int i = 0; i < count; ++i)
            detector.DetectStartCodes(repeated.data(), static_cast<uint32_t>(repeated.size()));
        detector.EliminateStreamTypes();
        EXPECT_EQ(detector.GetStreamType(), type) << count;
    }
}

}  // namespace
