#include "common/kstimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "sim/kssimclock.h"

namespace {

using namespace std::chrono_literals;

TEST(Timer, CountsOnlyWhileItRuns) {
    KSCSimClock clock;
    KSCTimer timer;
    timer.SleepMSec(5);
    EXPECT_EQ(clock.Monotonic(), 5ms);
    EXPECT_EQ(timer.GetMicroseconds(), 0U);

    timer.Start();
    clock.Advance(1s);
    timer.Start();
    timer.Sleep(2000);
    timer.Stop();
    clock.Advance(2000s);
    timer.Update();
    timer.Stop();
    EXPECT_EQ(timer.GetMicroseconds(), 2000U);

    timer.AddMicroseconds(2'500'000);
    EXPECT_EQ(timer.GetMilliseconds(), 2502U);
    timer.Reset();
    EXPECT_EQ(timer.GetSeconds(), 0U);
}

TEST(Timer, OutlastsTheTickCounterWhenUpdated) {
    KSCSimClock clock;
    KSCTimer timer;
    timer.Start();
    for (int i = 0; i < 4; ++i) {
        clock.Advance(50min);
        timer.Update();
    }
    EXPECT_EQ(timer.GetSeconds(), 12000U);
}

TEST(Timer, AllTimersAreListedNewestFirstAndStopTogether) {
    KSCTimer oldest;
    auto gone = std::make_unique<KSCTimer>();
    KSCTimer newest;
    gone->Start();
    newest.Start();
    newest.Start();
    gone.reset();
    EXPECT_EQ(KSCTimer::GetTimerCount(), 2U);
    EXPECT_EQ(KSCTimer::GetActiveCount(), 1U);
    KSCTimer::StopAllTimers();
    EXPECT_FALSE(KSCTimer::AreAnyRunning());

    KSCTimerIterator walk;
    for (const KSCTimer* expected : {&newest, &oldest, static_cast<KSCTimer*>(nullptr)}) {
        EXPECT_EQ(walk.Next(), expected != nullptr);
        EXPECT_EQ(walk.Item(), expected);
    }
    EXPECT_TRUE(walk.Prev() && walk.Item() == &oldest);
    EXPECT_TRUE(walk.Prev() && walk.Item() == &newest);
    EXPECT_FALSE(walk.Prev());
}

TEST(Timer, ThreadsMayEachHaveTheirOwn) {
    const auto use = [] {
        for (int i = 0; i < 500; ++i)
            std::make_unique<KSCTimer>()->Start();
    };
    std::thread other(use);
    use();
    other.join();
    EXPECT_EQ(KSCTimer::GetTimerCount(), 0U);
}

TEST(Timer, ACountdownInUpdateModeStopsItselfWhenItExpires) {
    struct SelfStopping : KSCTimerCountdown {
        SelfStopping() { SetUpdateMode(TRUE); }
    };
    KSCSimClock clock;
    SelfStopping countdown;
    countdown.SetDuration(1000);
    EXPECT_TRUE(countdown.HasExpired());

    countdown.Start();
    clock.Advance(999us);
    KSCTimer::UpdateAllTimers();
    EXPECT_FALSE(countdown.HasExpired());
    clock.Advance(1us);
    countdown.Update();
    EXPECT_FALSE(countdown.IsRunning());
    EXPECT_EQ(countdown.GetMicroseconds(), 1000U);
}

}  // namespace
