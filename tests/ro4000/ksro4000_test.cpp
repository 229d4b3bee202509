/*
 * Drives KSCDeviceRO4000 against a simulated chip and compares register writes, memory contents
 * and errors. A bench joins the simulated chip, a host interface that records writes as address
 * and value pairs, and the driver object under test. UndetectedChipBench leaves detection to the
 * test, while ChipBench starts with a chip that is ready for use. Faults are planted in the
 * simulation, either by ending its acknowledges after a number of accesses or by sticking register
 * bits, and the driver then has to name the failure.
 */
#include "common/ksro4000.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/chips.h"
#include "support/join.h"

namespace {

using namespace std::chrono_literals;
using Chip = KSCDeviceRO4000;
using Writes = WatchedChipInterface::Writes;
using Operation = std::function<boolean_t(Chip&)>;

// The two registers whose writes these tests follow most: the host control word, which halts,
// steps and starts the CPU, and the port through which its PC is loaded and read.
constexpr uint32_t gknHCtl = 0x800038;
constexpr uint32_t gknPCPort = 0x80002C;

TEST(RO4000, DetectsEveryRevisionAndPageSizeAndKeepsTheDRAM) {
    for (const uint32_t revision : {0x4132, 0x4230, 0x4231, 0x4233, 0x4238}) {
        for (const uint32_t pageSize : {256, 512}) {
            SCOPED_TRACE(testing::Message() << std::hex << revision << " " << pageSize);
            UndetectedChipBench bench({static_cast<simro4000::teRevision>(revision), pageSize});
            // Word 0x40000 lies at byte address 0x100000. The page size probe overwrites this word
            // and word 0, so both must hold their values again afterwards.
            bench.sim.DRAM()[0] = 111;
            bench.sim.DRAM()[0x40000] = 222;

            ASSERT_OK(bench.chip.ChipDetect() && bench.chip.Reset());
            EXPECT_EQ(bench.chip.GetRevision(), revision);
            EXPECT_EQ(bench.chip.GetDRAMPageSize(), pageSize);
            EXPECT_EQ(bench.chip.ChipIDGet(), 5U);
            EXPECT_EQ(bench.chip.DMem().Value32Read(0), 111U);
            EXPECT_EQ(bench.chip.DMem().Value32Read(0x40000), 222U);
            bench.chip.DMAEnable();
            // Bit 0x40 selects the page size of 512, so the register also shows that the detected
            // size is put to use.
            EXPECT_EQ(bench.sim.GetRegister(0x800034), pageSize == 512 ? 0xC9000040 : 0xC9000000);
        }
    }
}

TEST(RO4000, StaysUndetectedWhereverDetectionBreaksOffAndIsFoundLater) {
    UndetectedChipBench bench;
    // A clean detection gives the number of accesses; the loop then cuts detection off after 0, 1,
    // 2 and so on up to one short of that number.
    ASSERT_OK(bench.chip.ChipDetect());
    const uint64_t accesses = bench.sim.GetAccessCount();
    for (uint64_t alive = 0; alive < accesses; ++alive) {
        bench.sim.StopAcknowledging(alive);
        ASSERT_FALSE(bench.chip.ChipDetect()) << alive;
        // The chip was detected before the loop, so this value also shows that a failed attempt
        // discards the earlier revision.
        ASSERT_EQ(bench.chip.GetRevision(), 0x7878U) << alive;
    }
    bench.sim.ClearFaults();
    EXPECT_OK(bench.chip.ChipDetect());
}

TEST(RO4000, RefusesItsCPUUntilItIsDetected) {
    UndetectedChipBench bench;
    Chip& chip = bench.chip;
    EXPECT_FAILS(chip.Run(), keErrorDevice);
    EXPECT_FAILS(chip.Halt(), keErrorDevice);
    EXPECT_FAILS(chip.Reset(), keErrorDevice);
    EXPECT_FAILS(chip.ResetAndClear(), keErrorDevice);
    EXPECT_FAILS(chip.CPUSingleStep(), keErrorDevice);
    EXPECT_FAILS(chip.CPUPCSet(0), keErrorDevice);
    // The getter has no failure to report here: it returns 0 and sets no error, unlike the calls
    // above.
    EXPECT_FAILS(chip.CPUPCGet(), keErrorNone);
    // The refusals come from the driver's own state, without touching the chip.
    EXPECT_EQ(bench.sim.GetAccessCount(), 0U);
}

TEST(RO4000, ReportsAChipThatDiesDuringAnOperation) {
    uint32_t words[2] = {};
    const std::map<std::string, Operation> operations{
        {"Reset", &Chip::Reset},
        {"Halt", &Chip::Halt},
        {"CPUPCReset", &Chip::CPUPCReset},
        {"VerifyPCZero", &Chip::VerifyPCZero},
        {"OSBootStrapLoad", &Chip::OSBootStrapLoad},
        {"Resume", &Chip::Resume},
        {"CPUSpeedTest", &Chip::CPUSpeedTest},
        {"CPUStopRun", [](Chip& chip) { return chip.CPUStopRun(0x123, 1000); }},
        {"VLCStart", [](Chip& chip) { return chip.VLCStart(0x1000, TRUE); }},
        {"SemaphoreClearWait", [](Chip& chip) { return chip.SemaphoreClearWait(20); }},
        {"PMem", [&](Chip& chip) { return chip.PMem().Block32Read(0, words, 2); }},
        {"QMem", [&](Chip& chip) { return chip.QMem().Block32Write(0, words, 2); }},
        {"WMem", [&](Chip& chip) { return chip.WMem().Block32Write(0, words, 2); }},
        {"ZMem", [&](Chip& chip) { return chip.ZMem().Block32Write(0, words, 2); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        ChipBench bench;
        // Keeps the driver's state from before the operation. Copying it back in each round drops
        // whatever the failed round left behind, so that the operation makes the same accesses
        // again.
        const Chip fresh(bench.chip);
        const uint64_t before = bench.sim.GetAccessCount();
        ASSERT_OK(operation(bench.chip));
        // The operation has to repeat this number exactly in the later rounds, since the cut-off
        // point is counted from its end.
        const uint64_t accesses = bench.sim.GetAccessCount() - before;

        // Densest near the end, where a failure is most easily taken for success.
        const bool isLong = accesses > 10000;
        // Short operations are cut at 1, 2, ... 32, 34, 36 accesses before the end, with slowly
        // widening gaps. Long ones are cut at 1, 5, 25, 125, five times as far each time, to keep
        // the run short.
        for (uint64_t lost = 1; lost <= accesses; lost += isLong ? lost * 4 : 1 + lost / 32) {
            bench.sim.ClearFaults();
            bench.chip.Copy(fresh);
            // Brings the simulated chip to the same start as well; it must still acknowledge at
            // this point, so the fault is set afterwards.
            ASSERT_OK(bench.chip.ChipReset(TRUE) && bench.chip.IMem().Clear());
            bench.sim.StopAcknowledging(accesses - lost);
            EXPECT_FAILS(operation(bench.chip), keErrorHardwareTimeout);
            ASSERT_EQ(LastExtra(), "Video chip C does not acknowledge") << lost;
        }
    }
}

TEST(RO4000, ReportsAMissingAcknowledgeOnce) {
    ChipBench bench;
    // This read is not acknowledged, but its return value cannot say so. The driver keeps a mark,
    // which Status reports and clears.
    bench.chip.Get(0x900000);
    EXPECT_FAILS(bench.chip.Status(), keErrorHardwareTimeout);
    EXPECT_OK(bench.chip.Status());

    bench.sim.StopAcknowledging();
    // On a detected chip a failed read of the PC does set an error, unlike on an undetected one.
    EXPECT_FAILS(bench.chip.CPUPCGet(), keErrorHardwareTimeout);
}

TEST(RO4000, NamesWhatDoesNotReadBack) {
    // Bits in the mask read back as the given value whatever is written. For example, 0x1000 stuck
    // in the PC port appears as PC 0x004, because that field starts at bit 10. An empty text means
    // that the error carries no further detail.
    const struct {
        uint32_t address, mask, value;
        Operation operation;
        teError code;
        const char* text;
    } cases[] = {
        {gknHCtl, 0xF0000000, 0xF0000000, &Chip::Halt, keErrorDevice, "RO4000 chip will not halt"},
        {gknHCtl, 0xF0, 0x30, &Chip::Reset, keErrorDevice, "HCtl mismatch"},
        {gknHCtl, 0x200, 0, &Chip::CPUPCReset, keErrorVerify, ""},
        {gknHCtl, 0x200, 0, [](Chip& chip) { return chip.RMem().Clear(); }, keErrorVerify, ""},
        {gknHCtl, 0x200, 0x200, &Chip::OSBootStrapLoad, keErrorVerify, ""},
        {0x800024, 1, 1, &Chip::Reset, keErrorVerify, ""},
        {gknPCPort, 0x1000, 0x1000, &Chip::Reset, keErrorVerify,
         "PC not at zero (0x004 [0x004< 0x000])"},
        {0xA00014, 1, 0, [](Chip& chip) { return chip.VLCStart(0, TRUE); }, keErrorVerify, ""},
        {0xA00030, 0x200, 0x200, [](Chip& chip) { return chip.ZMem().Clear(); }, keErrorVerify, ""},
    };
    for (const auto& test : cases) {
        // Gives the row number. It works only because the loop takes the rows by reference; the
        // address of a copy would not lie in the table.
        SCOPED_TRACE(&test - cases);
        ChipBench bench;
        bench.sim.StickBits(test.address, test.mask, test.value);
        EXPECT_FAILS(test.operation(bench.chip), test.code);
        EXPECT_EQ(LastExtra(), test.text);
    }
}

TEST(RO4000, ResetsEachModuleWithItsWordsInOrder) {
    ChipBench bench;
    const uint32_t dram = KSCSimChip::gknUnwrittenDRAM;
    // The page size probe sets the register with bit 0x40 on and off, writes two different words
    // at bytes 0 and 0x100000, and then puts back what was there.
    const Writes probe{{0x800034, 0x49000040},
                       {0x800034, 0x49000000},
                       {0, 0xEDCBA987},
                       {0x100000, 0x12345678},
                       {0, dram},
                       {0x100000, dram}};
    // Bit 0x200 of the control word is set around the writes to the PC port and taken away
    // afterwards.
    const Writes pc{{gknHCtl, 0x50000200}, {gknPCPort, 0x20000000}, {gknPCPort, 0x80000000},
                    {gknHCtl, 0x50000000}, {gknPCPort, 0},          {0x80008C, 0},
                    {0x800088, 0},         {gknHCtl, 0x50000000},   {gknHCtl, 0x50000000}};
    // Expected writes by module number. Module 8 resets just the PC, and module 1 ends with the
    // same sequence, which is why both use pc.
    const std::map<uint32_t, Writes> modules{
        {1,
         Join({{{0xA00020, 0x40000000}, {0xA00024, 0}, {0xA00028, 0}, {0x80006C, 0}, {0x80003C, 0}},
               {{gknHCtl, 0xC0000000},
                {gknHCtl, 0x50000000},
                {gknHCtl, 0xA0000000},
                {gknHCtl, 0xA0000000}},
               {{0x80008C, 0x8C0}, {gknHCtl, 0x60000000}, {gknHCtl, 0x50000000}},
               pc})},
        {2,
         Join(
             {{{0xA00044, 0xFFFEFFFE}},
              probe,
              probe,
              {{0x800034, 0x49000000}, {0xA00000, 0x800000}, {0xA00044, 0x10001}, {0xA00040, 0}}})},
        {3, {{0x800048, 0}, {0x800040, 0}, {0x800044, 0}, {0x800048, 0x40000000}}},
        {4, {{0x800058, 0}, {0x800058, 0x40000000}, {0x800058, 0x40000000}, {0x80006C, 0}}},
        {5, {{0x80005C, 0}, {0x80005C, 0x40000000}, {0x80005C, 0x40000000}, {0x80006C, 0}}},
        {6,
         {{0x800060, 0},
          {0x800060, 0x80105},
          {0xA0002C, 0},
          {0x800060, 0x40000000},
          {0x800064, 0}}},
        {7, {{0x800090, 0}, {0x800090, 0x20}}},
        {8, pc},
    };
    for (const auto& entry : modules) {
        const auto module = static_cast<Chip::teModule>(entry.first);
        EXPECT_EQ(bench.host.WritesOf([&] { EXPECT_OK(bench.chip.ModuleReset(module)); }),
                  entry.second)
            << module;
    }
    // The order is part of the expectation: the DRAM (2) comes first and the CPU (1) last. Module
    // 8 is absent, being contained in 1.
    EXPECT_EQ(bench.host.WritesOf([&] { EXPECT_OK(bench.chip.ChipReset(TRUE)); }),
              Join({{{gknHCtl, 0x50001050}},
                    modules.at(2),
                    modules.at(7),
                    modules.at(6),
                    modules.at(3),
                    modules.at(4),
                    modules.at(5),
                    modules.at(1)}));
    // Modules 4 and 5 are the two video ports, so disabling video amounts to resetting them.
    EXPECT_EQ(bench.host.WritesOf([&] { EXPECT_OK(bench.chip.VideoDisable()); }),
              Join({modules.at(4), modules.at(5)}));
    EXPECT_FAILS(bench.chip.ModuleReset(static_cast<Chip::teModule>(9)), keErrorInvalid);
}

TEST(RO4000, StartsTheCoderAndTheVideoPorts) {
    ChipBench bench;
    // The sevens prove that VLCStart clears both memories, rather than finding them at zero.
    ASSERT_OK(bench.chip.SMem().Value32Write(991, 7) && bench.chip.IMem().Value32Write(1023, 7));
    const Writes all = bench.host.WritesOf([&] { EXPECT_OK(bench.chip.VLCStart(0x81234, FALSE)); });
    const Writes last{{0x800034, 0xC9000000}, {0xA00020, 0xC0000000}, {0x800060, 0x80105},
                      {0x800060, 0xC008010D}, {0x800064, 0},          {0xA00044, 0x10001},
                      {0xA00044, 0x10203},    {0xA00014, 0xFF8048D3}};
    // Only the tail is compared, which needs at least eight recorded writes. The clearing is
    // checked by memory contents instead.
    EXPECT_EQ(Writes(all.end() - 8, all.end()), last);
    EXPECT_EQ(bench.chip.SMem().Value32Read(991), 0U);
    EXPECT_EQ(bench.sim.IMem()[1023], 0U);

    EXPECT_OK(bench.chip.VLCEnable(TRUE) && bench.chip.VideoEnable());
    EXPECT_EQ(bench.sim.GetRegister(0x800060), 0xC0080105);
    EXPECT_EQ(bench.sim.GetRegister(0x800058), 0xE0000000);
    EXPECT_EQ(bench.sim.GetRegister(0x80005C), 0xE0000028);
}

TEST(RO4000, BootstrapsFromTheStartOfTheDRAMAndClearsItAllAgain) {
    ChipBench bench;
    // The load copies DRAM words up to 0x2FF to the same places in IMem. Word 0x300 is the first
    // one beyond it and has to be cleared instead of keeping its 1.
    bench.sim.IMem()[0x300] = 1;
    bench.sim.DRAM()[0x2FF] = 2;
    ASSERT_OK(bench.chip.CPUPCSet(0) && bench.chip.Set(0x800030, 0));
    ASSERT_OK(bench.chip.OSBootStrapLoad() && bench.chip.RMem().Value32Write(31, 3));
    EXPECT_EQ(bench.sim.IMem()[0x2FF], 2U);
    EXPECT_EQ(bench.sim.IMem()[0x300], 0U);

    ASSERT_OK(bench.chip.Run());
    EXPECT_TRUE(bench.chip.IsRunning());
    ASSERT_OK(bench.chip.ResetAndClear());
    // Both sides are asked: the driver's running mark and the simulated CPU itself.
    EXPECT_FALSE(bench.chip.IsRunning() || bench.sim.IsRunning());
    // These held 2 and 3, so the sum is 0 only if both were cleared.
    EXPECT_EQ(bench.sim.IMem()[0x2FF] + bench.sim.GetCPURegister(31), 0U);
}

TEST(RO4000, SetsAndReadsThePC) {
    ChipBench bench;
    Chip& chip = bench.chip;
    Chip::trPC pc;
    ASSERT_OK(chip.CPUPCSet(0x122));
    EXPECT_EQ(chip.CPUPCGet(), 0x122U);
    // Loading a PC takes two writes, first the address before it and then the address itself with
    // the upper bits set. PCGet later returns the two as 0x3FE and 0x3FF.
    const Writes load{
        {gknHCtl, 0x50000250}, {gknPCPort, 0x3FE}, {gknPCPort, 0xE00003FF}, {gknHCtl, 0x50000050}};
    EXPECT_EQ(bench.host.WritesOf([&] { EXPECT_OK(chip.CPUPCSet(0x3FF)); }), load);
    ASSERT_OK(chip.PCGet(&pc));
    EXPECT_EQ(pc, (Chip::trPC{0x3FE, 0x3FF, TRUE}));
    // 0x3FF is the highest PC, as the field has ten bits.
    EXPECT_FAILS(chip.CPUPCSet(0x400), keErrorRange);

    ASSERT_OK(chip.Run());
    // PCGet refuses a running CPU and zeroes its result, while CPUPCGet still answers and leaves
    // the CPU running.
    EXPECT_FAILS(chip.PCGet(&pc), keErrorUnsupported);
    EXPECT_EQ(pc, Chip::trPC{});
    EXPECT_EQ(chip.CPUPCGet(), 0x3FFU);
    EXPECT_TRUE(bench.sim.IsRunning());
}

TEST(RO4000, SplitsTheStatusWordIntoItsFields) {
    ChipBench bench;
    // 0x155 goes to bits 2 to 11, 0x2AB to bits 12 to 21, the seven single bits to 22 to 28, and
    // the two 2s to bits 0 to 1 and 30 to 31. Their alternating bits make a field shifted by one
    // place show up at once.
    const Chip::trPSW fields{0x155, 0x2AB, 2, 1, 0, 1, 1, 0, 1, 1, 2};
    ASSERT_OK(bench.chip.PSWSet(&fields));
    EXPECT_EQ(bench.sim.GetRegister(0x800088), 0x9B6AB556);
    Chip::trPSW read;
    ASSERT_OK(bench.chip.PSWGet(&read));
    EXPECT_EQ(read, fields);
}

TEST(RO4000, StepsAgainForAnUnfinishedStepAndForAStuckInstruction) {
    ChipBench bench;
    const Writes::value_type all{gknHCtl, 0xA0000000}, halt{gknHCtl, 0x50000000};
    const auto step = [&] {
        return bench.host.WritesOf([&] { EXPECT_OK(bench.chip.CPUStepsAllRun(2)); });
    };
    ASSERT_OK(bench.chip.Set(0x80008C, 0x02C14000));
    EXPECT_EQ(step(), (Writes{all, all, halt}));

    bench.chip.SetOptions({.fixStepInstruction = true});
    // The option replaces the instruction by 0 and steps once with 0x60000000 between the two
    // steps. This happens a single time, because the register holds 0 from then on.
    EXPECT_EQ(step(), (Writes{all, {0x80008C, 0}, {gknHCtl, 0x60000000}, all, halt}));

    // Bit 30 of the port stuck at one looks like an unfinished step. Each of the two steps is
    // therefore repeated once, giving four writes before the halt.
    bench.sim.StickBits(gknPCPort, 0x40000000, 0x40000000);
    EXPECT_EQ(step(), (Writes{all, all, all, all, halt}));
}

TEST(RO4000, FollowsTheBoardsHostControlOptions) {
    UndetectedChipBench bench;
    // Has to come before detection, which already uses the control word.
    bench.chip.SetOptions({.hostControlBit3 = true, .deviceIDEnable = false});
    ASSERT_OK(bench.chip.ChipDetect());
    for (const auto& [address, value] :
         bench.host.WritesOf([&] { EXPECT_OK(bench.chip.Reset()); })) {
        if (address == gknHCtl) {
            // Bit 3 must be on, and bit 0x1000 and the bits 0xF0 off. The default word 0x50001050
            // would give 0x1050 here.
            ASSERT_EQ(value & 0x10F8, 8U);
        }
    }
    EXPECT_EQ(bench.chip.ChipIDGet(), 5U);
}

TEST(RO4000, WaitsForTheSemaphoreInStepsOf10ms) {
    ChipBench bench;
    // Another 10 ms are waited only while more than 10 ms remain. From 25 that leaves 15, then 5,
    // so 20 ms pass; from 30 it leaves 20, then 10, again 20 ms.
    for (const auto& [budget, waited] :
         std::map<uint32_t, int>{{0, 0}, {7, 0}, {10, 0}, {25, 20}, {30, 20}}) {
        const auto start = bench.set.Now();
        EXPECT_FAILS(bench.chip.SemaphoreSetWait(budget), keErrorHardwareTimeout);
        EXPECT_EQ(bench.set.Now() - start, waited * 1ms) << budget;
    }
    // Sets the semaphore in the middle of a wait, as the chip would, and returns the time
    // unchanged so that the wait keeps its length.
    bench.host.onWait = [&](uint32_t time) {
        bench.chip.SemaphoreSet();
        return time;
    };
    EXPECT_OK(bench.chip.SemaphoreSetWait(20));
    EXPECT_FAILS(bench.chip.SemaphoreClearWait(20), keErrorHardwareTimeout);
    EXPECT_TRUE(bench.chip.SemaphoreGetAndClear());
    EXPECT_OK(bench.chip.SemaphoreClearWait(0));
}

TEST(RO4000, TalksToTheVariableLengthDecoder) {
    ChipBench bench;
    Chip& chip = bench.chip;
    chip.VLDCmdSet(Chip::keVLDCmdLast);
    chip.VLDCmdSet(static_cast<Chip::teVLDCmd>(27));
    // Command 27 lies beyond the last one and is ignored, so the register keeps 26.
    EXPECT_EQ(bench.sim.GetRegister(0x800090), 26U);

    bench.sim.StickBits(0x800090, 0xFFFFFFFF, 0x40010123);
    EXPECT_EQ(chip.VLDValueGet(), 0x8123U);

    // While bit 31 stays set no value is taken. The calls give up after a bounded number of reads,
    // 100 for the two together, return 0xFFFF and leave the timeout for Status.
    bench.sim.StickBits(0x800090, 0x80000000, 0x80000000);
    const uint64_t before = bench.sim.GetAccessCount();
    EXPECT_EQ(chip.VLDValueGet(), 0xFFFFU);
    EXPECT_EQ(chip.VLDValueGet(), 0xFFFFU);
    EXPECT_EQ(bench.sim.GetAccessCount() - before, 100U);
    EXPECT_FAILS(chip.Status(), keErrorHardwareTimeout);
}

TEST(RO4000, ACopyHasItsOwnMemoriesAndRunningMark) {
    ChipBench bench;
    ASSERT_OK(bench.chip.Run());
    Chip copy(bench.chip);
    EXPECT_EQ(copy.Name(), "RO4000");
    EXPECT_EQ(bench.chip.Name(), "RO4000");
    EXPECT_TRUE(copy.IsA(keClassDeviceRO4000) && copy.IsA(keClassDeviceCPU));
    EXPECT_TRUE(copy.IsDetected());
    EXPECT_FALSE(copy.IsRunning());

    bench.sim.StopAcknowledging();
    // If the memory objects of the copy still belonged to the original, the mark would be set
    // there instead.
    copy.DMem().Value32Read(0);
    EXPECT_TRUE(copy.IsNoAcknowledge());
    EXPECT_FALSE(bench.chip.IsNoAcknowledge());
}

TEST(RO4000, ACopyTakesOverTheMeasuredSpeedAndTheAcknowledgeMark) {
    ChipBench bench;
    // Keeps the output printed meanwhile out of the test log.
    testing::internal::CaptureStdout();
    // The measured speed is kept after three tests; from then on the getter answers without
    // spending simulated time.
    for (int test = 0; test < 3; ++test)
        ASSERT_EQ(bench.chip.CPUSpeedGet(), 54000000U);
    bench.chip.SetNoAcknowledge();
    Chip copy(bench.chip);
    const auto measured = bench.set.Now();
    EXPECT_EQ(copy.CPUSpeedGet(), 54000000U);  // without a fourth test
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bench.set.Now(), measured);
    // Both objects carry a mark of their own, so reporting it on one does not clear it on the
    // other.
    EXPECT_FAILS(copy.Status(), keErrorHardwareTimeout);
    EXPECT_FAILS(bench.chip.Status(), keErrorHardwareTimeout);

    copy.SetNoAcknowledge();
    bench.chip.Copy(copy);
    EXPECT_FAILS(bench.chip.Status(), keErrorHardwareTimeout);
    // The original has just reported and lost its mark. Copying it back replaces the one still set
    // in copy, so the absence of a mark is copied too.
    copy.Copy(bench.chip);
    EXPECT_OK(copy.Status());
}

}  // namespace
