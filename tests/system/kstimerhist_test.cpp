#include "common/kstimerhist.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/kssimclock.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

TEST(TimerHistogram, LeavesItsMillisecondCountsInItsFile) {
    KSCSimClock clock;
    const TempDir folder;
    const std::string path = folder.Path("steps.txt");
    {
        KSCTimerHistogram histogram(path.c_str());
        for (const int microseconds : {500, 1500, 1999, 250000}) {
            clock.Advance(std::chrono::seconds(1));
            histogram.MarkIn();
            clock.Advance(std::chrono::microseconds(microseconds));
            histogram.MarkOut();
        }
    }
    std::string expected = "1\n2\n";
    for (int bucket = 2; bucket < 100; ++bucket)
        expected += "0\n";
    EXPECT_EQ(ReadText(path), expected + "1\n");
}

TEST(TimerHistogram, AFullDiskIsAFailure) {
    const KSCTimerHistogram histogram;
    EXPECT_FALSE(histogram.PutTo("/dev/full"));
    EXPECT_NE(LastError(), keErrorNone);
}

}  // namespace
