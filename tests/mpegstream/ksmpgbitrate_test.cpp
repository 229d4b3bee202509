/*
 * Exercises a rate that is counted in units of 400 bit/s, with 0x3FFFF as the marker of a variable
 * rate. Numbers and typed text go in, units and printed text come out, and a round trip ties the
 * two directions together. The last test shows that arithmetic works on the bare units.
 */
#include "common/ksmpgbitrate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Rate = KSCMPEGBitRate;

std::string Text(uint32_t units, int format) {
    char text[32];
    const uint32_t length =
        Rate::FromUnits(units).String(text, sizeof text, static_cast<Rate::teFormat>(format));
    return {text, length};
}

TEST(BitRate, NumbersRoundUpAndFractionsNeverGiveZeroOrVariable) {
    Rate rate;
    // Whole numbers round up to the next unit: 224001 / 400 is 560.0025 and gives 561.
    for (const auto& [bps, units] : {std::pair{0u, 0u}, {1, 1}, {224000, 560}, {224001, 561}}) {
        rate.bps(bps);
        EXPECT_EQ(rate.GetUnits(), units);
    }
    // Fractions go to the nearest unit, 0.0005 Mbit/s being 1.25 units and 0.0006 being 1.5. The
    // result is held between 1 and 0x3FFFE, which keeps it off both 0 and the marker.
    for (const auto& [megabits, units] : {std::pair{-3.0, 1u},
                                          {std::nan(""), 1},
                                          {0.0005, 1},
                                          {0.0006, 2},
                                          {1.5, 3750},
                                          {1e300, 0x3FFFE}}) {
        rate.Mbps(megabits);
        EXPECT_EQ(rate.GetUnits(), units) << megabits;
    }
    rate.kbps(224);
    EXPECT_EQ(rate.bps(), 224000u);
    EXPECT_DOUBLE_EQ(rate.kbps(), 224.0);
    EXPECT_DOUBLE_EQ(rate.Mbps(), 0.224);
}

TEST(BitRate, ReadsWhatUsersType) {
    // A number without a unit means Mbit/s, so 1500000 runs into the upper limit. The word for a
    // variable rate counts only when it stands alone.
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0},       {"VARIABLE", 0x3FFFF}, {"variable rate", 1}, {"1.5 Mb/s", 3750},
        {"1,5", 3750}, {"384  K", 960},       {"1500000", 0x3FFFE}, {"123456789012345k", 0x3FFFE},
    };
    for (const auto& [text, units] : cases) {
        // Starting from 77 exposes a text that leaves the rate as it was.
        Rate rate = Rate::FromUnits(77);
        rate.String(text);
        EXPECT_EQ(rate.GetUnits(), units) << text;
    }
}

TEST(BitRate, WritesEveryForm) {
    const char* expected[] = {"",        "1.0516",      "1.0516M", "1.0516 Mb/s", "1051.6",
                              "1051.6k", "1051.6 kb/s", "1051600", "1051600b",    "1051600 b/s",
                              ""};
    // Formats 0 and 10 lie outside the nine known forms and give an empty text.
    for (int format = 0; format <= 10; ++format)
        EXPECT_EQ(Text(2629, format), expected[format]);
    // The 22 bits of a mux rate go beyond the marker of a variable video rate.
    EXPECT_EQ(Text(0x3FFFF, Rate::keFormatBps), "variable");
    EXPECT_EQ(Text(0x40000, Rate::keFormatBps), "104857600");
    EXPECT_EQ(Text(1102038, Rate::keFormatMbpsLong), "440.8152 Mb/s");
    EXPECT_EQ(Text(0x3FFFFF, Rate::keFormatBps), "1677721200");
    EXPECT_EQ(Text(0x400000, Rate::keFormatBps), "variable");

    char cut[4];
    // The result is the length that fitted, without the terminator, not the length of the full
    // text.
    EXPECT_EQ(Rate::FromUnits(3750).String(cut, sizeof cut, Rate::keFormatMbpsLong), 3u);
    EXPECT_STREQ(cut, "1.5");
}

TEST(BitRate, ItsTextsReadBackExactly) {
    for (uint32_t units = 1; units <= Rate::gknUnitsMax; units += 37) {
        // One unit is 0.0004 Mbit/s or 0.4 kbit/s, so a few decimals write it exactly.
        for (const int format : {Rate::keFormatMbpsLong, Rate::keFormatKbpsLong}) {
            Rate rate;
            rate.String(Text(units, format).c_str());
            ASSERT_EQ(rate.GetUnits(), units);
        }
    }
}

TEST(BitRate, ScalesUpwardsAndWraps) {
    Rate rate = Rate::FromUnits(3750);
    // 3750 * 10318 / 10000 is 3869.25, rounded up to 3870.
    rate.Scale(10318, 10000);
    EXPECT_EQ(rate.GetUnits(), 3870u);
    rate.Scale(3, 7);
    EXPECT_EQ(rate.GetUnits(), 1659u);
    EXPECT_EQ((Rate::FromUnits(1) - Rate::FromUnits(2)).GetUnits(), 0xFFFFFFFFu);
    // The sum is taken on the units, so the marker is lost in it.
    EXPECT_FALSE((Rate::Variable() + rate).IsVariable());
}

}  // namespace
