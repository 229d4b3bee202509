/*
 * Checks that KSCPower asks EvReboot before it arms the watchdog and pauses, using a simulated
 * clock in place of real waiting.
 */
#include "common/kspower.h"

#include <gtest/gtest.h>

#include "sim/kssimclock.h"

namespace {

TEST(Power, ArmsTheWatchdogAndPausesUnlessVetoed) {
    struct Power : KSCPower {
        boolean_t EvReboot() override { return allowed; }
        bool allowed = false;
    } power;
    KSCSimClock clock;

    EXPECT_FALSE(power.Reboot());
    EXPECT_FALSE(power.GetWatchDog().GetTimer());

    power.allowed = true;
    EXPECT_TRUE(power.Reboot());
    EXPECT_EQ(power.GetWatchDog().GetTimer(), 10u);
    EXPECT_EQ(clock.Monotonic().count(), 20000);

    EXPECT_TRUE(power.RebootDelay(5));
    EXPECT_EQ(power.GetWatchDog().GetTimer(), 5000u);
    // 4294968 * 1000 exceeds 32 bits, so the timer stops at its maximum instead of wrapping to a
    // short time.
    power.RebootDelay(4294968);
    EXPECT_EQ(power.GetWatchDog().GetTimer(), 0xFFFFFFFFu);
}

}  // namespace
