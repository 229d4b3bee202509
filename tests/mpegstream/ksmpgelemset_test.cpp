/*
 * Tests what the settings of elementary streams share: the factories that pick a class, the
 * folding of stream IDs, the stream names and the STD buffer sizes. Video, audio and private
 * stream 2 stand in turn for the common base, because each allows a different range of IDs. The
 * last test covers what private stream 2 prints and which packages it takes.
 */
#include "common/ksmpgelemset.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/ksmpg1sysset.h"
#include "common/ksmpgpriv2set.h"
#include "support/settings.h"

namespace {

using Elementary = KSCMPEGStreamElementarySettings;

// 0 for null.
uint32_t TakeStreamID(Elementary* owned) {
    // The factories hand over ownership, so the object is freed here once its ID has been read.
    const std::unique_ptr<Elementary> settings(owned);
    return settings ? settings->GetStreamID() : 0;
}

TEST(ElementarySettings, FactoriesKnowStreamIDsAndStreamTypes) {
    for (const uint32_t id : {0xBF, 0xC0, 0xDF, 0xE0, 0xEF})
        EXPECT_EQ(TakeStreamID(Elementary::NewByStreamID(id)), id);
    for (const uint32_t id : {0xBD, 0xBE, 0xF0})
        EXPECT_EQ(Elementary::NewByStreamID(id), nullptr);

    const std::pair<int, uint32_t> types[] = {{-1, 0}, {1, 0xE0}, {2, 0xE0}, {3, 0xC0},  {4, 0xC0},
                                              {5, 0},  {6, 0xBF}, {127, 0},  {128, 0xBF}};
    for (const auto& [number, id] : types) {
        const auto type = static_cast<Elementary::tkeElementaryStreamType>(number);
        EXPECT_EQ(TakeStreamID(Elementary::NewByStreamType(type)), id) << number;
    }

    // System settings share a base with the elementary ones but are not elementary, so the cast
    // must give null.
    const KSCMPEGStreamMPEG1SystemSettings system;
    EXPECT_EQ(Elementary::TypeSafeDownCast(&system), nullptr);
}

TEST(ElementarySettings, StreamIDsFoldIntoTheRangeOfTheClass) {
    // Video keeps the low four bits of the ID and sets the rest to E0, which turns F3 into E3 and
    // 12 into E2.
    EXPECT_EQ(VideoSettings(0, 0xF3).GetStreamID(), 0xE3u);
    EXPECT_EQ(VideoSettings(0, 0x12).GetStreamID(), 0xE2u);

    KSCMPEGStreamAudioSettings audio;
    // The base's Copy takes over the ID but not the range: E5 keeps its low five bits and becomes
    // C5 in an audio object.
    audio.Elementary::Copy(VideoSettings(400, 0xE5));
    EXPECT_EQ(audio.GetStreamID(), 0xC5u);
    EXPECT_EQ(audio.GetStreamIDMin(), 0xC0u);

    KSCMPEGStreamPrivate2Settings data;
    // The range here is the single ID BF, so the stored C0 gives way to it. The last word, 7, is
    // read as a flag and becomes exactly TRUE.
    ASSERT_TRUE(LoadWords(data, {0, 1, 0, 0, 250, 32, 32, 0xC0, 483, 7}));
    EXPECT_EQ(data.GetStreamID(), 0xBFu);
    EXPECT_EQ(data.IsPES(), TRUE);
}

TEST(ElementarySettings, StreamsHaveTheirStandardNames) {
    // Stream numbers in names count from 1: DF - C0 + 1 is 32. The revision selects ISO 11172 or
    // ISO 13818 for audio, but private stream 1 keeps its 11172 name in revision 2.
    const struct {
        uint32_t id;
        uint32_t revision;
        const char* name;
    } cases[] = {
        {0xBB, 1, "unknown_stream_187"},          {0xBC, 1, "reserved_stream"},
        {0xBD, 2, "ISO_11172_private_stream_1"},  {0xBE, 1, "padding_stream"},
        {0xDF, 2, "ISO_13818-3_audio_stream_32"}, {0xEF, 1, "ISO_11172-2_video_stream_16"},
        {0xF0, 1, "reserved_data_stream_1"},
    };
    for (const auto& [id, revision, expected] : cases) {
        char name[64];
        Elementary::StreamIDToStr(name, sizeof name, id, revision);
        EXPECT_STREQ(name, expected);
    }
}

TEST(STDSettings, SizesRoundDownToUnitsAndRaiseTheBound) {
    KSCMPEGStreamElementarySTDSettings buffer;
    // 48000 / 1024 is 46.9, so 46 units or 47104 bytes remain. The smaller size set next rounds
    // down to 0 and leaves the bound at 46.
    buffer.SetSTDBufferSize(48000);
    EXPECT_EQ(buffer.GetSTDBufferSizeBound(), 47104u);
    buffer.SetSTDBufferSize(1000);
    EXPECT_EQ(buffer.GetSTDBufferSize(), 0u);
    EXPECT_EQ(buffer.GetSTDBufferSizeBoundUnits(), 46u);

    KSCMPEGStreamElementarySTDSettings fine(buffer);
    // Changing the scale keeps the count of units, not the bytes: 46 * 128 is 5888. Equality does
    // not look at the scale.
    fine.SetSTDBufferScale(FALSE);
    EXPECT_EQ(fine.GetSTDBufferSizeBound(), 5888u);
    EXPECT_TRUE(fine == buffer);
}

TEST(Private2Settings, PrintWithoutABlockAndRefuseVideoDiscs) {
    KSCMPEGStreamPrivate2Settings data;
    data.SetPES(TRUE);
    data.SetSTDBufferSize(1280);
    EXPECT_EQ(Printed(data), R"(ISO_11172_private_stream_2
Stream ID: 0xbf
Stream Type: <Unknown>
Bit Rate: 100.0 kb/s
Format: PES
STD Buffer Size: 1280 bytes
)");
    EXPECT_FALSE(data.SetPackage(Elementary::kePackageVideoCD, 1));
    EXPECT_EQ(data.GetPackage(), Elementary::kePackageCustom);
    EXPECT_TRUE(data.SetPackage(Elementary::kePackageCDROM, 0));
    EXPECT_EQ(data.GetSpeed(), 1u);
}

}  // namespace
