/*
 * Checks times of day built from seconds, text and MPEG clock ticks, and how a day flag records
 * that arithmetic has crossed midnight. The tests in the first group work on one object in
 * sequence, so each expectation depends on the steps before it.
 */
#include "common/ksmpgtod.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ksformat.h"
#include "common/ksmpgtimecode.h"

namespace {

// With '+' for the day flag.
std::string Text(const KSCTimeOfDay& time) {
    return kclFormatString("%u:%u:%u%s", time.GetHours(), time.GetMinutes(), time.GetSeconds(),
                           time.GetDayFlag() ? "+" : "");
}

TEST(TimeOfDay, ArithmeticFlagsMidnight) {
    KSCTimeOfDay time(90061);
    EXPECT_EQ(Text(time), "25:1:1");
    // Construction keeps hour 25. Any arithmetic, even adding 0, folds it into the day and sets
    // the flag.
    time.AddSeconds(0);
    EXPECT_EQ(Text(time), "1:1:1+");
    // The flag counts as 86400 seconds here, but a copy does not take it along.
    EXPECT_EQ(time.Seconds(), 90061u);
    EXPECT_EQ(Text(KSCTimeOfDay(time)), "1:1:1");
    // The flagged day pays for the borrow: 90061 - 3662 = 86399, with no flag left.
    time.SubSeconds(3662);
    EXPECT_EQ(Text(time), "23:59:59");
    EXPECT_EQ(Text(++time), "0:0:0+");
    EXPECT_EQ(Text(++time), "0:0:1");
    EXPECT_EQ(Text(time -= KSCTimeOfDay(62)), "23:58:59+");

    KSCTimeOfDay early(5);
    early.SubSeconds(3);
    EXPECT_EQ(Text(early), "0:0:2");
    // SubSeconds stops at zero, whereas -= above wraps back past midnight.
    early.SubSeconds(10);
    EXPECT_EQ(Text(early), "0:0:0");
}

TEST(TimeOfDay, ReadingMovesThePointerOnlyToATerminator) {
    const struct {
        const char* text;
        const char* time;
        const char* rest;
    } cases[] = {
        {"12:34:56,10", "12:34:56", ",10"},
        {"34:56.5", "0:34:56", ".5"},
        {"1:2x", "0:1:2", "1:2x"},
        {"1:2:3:4;5", "2:3:4", ";5"},
        {"1:2:3:4:5.6", "2:3:4", "1:2:3:4:5.6"},
    };
    // The bindings are copies, because the constructor moves the text pointer. The time must
    // therefore be checked before the rest. At most four numbers are read and the last three
    // count.
    for (auto [text, time, rest] : cases) {
        EXPECT_EQ(Text(KSCTimeOfDay(text)), time);
        EXPECT_STREQ(text, rest);
    }
}

TEST(MPEGTimeOfDay, KeepsTheTicksWithinTheSecond) {
    const KSCMPEGTimeOfDay time(KSCMPEGTime::FromTicks(90061 * 90000ull + 45091));
    EXPECT_EQ(Text(time), "25:1:1");
    EXPECT_EQ(time.GetTicks(), 45091u);
    // 45091 / 90, cut to whole milliseconds.
    EXPECT_EQ(time.GetMilliseconds(), 501);

    const KSCMPEGTimeOfDay read("25:01:01:05", 25.0);
    EXPECT_EQ(Text(read), "1:1:1");
    EXPECT_EQ(read.GetMilliseconds(), 200);
    // The time code holds frame 5, not the 200 ms, so half the picture length halves the ticks: 5
    // * 1800.
    EXPECT_EQ(KSCMPEGTimeOfDay(KSCMPEGTimeCode(read, 3600), 1800).GetTicks(), 9000u);
}

}  // namespace
