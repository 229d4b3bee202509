/*
 * Tests KSCTimecode, which links a frame count, the fields hours, minutes, seconds and frames, and
 * their text at a given frame rate. Rates are in thousandths of a frame per second, so 29970 is
 * 29.97. Fractional rates skip labels, and most cases lie where a label is skipped or a field
 * overflows. The helpers Text and At turn a code into text and back at a chosen rate.
 */
#include "common/kstc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const KSCTimecode& code, char separator = ':') {
    char text[32];
    code.ToString(text, sizeof text, separator);
    return text;
}

KSCTimecode At(uint32_t rate, const char* text) {
    KSCTimecode code;
    // Set before the text is read, because the rate decides when frames carry over into seconds
    // and which labels are skipped.
    code.SetFrameRate(rate);
    code.FromString(text);
    return code;
}

// A day of drop-frame video, in slices that run side by side. Formatting 2.6 million texts under
// the sanitizers is what takes the time.
class TimecodeDay : public testing::TestWithParam<uint32_t> {};

TEST_P(TimecodeDay, EveryFrameRoundTripsAsCountFieldsAndText) {
    constexpr uint32_t framesPerHour = 107892;  // 108000 labels, less 2 in 54 of the 60 minutes
    const uint32_t firstHour = GetParam();
    KSCTimecode stepped(firstHour, 0, 0, 0);
    // Counts run on without a gap while the labels jump, so a wrong step shows in the comparison
    // with `count`. The text must also lead back to the same code.
    for (uint32_t count = firstHour * framesPerHour; count < (firstHour + 6) * framesPerHour;
         ++count, ++stepped) {
        char text[16];
        stepped.ToString(text, sizeof text, ':');
        if (stepped.GetTotalFrames() != count || KSCTimecode(count) != stepped ||
            KSCTimecode(text) != stepped)
            FAIL() << "frame " << count << " is " << text;
    }
    // The last slice ends at hour 24, which stepping turns into 0.
    EXPECT_EQ(stepped, KSCTimecode((firstHour + 6) % 24, 0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(From, TimecodeDay, testing::Values(0, 6, 12, 18));

TEST(Timecode, DropsTwoLabelsAtEveryFractionalRate) {
    // Labels 00 and 01 are skipped each minute except every tenth: at 29970, frame 1800 is
    // 00:01:00;02, and ten minutes take 18000 - 9 * 2 = 17982 frames. Whole rates skip nothing.
    // 10000 counts 15 labels a second, as 900 / 60 shows. The largest rate is rounded up to
    // 4294968 labels without overflowing. A full day's count gives 24:00:00;00 and is not wrapped.
    const struct {
        uint32_t rate;
        uint32_t count;
        const char* text;
    } cases[] = {
        {29970, 1799, "00:00:59;29"},         {29970, 1800, "00:01:00;02"},
        {29970, 17981, "00:09:59;29"},        {29970, 17982, "00:10:00;00"},
        {29970, 2589408, "24:00:00;00"},      {23976, 1440, "00:01:00;02"},
        {59940, 3600, "00:01:00;02"},         {59940, 35982, "00:10:00;00"},
        {25000, 1500, "00:01:00:00"},         {10000, 900, "00:01:00:00"},
        {0xFFFFFFFF, 4294968, "00:00:01;00"},
    };
    for (const auto& [rate, count, text] : cases) {
        SCOPED_TRACE(rate);
        KSCTimecode code(count);
        code.ToFrameRate(rate);
        EXPECT_EQ(Text(code), text);
        EXPECT_EQ(code.GetTotalFrames(), count);
    }
}

TEST(Timecode, ReadsTextsOfAnyNumberOfFieldsAndNormalises) {
    // The packed value has one byte per field. "5" is seconds, while the last part of "02:03.04"
    // is frames because of its dot. 45 frames become one second and 15 frames, 0x0F. "1:00" names
    // a skipped label and moves on to frame 2.
    const std::pair<const char*, uint32_t> cases[] = {
        {"01:02:03:04", 0x01020304},
        {"01:02:03;04", 0x01020304},
        {"02:03.04", 0x00020304},
        {"5", 0x00000500},
        {"00:00:00:45", 0x0000010F},
        {"1:00", 0x00010002},
        {"0:59:60", 0x01000000},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& [text, packed] : cases)
        EXPECT_EQ(KSCTimecode(text).GetPacked(), packed) << (text ? text : "null");
}

TEST(Timecode, TheLastSeparatorShowsDropFrame) {
    // In drop-frame codes ':' and '.' end in ';' and ',', and in other codes it is the reverse. A
    // '/' stays as given.
    EXPECT_EQ(Text(At(29970, "1:2:3:4"), '.'), "01:02:03,04");
    EXPECT_EQ(Text(At(29970, "1:2:3:4"), '/'), "01:02:03/04");
    EXPECT_EQ(Text(At(25000, "1:2:3:4"), ';'), "01:02:03:04");
    EXPECT_EQ(Text(At(25000, "1:2:3:4"), ','), "01:02:03.04");
    EXPECT_STREQ(KSCString(KSCTimecode(1, 2, 3, 4)).Text(), "01:02:03;04");
}

TEST(Timecode, StepsBackOverDroppedLabelsAndMidnight) {
    KSCTimecode code(0, 1, 0, 2);
    EXPECT_EQ(Text(code--), "00:01:00;02");
    EXPECT_EQ(Text(code), "00:00:59;29");
    EXPECT_EQ(Text(--KSCTimecode(0)), "23:59:59;29");
}

TEST(Timecode, ComparesAndCalculatesByFrameCountAcrossRates) {
    // One second is 25 frames here and 30 below, so the two differ although their texts agree. 1.5
    // at 25 is 25 + 5 = 30 frames and equals `ntsc`.
    const KSCTimecode pal = At(25000, "1");
    const KSCTimecode ntsc = At(29970, "1");
    EXPECT_LT(pal, ntsc);
    EXPECT_EQ(At(25000, "1.5"), ntsc);
    EXPECT_GE(At(29970, "1.1"), ntsc);
    // The result takes the rate of the left operand: 55 frames at 25 are two seconds and 5 frames.
    // A difference below zero stops at zero.
    EXPECT_EQ(Text(pal + ntsc), "00:00:02:05");
    EXPECT_EQ(Text(ntsc - pal), "00:00:00;05");
    EXPECT_EQ(Text(pal - ntsc), "00:00:00:00");
}

}  // namespace
