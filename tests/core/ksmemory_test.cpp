/*
 * Reads, writes and verifies a memory of bytes, first at a position set by seeking and then at the
 * address held in a buffer.
 */
#include "common/ksmemory.h"

#include <gtest/gtest.h>

#include "common/ksbuffer.h"
#include "support/errors.h"
#include "support/vectormemory.h"

namespace {

TEST(AddressableMemory, SeeksOnlyFromTheStartAndNeverAdvances) {
    VectorMemory memory(256);
    uint8_t byte = 9;
    EXPECT_OK(memory.Write(255, &byte, 1));
    EXPECT_FAILS(memory.Read(256, &byte, 1), keErrorSeek);
    EXPECT_FAILS(memory.Seek(0, static_cast<KSCMemory::teFrom>(2)), keErrorSeek);
    // The write left the position at 255, and neither refused call moved it.
    EXPECT_EQ(memory.Tell(), 255u);
    EXPECT_OK(memory.Verify(&byte, 1));
    EXPECT_FAILS(memory.Clear(), keErrorUnsupported);
}

TEST(AddressableMemory, MovesABufferAtTheAddressThatItCarries) {
    VectorMemory memory(8);
    memory.bytes = {0, 1, 2, 3, 4, 5, 6, 7};
    KSCBuffer buffer(4);
    buffer.Address(3);
    ASSERT_OK(memory.Read(&buffer));
    EXPECT_TRUE(buffer.IsReady());
    EXPECT_OK(memory.Verify(&buffer));

    buffer.Address(8);
    EXPECT_FAILS(memory.Write(&buffer), keErrorSeek);
    buffer.Address(0);
    // Bytes 4, 5 and 6 remain. They differ from 0, 1 and 2 at address 0, and the failed comparison
    // keeps them in the buffer for the write, which then empties it.
    buffer.Consume(1);
    EXPECT_FAILS(memory.Verify(&buffer), keErrorVerify);
    EXPECT_OK(memory.Write(&buffer));
    EXPECT_EQ(memory.bytes, (Bytes{4, 5, 6, 3, 4, 5, 6, 7}));
    EXPECT_EQ(buffer.GetFullness(), 0u);
    EXPECT_FAILS(memory.Read(nullptr), keErrorBadArgument);
}

}  // namespace
