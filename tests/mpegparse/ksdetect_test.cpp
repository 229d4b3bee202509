#include "common/ksdetect.h"

#include <gtest/gtest.h>

#include "common/ksmpg2sysset.h"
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

// Packets of any size from 64 to 512 bytes are found, the usual one first, wherever they begin
// within their first packet, among payloads that hold stray sync bytes. Where an arrival time comes
// before each, the packets begin at their own sync byte.
TEST(TypeDetector, MeasuresTheSizeOfTransportPacketsAndWhereTheyBegin) {
    constexpr uint8_t sync = KSCMPEGStreamMPEG2TransportSettings::gknSyncByte;
    const struct {
        uint32_t size;
        uint32_t lead;  // bytes before the first packet
    } cases[] = {{188, 0}, {188, 187}, {64, 0},   {64, 63},   {130, 5},
                 {192, 0}, {192, 191}, {204, 17}, {333, 332}, {512, 511}};
    for (const auto& [size, lead] : cases) {
        SCOPED_TRACE(testing::Message() << size << " bytes after " << lead);
        Bytes bytes(lead + 24 * size);
        uint32_t state = size * 7919 + lead;
        for (uint8_t& byte : bytes) {
            state = state * 1103515245 + 12345;
            // One byte in about twenty is a stray sync byte.
            byte = (state >> 16) % 20 == 0 ? sync : static_cast<uint8_t>(state >> 24);
        }
        // A stray sync byte starts the sample and no other follows it before the packets, so that
        // they begin `lead` bytes into it.
        for (size_t at = 0; at < lead; ++at)
            bytes[at] = at == 0 ? sync : static_cast<uint8_t>(at % sync);
        const uint32_t own = kclTransportPacketOffset(size);
        for (size_t at = lead; at < bytes.size(); at += size) {
            bytes[at] = sync;
            bytes[at + own] = sync;
        }
        Detector detector;
        detector.DetectMPEG2TransportPackets(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(detector.GetTransportPacketSize(), size);
        EXPECT_EQ(detector.GetTransportStart(), std::optional<uint64_t>{lead + own});
    }
}

}  // namespace
