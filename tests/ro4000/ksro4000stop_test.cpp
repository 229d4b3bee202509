/*
 * Checks how the chip object sets a stop in IMem, runs to it, recognises why the CPU halted and
 * resumes. A stop needs trap vector 15, the four words from 15 * 4 = 0x3C to 0x3F, so many cases
 * prepare those words and watch what becomes of them. Refusals are compared by error code and by
 * full text, since the text carries the address and the state of the PC.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ksro4000.h"
#include "support/chips.h"

namespace {

using Chip = KSCDeviceRO4000;

constexpr uint32_t gknNoop = 0x80000700;

// The call fails with error 22 and that text.
#define EXPECT_REFUSED(call, text)          \
    do {                                    \
        EXPECT_FAILS(call, keErrorInvalid); \
        EXPECT_EQ(LastExtra(), text);       \
    } while (false)

TEST(RO4000Stop, RunsToAStopAndPutsTheInstructionBack) {
    // The two revisions leave different words in register 31 for the same stop.
    for (const auto& [revision, brk] : {std::pair{simro4000::keRevisionB1, 0x41E90003U},
                                        {simro4000::keRevisionA2, 0x08690003U}}) {
        ChipBench bench({revision});
        bench.sim.IMem()[0x123] = 0xABCD;
        // A leftover in the vector would be executed on the way into the trap. With the default
        // options it is cleared, which the combined check of 0x3D and 0x3E confirms.
        bench.sim.IMem()[0x3E] = 0x8C0;
        ASSERT_OK(bench.chip.CPUStopRun(0x123, 1000));
        EXPECT_EQ(bench.sim.GetCPURegister(31), brk);
        EXPECT_EQ(bench.sim.IMem()[0x123], 0xABCDU);
        EXPECT_EQ(bench.sim.IMem()[0x3D] | bench.sim.IMem()[0x3E], 0U);
        EXPECT_EQ(bench.sim.GetRegister(0x800088), 0x123U << 12);
    }
}

TEST(RO4000Stop, RemovesAStopThatWasNotReached) {
    ChipBench bench;
    Chip& chip = bench.chip;
    // Starts beyond the stop at 0x123, so that it is not reached. It must be taken out of IMem all
    // the same.
    ASSERT_OK(chip.CPUPCSet(0x200));
    EXPECT_REFUSED(chip.CPUStopRun(0x123, 1000),
                   "Not stopped yet (not at trap vector 15) at 0x200 [0x200< 0x201]");
    EXPECT_EQ(bench.sim.IMem()[0x123], 0U);

    bench.sim.IMem()[0x201] = 0x51F00001;  // a kill
    // The CPU does halt, but by the kill at 0x201 and not at the stop that was asked for, so the
    // run still counts as failed.
    EXPECT_REFUSED(chip.CPUStopRun(0x300, 1000), "Not stopped at 0x300 [0x03C >0x03D]");
    EXPECT_EQ(bench.sim.IMem()[0x300], 0U);

    uint32_t at = 0;
    boolean_t brk = TRUE;
    ASSERT_OK(chip.CPUStopCheck(&at, &brk));
    EXPECT_EQ(at, 0x201U);
    EXPECT_FALSE(brk);

    // The CPU is still in the vector, but the check also looks at the instruction in IMem. With
    // the kill gone it no longer accepts the halt.
    bench.sim.IMem()[0x201] = 0;
    EXPECT_REFUSED(chip.CPUStopCheck(nullptr, nullptr),
                   "Not terminated yet (no 'kill()') at 0x201 [0x03C >0x03D]");
    ASSERT_OK(chip.RMem().Value32Write(31, 0x41E90003));
    EXPECT_REFUSED(chip.CPUStopCheck(nullptr, nullptr),
                   "Not stopped yet (no 'kill()' or 'brk()') at 0x123 [0x03C >0x03D]");
}

TEST(RO4000Stop, RefusesStopsThatCannotWork) {
    ChipBench bench;
    Chip& chip = bench.chip;
    // IMem has 0x400 words, so this is the first address past its end.
    EXPECT_REFUSED(chip.CPUStopSet(0x400, nullptr), "");
    EXPECT_REFUSED(chip.CPUStopSet(0x3E, nullptr),
                   "Cannot put stop at 0x03E (within trap vector 15)");
    EXPECT_REFUSED(chip.CPUStopClear(0x40, 0), "Not breakpoint instruction at 0x040");

    // With clearing switched off, the vector's contents are tested instead: the noop at 0x3C
    // passes, and the 0x8C0 at 0x3D is refused.
    chip.SetOptions({.clearTrapVector = false});
    bench.sim.IMem()[0x3C] = gknNoop;
    bench.sim.IMem()[0x3D] = 0x8C0;
    EXPECT_REFUSED(chip.CPUStopSet(0x40, nullptr),
                   "Not a 'noop()' at 0x03D (instruction in trap vector 15)");
    // There is no breakpoint at 0x40 either, but the vector is tested first and decides the
    // message.
    EXPECT_REFUSED(chip.CPUStopClear(0x40, 0), "Improper instruction at vector 15");

    bench.sim.IMem()[0x3D] = 0;
    // A zero counts as free space and is overwritten with a real noop.
    EXPECT_OK(chip.CPUStopSet(0x40, nullptr));
    EXPECT_EQ(bench.sim.IMem()[0x3D], gknNoop);
}

TEST(RO4000Stop, KeepsItsErrorCodeOnARunningChip) {
    ChipBench bench;
    ASSERT_OK(bench.chip.CPUPCSet(7) && bench.chip.Run());
    EXPECT_REFUSED(bench.chip.TrapResume(),
                   "Not stopped yet (not at trap vector 15) at 0x007 [0x000< 0x000]");
}

TEST(RO4000Stop, ReturnsFromTheTrapOnlyWhenItIsInIt) {
    ChipBench bench;
    const auto returns = [&] {
        // Counts only writes made during Resume, so a 0x8C0 that Continue left in the register is
        // not taken for one.
        const auto writes = bench.host.WritesOf([&] { EXPECT_OK(bench.chip.Resume()); });
        return std::count(writes.begin(), writes.end(), std::pair{0x80008CU, 0x8C0U});
    };
    EXPECT_EQ(returns(), 0);
    ASSERT_OK(bench.chip.Continue());
    EXPECT_EQ(bench.chip.CPUPCGet(), 0x3CU);
    EXPECT_EQ(bench.sim.GetRegister(0x80008C), 0x8C0U);
    EXPECT_EQ(returns(), 1);
    EXPECT_EQ(bench.sim.GetRegister(0x80008C), 0U);
}

TEST(RO4000Stop, CorrectsTheStatusWordForTheReplacedInstruction) {
    const struct {
        Chip::trPSW before, after;
    } cases[] = {
        {{.firstPC = 0, .secondPC = 9, .bit23 = 1}, {.firstPC = 0, .secondPC = 0x3FF, .bit24 = 1}},
        {{.firstPC = 0, .secondPC = 9}, {.firstPC = 9, .secondPC = 0x3FF, .bit23 = 1}},
        {{.firstPC = 0, .secondPC = 0}, {.firstPC = 0, .secondPC = 0x3FF}},
        {{.firstPC = 8, .secondPC = 9}, {.firstPC = 8, .secondPC = 0x3FF}},
    };
    // The given address replaces secondPC in every row, and the result is the one after it, 0x3FF
    // + 1 = 0x400, without wrapping. If firstPC is 0 and secondPC is not, bit23 decides: when set
    // it moves to bit24, and when clear the old secondPC moves into firstPC and bit23 is set.
    for (const auto& test : cases) {
        Chip::trPSW psw = test.before;
        EXPECT_EQ(Chip::PSWCorrect(&psw, 0x3FF), 0x400U);
        EXPECT_EQ(psw, test.after) << &test - cases;
    }
}

}  // namespace
