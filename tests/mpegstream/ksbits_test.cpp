/*
 * Checks that bit fields may straddle byte borders and that the writer and the reader stop at the
 * end of their buffer.
 */
#include "common/ksbits.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace {

TEST(Bits, FieldsCrossBytesAndStopAtTheEnd) {
    Bytes bytes(6, 0x55);
    KSCBitWriter writer(bytes);
    writer.Write(3, 0b11101);
    writer.Write(32, 0x89ABCDEF);
    writer.WriteOnes(2);
    writer.Align();
    EXPECT_EQ(writer.BytesWritten(), 5u);
    EXPECT_FALSE(writer.IsOverrun());
    // Only 8 bits remain, so just the top byte C3 of this field is stored; reading past it gives
    // zeros.
    writer.Write(20, 0xC3FFF);
    writer.Write(8, 0xFF);
    EXPECT_TRUE(writer.IsOverrun());
    EXPECT_EQ(bytes, (Bytes{0xB1, 0x35, 0x79, 0xBD, 0xF8, 0xC3}));

    KSCBitReader reader(bytes);
    EXPECT_EQ(reader.Read(3), 0b101u);
    EXPECT_EQ(reader.Read(32), 0x89ABCDEFu);
    reader.Skip(5);
    EXPECT_EQ(reader.BitsLeft(), 8u);
    EXPECT_EQ(reader.Read(12), 0xC30u);
    EXPECT_TRUE(reader.IsOverrun());
}

}  // namespace
