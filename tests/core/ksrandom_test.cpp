#include "common/ksrandom.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "sim/kssimclock.h"

namespace {

// From a seed of 0x80000000 the register gives a 1, then zeros until that 1 reaches bit 28.
TEST(Random, FollowsItsShiftRegisterFromTheCalendarSeed) {
    const KSCSimClock clock(0x80000000);
    KSCRandom random;
    EXPECT_EQ(random.Get(1), 0u) << "draws nothing";
    EXPECT_EQ(random.Get32(), 0x40000002u);
    random.Restart();
    EXPECT_EQ(KSCRandom(random).Get16(), 0x4000);
    EXPECT_EQ(random.Get8(), 0x40);
}

TEST(Random, ReachesEveryNumberBelowALimitAndNoOther) {
    const KSCSimClock clock(1234567890);
    KSCRandom random;
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(random.Get(5));
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 1, 2, 3, 4}));
}

// This seed draws 3, 0 and 1: the 0 leaves the start where it is.
TEST(Random, MixingSwapsForwardFromAMovingStart) {
    const KSCSimClock clock(0x1A000000);
    std::array<uint16_t, 4> values = {10, 11, 12, 13};
    kclValues16Mix(values.data(), 4);
    EXPECT_EQ(values, (std::array<uint16_t, 4>{13, 12, 11, 10}));
    kclValuesMix(nullptr, 4);
}

}  // namespace
