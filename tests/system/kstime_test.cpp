#include "common/kstime.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/kssimclock.h"

namespace {

using namespace std::chrono_literals;

// A moment of Wednesday 5 March 1997, local time.
std::time_t LocalMoment(int hours, int minutes, int seconds) {
    std::tm local{};
    local.tm_year = 97;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = hours;
    local.tm_min = minutes;
    local.tm_sec = seconds;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

template <class... Parameters, class... Args>
std::string Text(uint32_t (*write)(char*, Parameters...), Args... args) {
    char text[gknDateTextSize];
    const uint32_t length = write(text, args...);
    EXPECT_EQ(length, std::string(text).size());
    return text;
}

TEST(Ticks, MeasureAcrossTheWrapButNotIntoTheFuture) {
    KSCSimClock clock;
    clock.Advance(0xFFFFFF00us);
    const uint32_t start = kclTimeTicksGet();
    EXPECT_EQ(kclTimeElapsedGet(start + 1), 0U);
    kclTimeMSecWait(2500);
    EXPECT_EQ(kclTimeElapsedGet(start), 2'500'000U);
    EXPECT_EQ(kclTimeElapsedSecondsGet(start), 2U);
    EXPECT_EQ(kclTimeElapsedFSecondsGet(start), 2.5);
}

TEST(Ticks, AWaitOfMoreThanHalfTheRangeEnds) {
    KSCSimClock clock;
    kclTimeTicksWait(0x90000000);
    EXPECT_EQ(clock.Monotonic(), 0x90000000us);
    EXPECT_EQ(kclTimeElapsedGet(0), 0U);
}

TEST(Ticks, ConversionsMaskRoundAndSaturate) {
    EXPECT_EQ(kclTimeMSecToTicks(70000), 4'464'000U);
    EXPECT_EQ(kclTimeSecondsToTicks(0x10002), 2'000'000U);
    EXPECT_EQ(kclTimeSecondsToTicks(4295), 0xFFFFFFFF);
    EXPECT_EQ(kclTimeStrToFSeconds("1:02:03:50"), 3723.5);
    EXPECT_EQ(kclTimeStrToFSeconds("1.5:30"), 120);
    EXPECT_EQ(kclTimeStrToSeconds("2.6"), 3U);
    EXPECT_EQ(kclTimeStrToTicks("1.5"), 1'500'000U);
    EXPECT_EQ(kclTimeStrToTicks("2:00:00"), 0xFFFFFFFF);
}

TEST(TimeText, WritesDurations) {
    EXPECT_EQ(Text(kclTimeUSecToStr, 32, 1000005), "1.000005");
    EXPECT_EQ(Text(kclTimeHMSFToStr, 9, 5, 7, 0, ':' | keTimeZeroPad, 0x3A00), "09:05:07");
    EXPECT_EQ(Text(kclTimeHMSFToStr, 9, 5, 57, 0, ':' | keTimeBlink, 0x3A00), "9 05 57");
    EXPECT_EQ(Text(kclTimeHMSFToStr, 9, 5, 7, 1, keTimeBlankPad, 0x002E), " 9:05");
    EXPECT_EQ(Text(kclTimeHMSFToStr, 511, 255, 255, 255, 'h', 0x3A2E), "255h255:255.99");
    EXPECT_EQ(Text(kclTimeFSecondsToStr, 3723.456), "01:02:03.45");
    EXPECT_EQ(Text(kclTimeFSecondsToStr, 360000), "99:00:00.00");
    EXPECT_EQ(Text(kclTimeTicksToStr, 1'150'000), "00:00:01.15");
}

TEST(TimeText, WritesTheTimeOfDay) {
    KSCSimClock clock(LocalMoment(0, 5, 8));
    const trKCLTimeFormat ownTexts{1, 0, 0, '.', "a.m.", "p.m."};
    const trKCLTimeFormat military{1, 1, 1, 0, "", ""};
    EXPECT_EQ(Text(kclTimeGet), "0:05:08");
    EXPECT_EQ(Text(kclTimeParamGet), "00:05:08");
    EXPECT_EQ(Text(kclTimeFormatGet, nullptr), "12:05:08 AM");
    clock.Advance(14h + 1s);
    EXPECT_EQ(Text(kclTimeFormatGet, nullptr), "2 05 09 PM");
    EXPECT_EQ(Text(kclTimeFormatGet, &ownTexts), "2.05.09 p.m.");
    EXPECT_EQ(Text(kclTimeFormatGet, &military), "14:05");
}

TEST(TimeText, WritesTheDateByAPicture) {
    const KSCSimClock clock(LocalMoment(12, 0, 0));
    const std::pair<const char*, const char*> cases[] = {
        {"dd.MM.yyyy", "05.03.1997"},
        {"d\" day of \"MMMM", "5 day of March"},
        {"ddd mmm yy", "Wed Mar 97"},
        {"dddddD", "Wednesday55"},
        {"yyy Y yyyyyy", "97y Y 199797"},
        {"d\"\"m\"dd", "53dd"},
        {"", "1997-03-05"},
    };
    for (const auto& [picture, text] : cases)
        EXPECT_EQ(Text(kclDateFormatGet, picture, FALSE), text);
    EXPECT_EQ(Text(kclDateFormatGet, nullptr, TRUE), "Wednesday, 5 March 1997");
    EXPECT_EQ(Text(kclDateMonthGet, 11, 32), "December");
    EXPECT_EQ(Text(kclDateWeekDayGet, 7, 32), "");
}

TEST(SectorTime, CarriesOverflowingFields) {
    const struct {
        const char* text;
        uint32_t framesPerSecond;
        const char* result;
    } cases[] = {
        {"1:59:80", 75, "02:00:05"},  {"2:70", 75, "00:02:70"}, {"4500", 75, "01:00:00"},
        {"300:0:0", 75, "255:00:00"}, {"61:80", 0, "01:01:80"},
    };
    for (const auto& [text, framesPerSecond, result] : cases) {
        uint8_t time[3];
        EXPECT_EQ(Text(kclSectorTimeToStr, 32, kclSectorStrToTime(time, text, framesPerSecond)),
                  result);
    }
}

}  // namespace
