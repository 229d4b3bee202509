/*
 * Checks the speed measurement and the programs that the simulated chip starts, both in simulated
 * time, so waits of seconds cost nothing and the results are exact.
 */
#include "common/ksro4000prog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/chips.h"

namespace {

using namespace std::chrono_literals;

// The speed, and the word that goes with it.
std::string SpeedReport(KSCDeviceRO4000& chip) {
    testing::internal::CaptureStdout();
    // The call must be a statement of its own. Inside the expression below, the output could be
    // collected before the call has printed its word.
    const uint32_t speed = chip.CPUSpeedGet();
    return std::to_string(speed) + " " + testing::internal::GetCapturedStdout();
}

TEST(RO4000Speed, IsMeasuredByTheFirstThreeCallsWithCodeAndPCKept) {
    ChipBench bench;
    ASSERT_OK(bench.chip.IMem().Value32Write(4, 0xABCD) && bench.chip.CPUPCSet(0x55));
    // The first call makes three passes of a second each, the next two add one each, and the
    // fourth takes no time because the result is settled.
    for (const auto elapsed : {3s, 4s, 5s, 5s}) {
        EXPECT_EQ(SpeedReport(bench.chip), "54000000 accurate");
        EXPECT_EQ(bench.set.Now(), elapsed);
    }
    EXPECT_EQ(bench.sim.IMem()[4], 0xABCDU);
    EXPECT_EQ(bench.chip.CPUPCGet(), 0x55U);
}

TEST(RO4000Speed, KeepsTheLowestCountAndSaysHowWellThePassesAgree) {
    const struct {
        std::array<uint32_t, 3> overslept;
        const char* report;
    } cases[] = {
        {{0, 2000, 60000}, "54000000 close"},
        {{0, 50000, 60000}, "54000000 inaccurate"},
        {{1000, 1000, 0}, "54000000 inaccurate"},
        {{2000, 1000, 1000}, "54054000 accurate"},
    };
    for (const auto& test : cases) {
        ChipBench bench;
        size_t pass = 0;
        // The at() throws on a fourth wait, so a call that made more than three passes would fail.
        // In the last case the shortest pass is 1000 microseconds too long, and 54000000 * 1.001
        // gives 54054000.
        bench.host.onWait = [&](uint32_t time) { return time + test.overslept.at(pass++); };
        EXPECT_EQ(SpeedReport(bench.chip), test.report);
    }
}

TEST(RO4000Speed, IsZeroOnADeadChipUnlessTheSafeSpeedIsAskedFor) {
    ChipBench bench;
    bench.sim.StopAcknowledging();
    EXPECT_EQ(SpeedReport(bench.chip), "0 ");
    bench.chip.SetOptions({.safeSpeed = true});
    EXPECT_EQ(SpeedReport(bench.chip), "54000000 (safe)...");
}

// Adds up the time that it gets.
struct Stopwatch : KSCSimChipProgram {
    void Advance(std::chrono::microseconds duration) override { total += duration; }

    std::chrono::microseconds total{0};
};

TEST(SimulatedChipProgram, StartsOncePerResetAndGetsTimeOnlyWhileTheChipRuns) {
    ChipBench bench;
    KSCDeviceRO4000& chip = bench.chip;
    const uint32_t signature[] = {0x1234, 0x5678};
    int starts = 0;
    bench.set.AddProgram(signature, [&](KSCSimChip&) {
        ++starts;
        return std::make_unique<Stopwatch>();
    });
    // DRAM does not hold the signature yet, so running must start nothing.
    ASSERT_OK(chip.CPUTimeRun(1));
    EXPECT_EQ(starts, 0);

    std::copy_n(signature, 2, bench.sim.DRAM().begin());
    ASSERT_OK(chip.OSBootStrapLoad() && chip.CPUTimeRun(10));
    // The chip is halted here, so these 100 microseconds do not count: the total is 10 + 1000 =
    // 1010.
    chip.MicrosecondsWait(100);
    // Loading the bootstrap again on the running chip must not start a second program.
    ASSERT_OK(chip.Run() && chip.RMem().Clear() && chip.OSBootStrapLoad());
    chip.MicrosecondsWait(1000);
    ASSERT_EQ(starts, 1);
    EXPECT_EQ(static_cast<Stopwatch*>(bench.sim.GetProgram())->total, 1010us);

    ASSERT_OK(chip.Reset());
    EXPECT_EQ(bench.sim.GetProgram(), nullptr);
    // The signature is still in DRAM after the reset, so running is enough for a second start.
    ASSERT_OK(chip.Run());
    EXPECT_EQ(starts, 2);
}

}  // namespace
