/*
 * Checks how runs of bits map to bytes, including reversed, overlong and out-of-range runs.
 */
#include "common/ksbitarray.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace {

Bytes Image(const KSCBitArray& bits) {
    return {bits.Pointer(), bits.Pointer() + bits.Size()};
}

TEST(BitArray, CountsFromTheLeastSignificantBitOfTheFirstByte) {
    KSCBitArray bits(12);
    // 0xA sets bits 4 and 6; the low three bits of 0xFD then set 7 and 9; the reversed run 5 to 4
    // changes nothing.
    bits.BitsSet(3, 6, 0xA);
    bits.BitsSet(7, 9, 0xFD);
    bits.BitsSet(5, 4, 0xFF);
    EXPECT_EQ(Image(bits), (Bytes{0xD0, 0x02}));
    EXPECT_EQ(bits.BitsGet(4, 9), 0x2Du);
    EXPECT_EQ(bits.BitsGet(7, 6), 0u);

    KSCBitArray copy(bits);
    copy.BooleanSet(0, 2);
    copy.BooleanSet(4, FALSE);
    EXPECT_EQ(Image(copy), (Bytes{0xC1, 0x02}));
    EXPECT_TRUE(bits.BooleanGet(4));
}

TEST(BitArray, RunsEndAfterAWordAndAtTheLastBit) {
    KSCBitArray bits(44);
    bits.BitsSet(20, 0xFFFFFFFF, 0xFFFFFFFF);
    bits.BooleanSet(44, TRUE);
    bits.BooleanSet(1000, TRUE);
    EXPECT_EQ(bits.BitsGet(40, 0xFFFFFFFF), 0xFu);
    EXPECT_EQ(bits.BitsGet(0, 43), 0xFFF00000u);
    // The value supplies 32 bits, so bits 32 to 39 become zero and byte 4 falls from 0xFF to 0.
    bits.BitsSet(0, 39, 0x80000001);
    EXPECT_EQ(Image(bits), (Bytes{0x01, 0, 0, 0x80, 0, 0x0F}));
}

}  // namespace
