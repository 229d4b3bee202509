/*
 * Drives the chip object's thirteen memory views against a simulated RO4000. Contents are written
 * through one call and read back through another, or looked up directly in the simulator's
 * registers, IMem and DRAM, so that an error made the same way in both directions can still show.
 * Further tests record the single register writes behind an access and compare them with expected
 * words. Every test builds its own ChipBench, so no state passes between tests, and the random
 * contents come from fixed seeds, so a failure repeats.
 */
#include "common/ksro4000mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/chips.h"

namespace {

using Chip = KSCDeviceRO4000;
using Memory = KSCDeviceRO4000Memory;
using WideMemory = KSCDeviceRO4000MemoryWide;
using Words = std::vector<uint32_t>;
using WideWords = std::vector<UINT48>;

Words RandomWords(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Words words(count);
    for (uint32_t& word : words)
        word = static_cast<uint32_t>(random());
    return words;
}

// The upper part must fit in four bits for a word of 36. The remainder of 17 depends on the whole
// word, and the second remainder folds 16 back to 0: 33 gives 16 and then 0, while 20 gives 3.
WideWords RandomWideWords(uint32_t count, uint32_t seed) {
    WideWords words;
    for (const uint32_t word : RandomWords(count, seed))
        words.push_back({static_cast<uint16_t>(word % 17 % 16), word});
    return words;
}

Words Read(Memory& memory, uint32_t index, uint32_t count) {
    Words words(count);
    EXPECT_OK(memory.Block32Read(index, words.data(), count));
    return words;
}

// Element i belongs to index GetFirstIndex() + i, which matters for RMem, whose indexes start at
// 1.
WideWords ReadAll(WideMemory& memory) {
    WideWords words(memory.Size());
    EXPECT_OK(memory.Block36Read(memory.GetFirstIndex(), words.data(), memory.Size()));
    return words;
}

// Restores at once what it has saved, so that looking at the context does not change it for the
// next memory in the caller's loop.
Chip::trCPU Context(Chip& chip) {
    Chip::trCPU context;
    EXPECT_OK(chip.CPUContextSave(&context) && chip.CPUContextRestore(&context));
    return context;
}

TEST(RO4000Memory, AllThirteenRoundTripAndLeaveTheCPUAsItWas) {
    // The two register blocks are tried where their registers are plain.
    const struct {
        // The rows must stay in the order of the type numbers, because the loop casts a row's
        // position to the type. No count is below 4, as the loop also uses the words at first + 1
        // and first + 2.
        const char* name;
        uint32_t size, first, count;
    } byType[] = {
        {"AMem", 8, 0, 8},       {"DMem", 0x80000, 0x3F000, 0x2000},
        {"IMem", 1024, 0, 1024}, {"PMem", 4, 0, 4},
        {"QMem", 8, 0, 8},       {"RMem", 31, 1, 31},
        {"SMem", 992, 900, 92},  {"WMem", 192, 0, 192},
        {"ZMem", 16, 0, 16},     {"VAFIFO", 32, 0, 32},
        {"VBFIFO", 32, 0, 32},   {"GBus", 64, 48, 16},
        {"WBus", 32, 18, 14},
    };
    for (const Chip::teState state : {Chip::keStateHalt, Chip::keStateRun}) {
        ChipBench bench({simro4000::keRevisionB1, 512});
        // At the end of IMem, so that no random word is taken for a trap.
        const Chip::trCPU context{{0x3FE, 0x3FF, TRUE}, 0x77, 0x1234, 0x89ABCDEF, state};
        // Set once for all the memories, so a view that spoils the context is named by the first
        // comparison that fails.
        ASSERT_OK(bench.chip.CPUContextRestore(&context));

        for (uint32_t type = 0; type < std::size(byType); ++type) {
            const auto& [name, size, first, count] = byType[type];
            SCOPED_TRACE(name);
            Memory& memory = *bench.chip.GetMemoryByType(static_cast<Memory::teType>(type));
            EXPECT_EQ(memory.Name(), name);
            EXPECT_EQ(memory.GetType(), type);
            EXPECT_EQ(memory.Size(), size);

            // The type is the seed, so each memory gets different words and one view cannot pass
            // with another's contents.
            Words words = RandomWords(count, type);
            ASSERT_OK(memory.Block32Write(first, words.data(), count));
            // The assignment changes the expected words too. The block read below must therefore
            // show the single write in the middle of the block.
            ASSERT_OK(memory.Value32Write(first + 2, words[2] = 0xC0FFEE));
            EXPECT_EQ(Read(memory, first, count), words);
            EXPECT_EQ(memory.Value32Read(first + 1), words[1]);
            EXPECT_EQ(Context(bench.chip), context);
        }
        // The types run from 0 to 12, so 13 is the first one without a memory.
        EXPECT_EQ(bench.chip.GetMemoryByType(static_cast<Memory::teType>(13)), nullptr);
    }
}

TEST(RO4000Memory, WideOnesKeep36BitsAndDisturbNoOther) {
    ChipBench bench;
    Chip& chip = bench.chip;
    const Words code = RandomWords(40, 9);
    // IMem and AMem are filled first and compared last, to show that the wide transfers put back
    // whatever they use of them.
    ASSERT_OK(chip.IMem().Block32Write(0, code.data(), 40) && chip.AMem().Value32Write(0, 42));

    WideMemory* const memories[] = {&chip.RMem(), &chip.PMem(), &chip.QMem(), &chip.SMem(),
                                    &chip.ZMem()};
    // Comparing waits until all five memories are written. A write that damages a memory filled
    // earlier would go unseen if each were checked at once.
    std::vector<WideWords> contents;
    for (WideMemory* memory : memories) {
        WideWords words = RandomWideWords(memory->Size(), memory->GetType());
        const uint32_t first = memory->GetFirstIndex();
        ASSERT_OK(memory->Block36Write(first, words.data(), memory->Size()));
        // For RMem this is register 1 + 3 = 4, which is read from the simulator below as 0x9 << 32
        // | 0x87654321 = 0x987654321.
        ASSERT_OK(memory->Value36Write(first + 3, words[3] = {0x9, 0x87654321}));
        UINT48 word;
        ASSERT_OK(memory->Value36Read(first + 2, &word));
        EXPECT_EQ(word, words[2]);
        contents.push_back(words);
    }
    // Writing WMem stages its words in SMem, so this comes before the comparison, which then also
    // proves that SMem was restored.
    ASSERT_OK(chip.WMem().Value32Write(133, 1));

    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(ReadAll(*memories[i]), contents[i]) << memories[i]->Name().Text();
    EXPECT_EQ(bench.sim.GetCPURegister(4), 0x987654321U);
    EXPECT_EQ(Read(chip.IMem(), 0, 40), code);
    EXPECT_EQ(chip.AMem().Value32Read(0), 42U);
    EXPECT_EQ(bench.sim.GetRegister(0x800048), 0x40000000U);
    EXPECT_EQ(bench.sim.GetRegister(0x800060), 0x40000000U);
}

// Both words start as 0xF00000001, and only word 0 is written narrowly. In ZMem word 1 keeps its
// upper bits, but in QMem it drops to 1.
TEST(RO4000Memory, ANarrowWriteClearsTheUpperBitsOfItsWordAndOfAllOfQ) {
    ChipBench bench;
    const WideWords ones(2, {0xF, 1});
    for (WideMemory* memory : std::vector<WideMemory*>{&bench.chip.ZMem(), &bench.chip.QMem()}) {
        ASSERT_OK(memory->Block36Write(0, ones.data(), 2) && memory->Value32Write(0, 2));
        const WideWords words = ReadAll(*memory);
        EXPECT_EQ(words[0], (UINT48{0, 2}));
        EXPECT_EQ(words[1].Value(), memory == &bench.chip.QMem() ? 1U : 0xF00000001U);
    }
}

TEST(RO4000Memory, IndexesWrapAtTheEnd) {
    ChipBench bench;
    Chip& chip = bench.chip;
    const Words words{1, 2, 3, 4};
    for (Memory* memory :
         std::vector<Memory*>{&chip.AMem(), &chip.IMem(), &chip.PMem(), &chip.QMem(), &chip.WMem(),
                              &chip.ZMem(), &chip.VAFIFO(), &chip.VBFIFO()}) {
        SCOPED_TRACE(memory->Name().Text());
        // The first two words fill the last two places, and the other two go on at index 0. In
        // PMem, with 4 words, the indexes are 2, 3, 0 and 1.
        ASSERT_OK(memory->Block32Write(memory->Size() - 2, words.data(), 4));
        EXPECT_EQ(Read(*memory, memory->Size() - 2, 4), words);
        EXPECT_EQ(Read(*memory, 0, 2), (Words{3, 4}));
        // Whole multiples of the size drop out: for AMem index 41 is 5 * 8 + 1 and so means index
        // 1, which holds the 4.
        EXPECT_EQ(memory->Value32Read(5 * memory->Size() + 1), 4U);
    }
    bench.sim.DRAM()[1] = 5;
    // In DMem a single index wraps, 0x80001 to 1, but a block that crosses the end is not split
    // and fails with a timeout.
    EXPECT_EQ(chip.DMem().Value32Read(0x80001), 5U);
    EXPECT_FAILS(chip.DMem().Block32Write(0x7FFFE, words.data(), 4), keErrorHardwareTimeout);
}

TEST(RO4000Memory, UsesTheChipsOwnInstructionsAndWindows) {
    ChipBench bench;
    Chip& chip = bench.chip;
    // What an action writes to one register, leaving out the zeros that restore it.
    const auto written = [&](uint32_t address, const std::function<void()>& action) {
        Words values;
        for (const auto& write : bench.host.WritesOf(action)) {
            if (write.first == address && write.second != 0)
                values.push_back(write.second);
        }
        return values;
    };
    constexpr uint32_t ir = 0x80008C;
    EXPECT_EQ(written(ir, [&] { chip.RMem().Value32Read(23); }), (Words{0x5E008000}));
    // The low five bits of the second word are 25 for register 25, and 24 + 2 = 26 for word 2 of
    // PMem. The word written before it differs between the two memories.
    EXPECT_EQ(written(ir, [&] { EXPECT_TRUE(chip.RMem().Value32Write(25, 0)); }),
              (Words{0x9C0, 0x13D9}));
    EXPECT_EQ(written(ir, [&] { EXPECT_TRUE(chip.PMem().Value36Write(2, {})); }),
              (Words{0x980, 0x13DA}));
    EXPECT_EQ(written(ir, [&] { chip.QMem().Value32Read(3); }), (Words{0x980, 0x6E008000}));
    // SMem is addressed in bytes: word 3 lies at 3 * 4 = 0x0C in its window. By the same factor
    // 0xC00004 below is word 1.
    EXPECT_EQ(written(0x800024, [&] { EXPECT_TRUE(chip.SMem().Value32Write(3, 9)); }),
              (Words{0xC0000C, 9}));
    // Four words of SMem are saved, and then this group's first word is staged second.
    const Words staged = written(0x800024, [&] { EXPECT_TRUE(chip.WMem().Value32Write(0x84, 9)); });
    EXPECT_EQ((Words{staged.at(5), staged.at(6)}), (Words{0xC00004, 9}));
    EXPECT_EQ(written(0x80002C, [&] { Read(chip.IMem(), 6, 2); }).at(0), 0xC0000006);
    EXPECT_EQ(written(0x800058, [&] { EXPECT_TRUE(chip.VAFIFO().Value32Write(31, 0)); }),
              (Words{0x47C00008, 0x40000000}));
    EXPECT_EQ(written(0x800060, [&] { chip.ZMem().Value32Read(0); }).at(19), 0x40000000U | 25 << 9);

    // The 36 bits are kept as four entries of nine, each a byte with one bit of 0xA (1010) on top.
    // So 0xFF becomes 0x1FF, 0xAB stays, 0x00 becomes 0x100 and 0x01 stays.
    ASSERT_OK(chip.ZMem().Value36Write(0, {0xA, 0xFFAB0001}));
    for (const auto& [select, entry] : {std::pair{0U, 0x1FFU}, {8, 0xAB}, {1, 0x100}, {9, 1}}) {
        ASSERT_OK(chip.Set(0x800060, select << 9));
        EXPECT_EQ(chip.Get(0xA00030), entry);
    }
}

TEST(RO4000Memory, TransfersBytesAtWordPositionsAndVerifiesAndClears) {
    ChipBench bench;
    Memory& dram = bench.chip.DMem();
    const Words words{0x11, 0x22, 0x33};
    // Only whole words are transferred. Of 11 bytes the first 8 arrive, and the word at 0x7FFFF
    // keeps its initial 0xA5A5A5A5, as the failing comparison below shows.
    ASSERT_OK(dram.Write(0x7FFFD, words.data(), 11));
    EXPECT_EQ(bench.sim.DRAM()[0x7FFFE], 0x22U);
    // Verify takes no position and compares from where the last Write began, so no other Write may
    // come between them.
    EXPECT_OK(dram.Verify(words.data(), 8));
    EXPECT_FAILS(dram.Verify(words.data(), 12), keErrorVerify);
    EXPECT_EQ(LastExtra(), "0x0007FFFF: 0xA5A5A5A5 != 0x00000033");

    uint8_t unaligned[6] = {};
    // Five bytes hold one whole word, so four are delivered and the fifth stays 0. The odd target
    // address must not matter.
    ASSERT_OK(dram.Read(0x7FFFF, unaligned + 1, 5));
    EXPECT_EQ(std::count(unaligned, unaligned + 6, 0xA5), 4);

    const uint64_t before = bench.sim.GetAccessCount();
    ASSERT_OK(dram.Clear());
    // 0x80000 words in 256 accesses make 2048 words for each, so clearing must go in blocks and
    // not word by word.
    EXPECT_EQ(bench.sim.GetAccessCount() - before, 256U);
    EXPECT_EQ(std::count(bench.sim.DRAM().begin(), bench.sim.DRAM().end(), 0U), 0x80000);
}

TEST(RO4000Memory, ChangesPartsOfRegisters) {
    ChipBench bench;
    // AMem has 8 words, so index 9 means 1. The same register is index 41 of GBus, at 0x800000 +
    // 41 * 4 = 0x8000A4.
    ASSERT_OK(bench.chip.AMem().Value16Write(9, 0xBEEF));
    // The first value says which bits to keep and the second is merged in: 0xBEEF & 0xFF00 is
    // 0xBE00, and with 0x70001 it becomes 0x7BE01.
    bench.chip.GBus().Value32Change(41, 0xFF00, 0x70001);
    EXPECT_EQ(bench.sim.GetRegister(0x8000A4), 0x7BE01U);
    EXPECT_EQ(bench.chip.AMem().Value16Read(1), 0xBE01);
}

TEST(RO4000Memory, ASingleWordLeavesItsFailureForTheChipsStatus) {
    ChipBench bench;
    bench.sim.StopAcknowledging();
    EXPECT_FAILS(bench.chip.DMem().Value32Write(0, 1), keErrorHardwareTimeout);
    EXPECT_FAILS(bench.chip.Status(), keErrorHardwareTimeout);
    // A single read has no place for an error code and returns all ones, which could also be real
    // contents. Only the chip's status tells them apart.
    EXPECT_EQ(bench.chip.RMem().Value32Read(1), 0xFFFFFFFF);
}

}  // namespace
