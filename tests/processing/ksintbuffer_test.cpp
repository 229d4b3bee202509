/*
 * Checks when a buffer of integers swaps its bytes and how it keeps track of their order.
 */
#include "common/ksintbuffer.h"

#include <gtest/gtest.h>

#include "common/ksfilasync.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/iogate.h"

namespace {

TEST(IntBuffer, SwapsOnlyWholeWordsOfFourBytesWithinItsFullness) {
    Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8};
    KSCIntBuffer buffer(bytes.data(), 4, 16);
    buffer.Full(6);
    // At 16 bits the swap changes the order mark but no bytes. At 25 bits a word takes four bytes,
    // so of the 6 in use one word is swapped and two bytes stay; the second fix finds native
    // order.
    buffer.EndianSwap();
    EXPECT_FALSE(buffer.IsEndianNative());
    buffer.SetBitWidth(25);
    buffer.EndianFix();
    buffer.EndianFix();
    EXPECT_EQ(bytes, (Bytes{4, 3, 2, 1, 5, 6, 7, 8}));
}

TEST(IntBuffer, FixesForeignWordsAsItReadsThem) {
    const TempDir dir;
    KSCIntBuffer buffer(1, 32);
    buffer.EndianForeign();
    ASSERT_OK(buffer.GetFrom(KSCFileName(dir.Write("image", "abcd").c_str())));
    EXPECT_EQ(std::string(buffer.Content().begin(), buffer.Content().end()), "dcba");
    EXPECT_TRUE(buffer.IsEndianNative());
}

TEST(IntBuffer, WaitsForTheForeignWordsOfAnAsynchronousFile) {
    const TempDir dir;
    IOGate gate;
    KSCIntBuffer buffer(1, 32);
    KSCFileBinaryAsync file(dir.Write("image", "abcdefgh").c_str());
    gate.Hold();
    gate.ReleaseSoon();
    buffer.EndianForeign();
    // The swap needs the bytes in place, so GetFrom has to wait for the read, and it can report
    // the failure below itself.
    ASSERT_OK(buffer.GetFrom(&file));
    EXPECT_EQ(std::string(buffer.Content().begin(), buffer.Content().end()), "dcba");

    gate.Fail();
    buffer.EndianForeign();
    EXPECT_FAILS(buffer.GetFrom(&file), keErrorRead);
}

TEST(IntBuffer, ACountThatOverflowsGetsNoArea) {
    // The area would need 0x100000004 bytes, which wraps to 4 in 32 bits.
    EXPECT_EQ(KSCIntBuffer(0x40000001, 32).Size(), 0U);
}

}  // namespace
