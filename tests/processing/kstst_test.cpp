/*
 * Runs the library's memory test and memory clear against plain arrays and checks the patterns,
 * the number of transfers and the errors. Ram holds the cells and offers a trKCLMemory whose block
 * callbacks get back to it through the context value. RunEveryPass puts such a description through
 * kclMemoryFill with verification on; the tests then look at what the callbacks recorded, or spoil
 * the description first and expect a certain error. Error code and text are compared right after
 * the failing call.
 */
#include "common/kstst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/kststpro.h"
#include "support/errors.h"

namespace {

constexpr uint32_t gknFirst = 0x1F0;
constexpr uint32_t gknElements = 300;

// A memory of `T`, which the library reaches through its block transfers.
template <class T>
class Ram {
public:
    explicit Ram(uint32_t width) {
        // The callbacks are static and know their object only through context, which holds the
        // address of this one. A copied or moved Ram would still transfer to the old object, so it
        // has to stay where it was built.
        memory.width = width;
        memory.context = reinterpret_cast<uintptr_t>(this);
    }

    std::vector<T> cells = std::vector<T>(gknElements);
    // Bits set here are dropped from the cell offset, so addresses that differ only in them share
    // a cell. With 1 << 4, offsets 0x00 and 0x10 both reach cell 0.
    uint32_t deadAddressLines = 0;
    std::vector<T> firstCellWrites;
    int reads = 0;
    trKCLMemory memory{.name = "SRAM",
                       .first = gknFirst,
                       .last = gknFirst + gknElements - 1,
                       .access = trKCLMemory::keReadable | trKCLMemory::keWritable,
                       .blockRead = Read,
                       .blockWrite = Write};

private:
    // An index below gknFirst wraps to a huge unsigned offset, so at() throws for it just as for
    // one past the end.
    T& Cell(uint32_t index) { return cells.at((index - gknFirst) & ~deadAddressLines); }

    static boolean_t Read(uintptr_t context, uint32_t index, void* buffer, uint32_t count) {
        auto& ram = *reinterpret_cast<Ram*>(context);
        for (uint32_t i = 0; i < count; ++i)
            static_cast<T*>(buffer)[i] = ram.Cell(index + i);
        ++ram.reads;
        return TRUE;
    }
    static boolean_t Write(uintptr_t context, uint32_t index, void* buffer, uint32_t count) {
        auto& ram = *reinterpret_cast<Ram*>(context);
        for (uint32_t i = 0; i < count; ++i)
            ram.Cell(index + i) = static_cast<T*>(buffer)[i];
        ram.firstCellWrites.push_back(ram.cells[0]);
        return TRUE;
    }
};

boolean_t RunEveryPass(const trKCLMemory& memory) {
    KSCFill fill;
    fill.SetType(keFillAll | keFillValue);
    fill.SetVerify(TRUE);
    return kclMemoryFill(&memory, &fill);
}

template <class T>
std::vector<T> PatternsOfASoundMemory(uint32_t width) {
    Ram<T> ram(width);
    EXPECT_OK(RunEveryPass(ram.memory));
    // One write and one read per pattern: the 300 elements go through as a single block.
    EXPECT_EQ(ram.reads, 9);
    EXPECT_EQ(ram.firstCellWrites.size(), 9u);
    ram.firstCellWrites.resize(8);  // the last one is random
    return ram.firstCellWrites;
}

// The address pass starts with 0x1F0 and its inverse with ~0x1F0, which is 0xFFFFFE0F in 32 bits,
// 0xE0F in 12 and 0x0F in 8. The eighth pattern is the byte sequence 00 01 02 03, of which the
// first element takes as much as its type holds: 0x00, 0x0001 or 0x00010203.
TEST(MemoryTest, PassesNinePatternsCutToTheWidth) {
    EXPECT_EQ(PatternsOfASoundMemory<uint8_t>(8),
              (std::vector<uint8_t>{0, 0x55, 0xAA, 0xFF, 0x34, 0xF0, 0x0F, 0}));
    EXPECT_EQ(PatternsOfASoundMemory<uint16_t>(12),
              (std::vector<uint16_t>{0, 0x555, 0xAAA, 0xFFF, 0x234, 0x1F0, 0xE0F, 0x001}));
    EXPECT_EQ(PatternsOfASoundMemory<uint32_t>(32),
              (std::vector<uint32_t>{0, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF, 0x12341234, 0x1F0,
                                     0xFFFFFE0F, 0x00010203}));
    EXPECT_EQ(PatternsOfASoundMemory<UINT48>(40)[3].Value(), 0xFF'FFFF'FFFFu);
}

TEST(MemoryTest, CatchesAnAliasedAddressInTheAddressPass) {
    Ram<uint16_t> ram(16);
    // Address 0x200 has offset 0x10 and lands in the cell of 0x1F0, overwriting it. Constant
    // patterns put the same value in both and pass; the address pass reads 0x0200 back at 0x1F0.
    ram.deadAddressLines = 1 << 4;
    EXPECT_FAILS(RunEveryPass(ram.memory), keErrorVerify);
    EXPECT_EQ(LastExtra(), "0x000001F0: 0x0200 != 0x01F0 Pattern Address");
}

TEST(MemoryTest, ClearingWritesOnceAndReadsOnlyIfAsked) {
    // The flag doubles as the expected number of reads. The cells start at 7, so the zeros must
    // come from the clear.
    for (const int verify : {0, 1}) {
        Ram<uint8_t> ram(8);
        ram.cells.assign(gknElements, 7);
        EXPECT_OK(kclMemoryClear(&ram.memory, verify));
        EXPECT_EQ(ram.cells, std::vector<uint8_t>(gknElements));
        EXPECT_EQ(ram.firstCellWrites.size(), 1u);
        EXPECT_EQ(ram.reads, verify);
    }
}

TEST(MemoryTest, UsesTheFunctionsOfItsWidthUpToTheLastAddress) {
    // Static, so that the lambdas below can use it without a capture and still convert to plain
    // function pointers.
    static uint32_t cells[2];
    // The range ends at the highest 32-bit address, where last + 1 wraps to 0. The callbacks fail
    // unless the block begins at 0xFFFFFFFE.
    const trKCLMemory memory{
        .first = 0xFFFFFFFE,
        .last = 0xFFFFFFFF,
        .width = 17,
        .access = trKCLMemory::keReadable | trKCLMemory::keWritable,
        .transfers32 = {[](uint32_t index, void* buffer, uint32_t count) -> boolean_t {
                            std::copy_n(cells, count, static_cast<uint32_t*>(buffer));
                            return index == 0xFFFFFFFE;
                        },
                        [](uint32_t index, void* buffer, uint32_t count) -> boolean_t {
                            std::copy_n(static_cast<uint32_t*>(buffer), count, cells);
                            return index == 0xFFFFFFFE;
                        }}};
    EXPECT_OK(RunEveryPass(memory));
}

TEST(MemoryTest, ReportsWhatIsWrongWithAMemory) {
    static constexpr auto refuse = [](uintptr_t, uint32_t, void*, uint32_t) { return FALSE; };
    // A range whose last equals its first is refused, and 0 to 0xFFFFFFFF spans 2^32 elements, one
    // more than a uint32_t can count.
    const std::pair<void (*)(trKCLMemory&), teError> cases[] = {
        {[](trKCLMemory& memory) { memory.width = 49; }, keErrorBadSize},
        {[](trKCLMemory& memory) { memory.last = memory.first; }, keErrorRange},
        {[](trKCLMemory& memory) { memory.last = 0xFFFFFFFF, memory.first = 0; }, keErrorNoMemory},
        {[](trKCLMemory& memory) { memory.access = trKCLMemory::keReadable; }, keErrorWrite},
        {[](trKCLMemory& memory) { memory.access = trKCLMemory::keWritable; }, keErrorRead},
        {[](trKCLMemory& memory) { memory.blockWrite = refuse; }, keErrorWrite},
        {[](trKCLMemory& memory) { memory.blockRead = refuse; }, keErrorRead},
        {[](trKCLMemory& memory) { memory.blockWrite = nullptr; }, keErrorUnsupported},
        {[](trKCLMemory& memory) { memory.blockRead = nullptr; }, keErrorUnsupported},
    };
    for (const auto& [spoil, error] : cases) {
        Ram<uint8_t> ram(8);
        spoil(ram.memory);
        EXPECT_FAILS(RunEveryPass(ram.memory), error);
        if (error == keErrorUnsupported) {
            EXPECT_NE(LastExtra().find("<SRAM> has no"), std::string::npos) << LastExtra();
        }
    }
}

TEST(MemoryTest, IsReadyOnlyWithADescription) {
    trKCLMemory memory;
    // Neither the name nor the id contains a zero byte, so the length of 16 expected below shows
    // that the name ends without a terminator.
    std::memset(memory.name, 'n', sizeof memory.name);
    memory.id = 0x6E6E6E6E;
    KSCTestMemory test;
    EXPECT_FAILS(test.Init(), keErrorTestSetup);
    EXPECT_FAILS(test.Memory(nullptr), keErrorTestSetup);
    EXPECT_OK(test.Memory(&memory) && test.Init());
    EXPECT_EQ(test.Name().Length(), 16u);

    // Describes only index 0; for index 1 it returns false, which has to surface as a setup error.
    const auto describe = [](trKCLMemory* described, uint32_t index) -> boolean_t {
        described->id = 1;
        return index == 0;
    };
    EXPECT_OK(KSCTestMemory(describe, 0).Init());
    EXPECT_FAILS(KSCTestMemory(describe, 1).Init(), keErrorTestSetup);
}

}  // namespace
