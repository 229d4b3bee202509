/*
 * Tests an array of three RO4000 drivers on one host: resetting, clearing the DRAM in parallel and
 * copying it from chip to chip. The fixture fits simulated chips for the first and last driver and
 * leaves the middle place empty, so that a test can fit a good, dying or stalled chip there.
 * Durations are read from the chip set's simulated clock, and the programs loaded into the CPUs
 * are compared by a checksum.
 */
#include "common/ksro4000array.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/chips.h"

namespace {

using namespace std::chrono_literals;

// To compare a program with its listing.
uint64_t WeightedSum(std::span<const uint32_t> words) {
    // The weight makes the order count: {1, 2} gives 5 and {2, 1} gives 4. With 64 bits the sum of
    // a whole instruction memory cannot overflow.
    uint64_t sum = 0;
    for (size_t i = 0; i < words.size(); ++i)
        sum += (i + 1) * uint64_t{words[i]};
    return sum;
}

class RO4000Array : public testing::Test {
protected:
    static constexpr uint32_t gkaIDs[] = {0xF4, 0xF5, 0xF6};

    // The order of these members matters: the host is built on the set, and the drivers on the
    // host.
    KSCSimChipSet set;
    KSCSimChip& first = set.Fit(4);
    KSCSimChip& last = set.Fit(6, {simro4000::keRevisionA2, 512});
    WatchedChipInterface host{set};
    KSCDeviceRO4000::CArray chips{3, &host, gkaIDs};
};

TEST_F(RO4000Array, NamesItsChipsAndListsTheirIDs) {
    EXPECT_EQ(chips[2]->GetLetter(), 'C');
    EXPECT_EQ(chips[3], nullptr);
    // Filled with ones, so that the zeros behind the three IDs must have been written.
    std::vector<uint32_t> ids(5, 1);
    chips.GetDeviceIDs(ids.data(), 5);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0xF4, 0xF5, 0xF6, 0, 0}));

    KSCDeviceRO4000::CArray empty(0, &host, nullptr);
    EXPECT_OK(empty.Reset() && empty.ClearMemory());
}

TEST_F(RO4000Array, SkipsAMissingChipQuietlyUntilItAnswers) {
    // In the first round the chip falls silent in the middle of the reset; in the second it does
    // not answer at all.
    set.Fit(5).StopAcknowledging(20);
    for (int round = 0; round < 2; ++round) {
        // An earlier error has to survive, which shows that skipping a chip leaves no trace in the
        // error state.
        kclFail(keErrorOpen, "earlier");
        EXPECT_OK(chips.Reset());
        EXPECT_EQ(LastError(), keErrorOpen);
        EXPECT_EQ(LastExtra(), "earlier");
        EXPECT_FALSE(chips[1]->IsDetected());
    }
    // Clearing is stricter than Reset and reports the missing chip.
    EXPECT_FAILS(chips.ClearMemory(), keErrorHardwareTimeout);
    EXPECT_EQ(LastExtra(), "Video chip B does not acknowledge");

    set.Fit(5);
    EXPECT_OK(chips.Reset());
    EXPECT_TRUE(chips[1]->IsDetected());

    // A chip that had been detected is no longer skipped: its silence makes Reset fail.
    last.StopAcknowledging();
    EXPECT_FAILS(chips.Reset(), keErrorHardwareTimeout);
}

TEST_F(RO4000Array, ClearsAllChipsSideBySide) {
    set.Fit(5);
    ASSERT_OK(chips.ClearMemory());
    // The time for all three chips together, since they clear at once.
    EXPECT_EQ(set.Now(), 300ms);
    for (KSCSimChip* chip : {&first, &last}) {
        EXPECT_EQ(std::count(chip->DRAM().begin(), chip->DRAM().end(), 0U), 0x80000);
        EXPECT_TRUE(chip->IsRunning());
        EXPECT_EQ(WeightedSum(chip->IMem()), 0x1ABD34FCF93U);
    }
}

TEST_F(RO4000Array, GivesAllChipsOneSecondToClearAndNoticesOneThatDies) {
    set.Fit(5).Stall();
    EXPECT_FAILS(chips.ClearMemory(), keErrorHardwareTimeout);
    EXPECT_EQ(LastExtra(), "VRP #5 failed to clear DMEM");
    EXPECT_EQ(set.Now(), 1s);

    set.Find(5)->ClearFaults();
    // Runs while the array waits for the clearing to finish, so the chip dies after a good start.
    host.onWait = [&](uint32_t time) {
        last.StopAcknowledging();
        return time;
    };
    EXPECT_FAILS(chips.ClearMemory(), keErrorHardwareTimeout);
    EXPECT_EQ(LastExtra(), "Video chip C does not acknowledge");
}

TEST_F(RO4000Array, OneChipCopiesTheDRAMOfAnother) {
    ASSERT_OK(chips.Reset());
    // First, middle and last word of the DRAM; index + 1 keeps word 0 from being zero.
    for (const uint32_t index : {0, 0x40000, 0x7FFFF})
        first.DRAM()[index] = index + 1;
    ASSERT_OK(chips[2]->CopyDMemFrom(chips[0]));
    EXPECT_TRUE(std::equal(first.DRAM().begin(), first.DRAM().end(), last.DRAM().begin()));
    EXPECT_EQ(last.DRAM()[0x40000], 0x40001U);
    EXPECT_EQ(set.Now(), 1200ms);
    EXPECT_EQ(WeightedSum(last.IMem()), 0x122ED5DD246U);
    EXPECT_FALSE(last.IsRunning());

    const uint64_t accesses = last.GetAccessCount();
    KSCDeviceRO4000 twin(*chips[2]);
    // A source with the chip's own ID, be it the same object or a copy, leaves nothing to do and
    // costs no access.
    EXPECT_OK(chips[2]->CopyDMemFrom(chips[2]) && chips[2]->CopyDMemFrom(&twin));
    EXPECT_FAILS(chips[2]->CopyDMemFrom(nullptr), keErrorBadArgument);
    EXPECT_EQ(last.GetAccessCount(), accesses);
}

TEST_F(RO4000Array, ACopyFailsAfterTwoSecondsOrWithoutItsSourceID) {
    ASSERT_OK(chips.Reset());
    // Place 1 is empty, so the copy waits in vain for its source.
    EXPECT_FAILS(chips[0]->CopyDMemFrom(chips[1]), keErrorHardwareTimeout);
    EXPECT_EQ(set.Now(), 2s);

    // The chip dies between loading the program and being told its source.
    const uint64_t before = first.GetAccessCount();
    // The length must match that of the copy program: this reset and load measure how many
    // accesses pass before the source is announced.
    const std::vector<uint32_t> program(84);
    ASSERT_OK(chips[0]->Reset() && chips[0]->IMem().Block32Write(0, program.data(), 84));
    first.StopAcknowledging(first.GetAccessCount() - before);
    const auto writes = host.WritesOf(
        [&] { EXPECT_FAILS(chips[0]->CopyDMemFrom(chips[2]), keErrorHardwareTimeout); });
    // Without its source the program must not be started, so this control word may not appear.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair{0x800038U, 0xF0000000U}), 0);
}

}  // namespace
