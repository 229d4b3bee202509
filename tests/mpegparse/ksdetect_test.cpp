#include "common/ksdetect.h"

#include <gtest/gtest.h>

#include "mpegparse/describe.h"
#include "mpegparse/routing.h"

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

TEST(TypeDetector, WeighsEachKindOfEvidence) {
    // A sequence header also counts against audio.
    const auto mixed = [](int frames) {
        return Join({Repeated(Frame(), frames), Repeated(SequenceHeader(), 10)});
    };
    const struct {
        const char* what;
        Bytes bytes;
        Detector::tkeStreamType type;
    } cases[] = {
        {"a map", Packet(0xBC, {0x80, 0xFF}), Detector::keStreamTypeMPEG2Program},
        {"no map", Packet(0xBC, {0x80, 0xFE}), Detector::keStreamTypeNone},
        {"a directory", Packet(0xFF, Bytes(14, 1)), Detector::keStreamTypeMPEG2Program},
        {"a cut directory", Packet(0xFF, Bytes(13, 1)), Detector::keStreamTypeNone},
        {"as much audio as video", mixed(20), Detector::keStreamTypeAudio},
        {"less audio than video", mixed(19), Detector::keStreamTypeVideo},
        {"a frame at the start", Frame(), Detector::keStreamTypeAudio},
        {"a lone frame elsewhere", Join({{7}, Frame()}), Detector::keStreamTypeNone},
        {"five packets", Repeated(TransportPacket(1, false, {}), 5), Detector::keStreamTypeNone},
        {"six packets", Repeated(TransportPacket(1, false, {}), 6),
         Detector::keStreamTypeMPEG2Transport},
    };
    for (const auto& [what, bytes, type] : cases)
        EXPECT_EQ(DetectType(bytes), type) << what;
}

}  // namespace
