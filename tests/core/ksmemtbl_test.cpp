/*
 * Allocates blocks that a global table tracks and checks what the table reports about leftovers,
 * unknown addresses and sizes too large. The fixture frees whatever a test leaves behind, so the
 * tests need not release every block but share the table and must start with it empty.
 */
#include "common/ksmemtbl.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ksmem.h"
#include "support/errors.h"

namespace {

std::string Describe(const void* block, uint32_t size) {
    return kclFormatString("0x%x, %u bytes", kclMemAddrPhysGet(block), size);
}

std::string Content(const void* block, size_t size) {
    return {static_cast<const char*>(block), size};
}

class TrackedHeap : public testing::Test {
    void TearDown() override { EXPECT_OK(kclMemAllFree()); }
};

TEST_F(TrackedHeap, NamesTheNewestBlockLeftAndRefusesUnknownOnes) {
    void* older = kclMemGAlloc(100);
    void* newer = kclMemGAlloc(5);
    EXPECT_FAILS(kclMemAllFreeCheck(), keErrorUnknownBlock);
    // The table lists the rounded size: 8 bytes for the 5 requested.
    EXPECT_EQ(LastExtra(), "Entry available (" + Describe(newer, 8) + ")");

    int stranger = 0;
    EXPECT_FAILS(kclMemGFree(&stranger), keErrorUnknownBlock);
    EXPECT_EQ(LastExtra(), "Cannot find memory block (" + Describe(&stranger, 0) + "> in table");
    EXPECT_FAILS(kclMemGFree(nullptr), keErrorUnknownBlock);
    KSCAllocEntry unlisted;
    // An entry that is not in the table gives a different error from an unknown address, and both
    // real blocks stay listed.
    EXPECT_FAILS(grAllocTable.Remove(&unlisted), keErrorInternal);
    EXPECT_EQ(grAllocTable.Entries(), 2u);

    EXPECT_OK(kclMemGFree(older));
    EXPECT_OK(kclMemGFree(newer));
    EXPECT_FALSE(kclMemAllFreeCheck()) << "the last error still stands";
    ResetError();
    EXPECT_TRUE(kclMemAllFreeCheck());
}

TEST_F(TrackedHeap, ReallocationKeepsWhatFitsAndZeroesTheRest) {
    // The copy takes 4 bytes with its terminator, and the 4 that are added must read as zero.
    void* block = kclMemGRealloc(kclMemGStrDup("abc"), 8);
    EXPECT_EQ(Content(block, 8), std::string("abc\0\0\0\0\0", 8));
    block = kclMemGRealloc(block, 2);
    EXPECT_EQ(Content(block, 2), "ab");

    int stranger = 0;
    EXPECT_FAILS(kclMemGRealloc(&stranger, 64), keErrorUnknownBlock);
    // Unlike realloc in the C library, a null block does not mean a new allocation.
    EXPECT_FAILS(kclMemGRealloc(nullptr, 64), keErrorUnknownBlock);
    // After a failed call the old block is still owned by the caller, listed and unchanged.
    EXPECT_FAILS(kclMemGRealloc(block, 0xFFFFFFFF), keErrorNoMemory);
    EXPECT_EQ(grAllocTable.Entries(), 1u);
    EXPECT_EQ(Content(block, 2), "ab");
}

TEST_F(TrackedHeap, FillsExtraBytesAndRamps) {
    // The extra bytes follow the requested ones, which are zeroed. Without a source the extra
    // bytes are zero too.
    EXPECT_EQ(Content(kclMemGAllocExtra(2, "xy", 2), 4), std::string("\0\0xy", 4));
    EXPECT_EQ(Content(kclMemGAllocExtra(2, nullptr, 8), 10), std::string(10, '\0'));
    const uint16_t* ramp = kclMemRamp16Alloc(70000);
    // The 16-bit ramp starts again at 65536, so element 69999 holds 69999 - 65536 = 4463.
    EXPECT_EQ(ramp[65536], 0);
    EXPECT_EQ(ramp[69999], 4463);
}

TEST_F(TrackedHeap, SizesNeverWrap) {
    // Rounding this size up would pass 32 bits and leave a tiny block.
    EXPECT_FAILS(kclMemGAlloc(0xFFFFFFFD), keErrorNoMemory);
    // The sum would wrap to 0x10.
    EXPECT_FAILS(kclMemGAllocExtra(0xFFFFFFF0, nullptr, 0x20), keErrorNoMemory);
    EXPECT_FAILS(kclMemRamp16Alloc(0x7FFFFFFF), keErrorNoMemory);
    EXPECT_EQ(LastExtra(), "");
    // Two bytes per element make exactly 2^32, which is 0 in 32 bits. One element fewer gives
    // 0xFFFFFFFE, which fits until it is rounded up.
    EXPECT_FAILS(kclMemRamp16Alloc(0x80000000), keErrorRange);
    EXPECT_EQ(grAllocTable.Entries(), 0u);

    EXPECT_EQ(kclMemMaxAlloc(1000, 8), 1000u);
    // The limit is a count of elements: 0xFFFFFFFF / 8 is 0x1FFFFFFF.
    EXPECT_EQ(kclMemMaxAlloc(0x40000000, 8), 0x1FFFFFFFu);
    EXPECT_EQ(kclMemMaxAlloc(1000, 0), 0u);
}

}  // namespace
