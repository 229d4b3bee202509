/*
 * Sets registers in two in-memory chip images and compares the resulting bytes.
 */
#include "common/kssaa7188a.h"

#include <gtest/gtest.h>

#include "common/kssaa7152.h"
#include "support/files.h"

namespace {

TEST(SAA7188A, ChangesOnlyItsOwnBits) {
    KSCDeviceSAA7188A::CSettings image;
    image.Pointer()[0x61] = 0x81;
    image.Pointer()[0x6C] = 0x80;
    image.SetRTCE(TRUE);
    image.SetReset();
    image.TogglePRCV2();
    image.HTrigger(0x1234);

    Bytes expected(126);
    // SetRTCE contributes 0x08 to 0x81; ClearReset later removes both upper bits, 0xC0, which
    // turns 0xC9 into 0x09.
    expected[0x61] = 0xC9;
    expected[0x6C] = 0x81;
    expected[0x6E] = 0x34;
    expected[0x6F] = 0x12;
    EXPECT_EQ(Bytes(image.Pointer(), image.Pointer() + image.Size()), expected);

    image.ClearReset();
    EXPECT_EQ(image[0x61], 0x09);
    image.SetRTCE(FALSE);
    image.TogglePRCV2();
    EXPECT_EQ(image[0x61], 0x01);
    EXPECT_EQ(image[0x6C], 0x80);

    image.Dealloc();
    // Writing after Dealloc must have no effect: the byte reads 0, not 1.
    image.HTrigger(1);
    EXPECT_EQ(image[0x6E], 0);
}

TEST(SAA7152, ACopyOfTheImageHasItsOwnRegister) {
    KSCDeviceSAA7152::CSettings image;
    image.BitsSet(0, 7, 0x5A);
    const KSCDeviceSAA7152::CSettings copy(image);
    // Zeroing the original shows whether the copy shares its storage.
    image.BitsSet(0, 7, 0);
    EXPECT_EQ(copy.Size(), 1u);
    EXPECT_EQ(copy[0], 0x5A);
}

}  // namespace
