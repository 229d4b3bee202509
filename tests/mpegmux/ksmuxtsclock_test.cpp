#include "mpegmux/ksmuxtsclock.h"

#include <gmock/gmock.h>

namespace {

constexpr tMuxTime gknIntervalMax = 40 * 27'000;

// The packet that begins an interval, as the writer comes to it.
void BeginAtNext(KSCMuxTransportClock& clock) {
    clock.Arrive();
    clock.BeginInterval();
}

TEST(MuxTransportClock, EndsEachIntervalOfAConstantRateWhereTheRatePutsItsBytes) {
    // 5 Mbit/s is 625000 bytes/s, 43.2 cycles a byte: 132 packets (24816 bytes) fit in 40 ms, and
    // the k-th interval ends at k * 24816 * 43.2 cycles, to the nearest.
    KSCMuxTransportClock clock;
    clock.SetRate(625'000);
    const tMuxTime ends[] = {1'072'051, 2'144'102, 3'216'154, 4'288'205};
    for (const tMuxTime end : ends) {
        SCOPED_TRACE(end);
        BeginAtNext(clock);
        clock.PlanConstant(gknIntervalMax, 43.2);
        ASSERT_EQ(clock.Packets(), 132u);
        EXPECT_EQ(clock.End(), end);
        tMuxTime previous = clock.Now();
        while (!clock.IsIntervalOver()) {
            clock.NextPacket();
            EXPECT_GT(clock.Next(), previous);
            previous = clock.Next();
            clock.Arrive();
        }
        EXPECT_EQ(clock.Now(), end);
    }
}

TEST(MuxTransportClock, SpacesThePacketsOfAPlannedIntervalEvenly) {
    KSCMuxTransportClock clock;
    BeginAtNext(clock);
    clock.Plan(1000, 3);
    const tMuxTime times[] = {333, 666, 1000};
    for (const tMuxTime time : times) {
        clock.NextPacket();
        EXPECT_EQ(clock.Next(), time);
        clock.Arrive();
    }
    EXPECT_TRUE(clock.IsIntervalOver());
    EXPECT_EQ(clock.Index(), 3u);
}

TEST(MuxTransportClock, GivesARunThePacketTimesThatItsStepsWouldHave) {
    struct trCase {
        tMuxTime until;
        uint64_t left;
        uint32_t taken;
    };
    // Seven packets over 700 cycles, the first in hand at 100: the run may take those that come
    // before `until`, from 200 on, and no more than `left`.
    const trCase cases[] = {
        {10'000, 4, 4}, {500, 10, 3}, {200, 10, 0}, {201, 10, 1}, {10'000, 6, 6}};
    for (const auto& [until, left, taken] : cases) {
        SCOPED_TRACE(testing::Message() << until << ", " << left);
        KSCMuxTransportClock stepped;
        BeginAtNext(stepped);
        stepped.Plan(700, 7);
        stepped.NextPacket();
        stepped.Arrive();
        stepped.NextPacket();
        KSCMuxTransportClock run = stepped;

        KSCMuxTransportClock::trRunTimes times = run.BeginRun(until, run.Now(), left);
        tMuxTime time = 0;
        while (times.Next(time)) {
            EXPECT_EQ(time, stepped.Next());
            times.Take();
            stepped.Arrive();
            stepped.NextPacket();
        }
        run.EndRun(times);
        EXPECT_EQ(times.taken, taken);
        EXPECT_EQ(run.Index(), stepped.Index());
        EXPECT_EQ(run.Now(), stepped.Now());
        EXPECT_EQ(run.Next(), stepped.Next());
    }
}

}  // namespace
