/*
 * Checks time codes against frame counts, 90 kHz clock ticks, text and BCD bytes. Most expected
 * values are compared as text that Str has written, so a change to the printed form also breaks
 * tests of the arithmetic. Where a test passes a delta, it is the length of one picture in ticks,
 * such as 3600 at 25 pictures a second. A comma before the frames marks drop frame.
 */
#include "common/ksmpgtimecode.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"

namespace {

using Clock = KSCMPEGClock;
using Code = KSCMPEGTimeCode;

template <class AnyCode>
std::string Text(const AnyCode& code, uint16_t format = Code::gknFormatDefault) {
    char text[Code::gknTextSize];
    code.Str(text, format);
    return text;
}

TEST(MPEGTimeCode, DropFrameCountsRoundTripOver24Hours) {
    uint32_t count = 0;
    for (uint32_t second = 0; second < 24 * 3600; ++second) {
        // Drop frame skips labels 0 and 1 at the start of a minute, except in minutes divisible by
        // ten. The labels jump there while count still grows by one per picture.
        const bool skips = second % 60 == 0 && second % 600 != 0;
        for (uint32_t frame = skips ? 2 : 0; frame < 30; ++frame, ++count) {
            const Code code(count, TRUE);
            if (code.Seconds() != second || code.GetFrames() != frame || code.Frames() != count)
                FAIL() << count << " gives " << Text(code) << " and then " << code.Frames();
        }
    }
    // 2,592,000 labels less 2 in each of 1296 minutes. The next count wraps to midnight.
    EXPECT_EQ(count, 2'589'408u);
    EXPECT_EQ(Text(Code(count, TRUE)), "00:00:00,00");
    // Ten minutes hold 17982 drop-frame pictures. The other 1798 make 59 seconds and 28 frames.
    EXPECT_EQ(Text(Code(19780, TRUE)), "00:10:59,28");
    EXPECT_EQ(Text(Code(19780, FALSE)), "00:10:59:10");
}

TEST(MPEGTimeCode, ReadsAndWritesText) {
    // Frames past 29 carry into the seconds, and reading stops at a space, so the 20 is lost.
    const std::pair<const char*, const char*> cases[] = {
        {"01:02:03:04", "01:02:03:04"},
        {"01:02:03;04", "01:02:03,04"},
        {"00:00:10,45", "00:00:11,15"},
        {"2:10.05", "00:02:10:05"},
        {"00:00:10", "00:00:10:00"},
        {"10 20", "00:00:10:00"},
        {"", "00:00:00:00"},
    };
    for (const auto& [text, written] : cases)
        EXPECT_EQ(Text(Code(text)), written);

    const Code code("01:02:03:04");
    EXPECT_EQ(Text(code, '-' << 8 | '.'), "01-02-03.04");
    // A slash in the high byte prints colons, but in the low byte it is printed as it stands.
    EXPECT_EQ(Text(code, '/' << 8 | '.'), "01:02:03.04");
    EXPECT_EQ(Text(code, '-' << 8 | '/'), "01-02-03/04");
}

TEST(MPEGTimeCode, FollowsTheClock) {
    // Seconds come from the ticks alone, and only the remainder is divided by delta: 89999 / 3754
    // gives frame 23. At 3003, minute 1 starts with label 2, but minute 10 with 0. A delta of 0
    // counts 3000 ticks a frame.
    const struct {
        uint64_t ticks;
        uint16_t delta;
        const char* text;
    } cases[] = {
        {89999, 3003, "00:00:00:29"},
        {89999, 3754, "00:00:00:23"},
        {60 * 90000, 3003, "00:01:00,02"},
        {60 * 90000, 3600, "00:01:00:00"},
        {600 * 90000, 3003, "00:10:00:00"},
        {93000, 0, "00:00:01:01"},
        {KSCMPEGTime::gknTicksMask, 3600, "26:30:43:17"},
    };
    for (const auto& [ticks, delta, expected] : cases) {
        char text[Code::gknTextSize];
        KSCMPEGTime::FromTicks(ticks).Str(text, Code::gknFormatDefault, delta);
        EXPECT_STREQ(text, expected);
    }

    // Unlike Str above, this form wraps 25 hours to 1.
    const KSCTC tc = KSCMPEGTime::FromTicks(25 * 3600 * 90000ull + 93000).Get_tTC(0);
    EXPECT_EQ(tc.Seconds(), 3601u);
    EXPECT_EQ(tc.frames, 1);
}

TEST(MPEGTimeCode, BecomesATimeAtItsOwnPictureRate) {
    EXPECT_EQ(KSCMPEGTime(Code("00:00:01:00"), 3600).GetTicks(), 90000u);
    // 108000 labels less 2 in each of 54 minutes.
    EXPECT_EQ(KSCMPEGTime(Code("01:00:00,00"), 3003).GetTicks(), 107892u * 3003);
    // The result is above 2^32, so 32-bit arithmetic would lose its top.
    EXPECT_EQ(KSCMPEGTime(KSCMPEGTCPack("20:00:00:01", 3600), 3600).GetTicks(), 6'480'003'600u);
    EXPECT_EQ(KSCMPEGTime("00:00:02:10", 25.0).GetTicks(), 216000u);
    // A rate of zero counts as 30: 180000 + 10 * 3000.
    EXPECT_EQ(KSCMPEGTime("00:00:02:10", 0.0).GetTicks(), 210000u);
}

TEST(MPEGTCPack, HoldsItsFieldsInReverseAndStepsByPictures) {
    // Frames 4 start at bit 26, seconds 3 at bit 20, minutes 2 at bit 13 and hours 1 at bit 8. Bit
    // 19 is the marker bit.
    EXPECT_EQ(KSCMPEGTCPack(Code("01:02:03,04")).GetWord(), 0x10384100u);

    const KSCMPEGTCPack endOfMinute(Code("00:00:59:29"));
    EXPECT_EQ(Text(endOfMinute.Next(Clock::kePictureRate30)), "00:01:00:00");
    EXPECT_EQ(Text(endOfMinute.Next(Clock::kePictureRateUnknown)), "00:01:00:00");
    EXPECT_EQ(Text(endOfMinute.Next(Clock::kePictureRate50)), "00:00:59:30");
    const KSCMPEGTCPack endOfDay(KSCBCDTimeCode(59, 59, 23, 59, Clock::kePictureRate60, 0));
    EXPECT_EQ(Text(endOfDay.Next(Clock::kePictureRate60)), "00:00:00:00");
}

TEST(BCDTimeCode, StepsAtItsRateAndCodesItsDigits) {
    KSCBCDTimeCode code("23:59:58:25", Clock::kePictureRate25);
    // Frame 25 does not exist at this rate but is accepted, and one step back gives 24.
    --code;
    Bytes bcd(KSCBCDTimeCode::gknBCDSize);
    code.MakeBCDString(bcd.data());
    EXPECT_EQ(bcd, (Bytes{0x24, 0x58, 0x59, 0x23}));
    EXPECT_EQ(Text(Code(++code)), "23:59:59:00");

    KSCBCDTimeCode loaded("0.31", Clock::kePictureRateUnknown);
    EXPECT_EQ(loaded.Frames(TRUE), 31u);
    loaded.LoadBCDString(bcd.data());
    // The BCD bytes carry no rate, so this code steps from 24 to 25 where the one above went on to
    // the next second.
    EXPECT_EQ(Text(Code(++loaded)), "23:59:58:25");
}

TEST(MPEGTCString, CountsSecondsAndFrames) {
    EXPECT_DOUBLE_EQ(KSCMPEGTCString("01:30").FSeconds(25), 90.0);
    EXPECT_DOUBLE_EQ(KSCMPEGTCString("00/00;02,10").FSeconds(25), 2.4);
    EXPECT_EQ(KSCMPEGTCString("00:00:02:10").TotalFrames(25), 60u);
    // Without a frames field the total is 0, not 50.
    EXPECT_EQ(KSCMPEGTCString("00:00:02").TotalFrames(25), 0u);
    // 29.97 counts as 30 labels a second, with none dropped.
    EXPECT_EQ(KSCMPEGTCString("01:00:00:00").TotalFrames(29.97), 108000u);
    // An earlier time compared with a later one gives 1, the opposite of strcmp's sign.
    EXPECT_EQ(KSCMPEGTCString("00:09:59,29").Compare("00:10:00,00"), 1);
    EXPECT_EQ(KSCMPEGTCString("00:10:00,00").Compare("00:10:00,00"), 0);
}

}  // namespace
