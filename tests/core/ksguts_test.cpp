/*
 * Writes and reads words in a memory buffer that either grows or uses a caller's area, and checks
 * that refused transfers leave positions alone.
 */
#include "common/ksguts.h"

#include <gtest/gtest.h>

namespace {

TEST(Guts, GrowsInStepsAndKeepsItsWords) {
    KSCGuts guts;
    // 256 words of 4 bytes fill the first 1024; word 257 forces the growth.
    for (uint32_t word = 0; word <= 256; ++word) {
        ASSERT_EQ(guts.Size(), 1024U);
        ASSERT_TRUE(guts.Put32(word));
    }
    EXPECT_EQ(guts.Size(), 2048U);
    for (uint32_t word = 0; word <= 256; ++word)
        ASSERT_EQ(guts.Get32(), word);
    EXPECT_EQ(guts.Get32(), KSCStream::gknWordBad);
}

TEST(Guts, ATransferThatCannotCompleteChangesNothing) {
    uint8_t memory[8];
    uint8_t bytes[12] = {};
    KSCGuts guts(memory, sizeof memory, FALSE);
    ASSERT_TRUE(guts.PutWords({1, 2}));
    EXPECT_FALSE(guts.Put32(3));
    EXPECT_FALSE(guts.Put(bytes, 0));
    // Added to position 8, this length wraps to 4 in 32 bits and must still be refused.
    EXPECT_FALSE(guts.Put(bytes, 0xFFFFFFFC));
    EXPECT_FALSE(guts.Get(bytes, sizeof bytes));
    EXPECT_EQ(guts.Get32(), 1U);

    EXPECT_TRUE(guts.Rewind());
    EXPECT_EQ(guts.Get32(), KSCStream::gknWordBad);
}

TEST(Guts, NeverReadsBeyondTheAreaOfADescriptor) {
    KSCGuts sender(4);
    sender.Put32(7);
    // Claims 8 filled bytes in an area of 4, so the receiver has to stop after one word.
    sender.Full(8);
    KSCGuts receiver(sender.Struct());
    EXPECT_EQ(receiver.Get32(), 7U);
    EXPECT_EQ(receiver.Get32(), KSCStream::gknWordBad);
    EXPECT_FALSE(KSCGuts(static_cast<KSCBuffer::trBuffer*>(nullptr)).Put32(1));
}

}  // namespace
