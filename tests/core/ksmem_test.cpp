/*
 * Checks aligned allocation, printing of addresses, and copying within ring buffers. The
 * allocation tests also cover a block that cannot be pinned, which is still usable and must be
 * freed with its size.
 */
#include "common/ksmem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/kspin.h"
#include "support/errors.h"

namespace {

TEST(Memory, WholePagesArePageAligned) {
    const auto page = static_cast<uint32_t>(getpagesize());
    void* block = kclMemAlignAlloc(2 * page);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(kclMemAddrPhysGet(block) % page, 0u);
    kclMemAlignFree(block, 2 * page);
    kclMemAlignFree(nullptr, page);
}

TEST(Memory, ABlockThatCannotBePinnedIsReportedAndStillHandedOut) {
    kclPinRefuse(true);
    testing::internal::CaptureStderr();
    void* block = kclMemAlignAlloc(1000);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The refusal is switched off before any assertion can leave the test.
    kclPinRefuse(false);

    ASSERT_NE(block, nullptr);
    // The length is printed in hexadecimal: 3e8 is 1000.
    EXPECT_TRUE(printed.starts_with(
        kclFormatString("kclMemAlignAlloc(): Couldn't mpin(address %X, len 3e8)\nmpin(): ",
                        kclMemAddrPhysGet(block))))
        << printed;
    EXPECT_EQ(LastError(), keErrorNone);
    kclMemAlignFree(block, 1000);
}

TEST(Memory, AnAddressIsCutToItsArea) {
    const auto* address = reinterpret_cast<const void*>(uintptr_t{0x7FFF12345678});
    char text[32];
    EXPECT_EQ(kclMemToStr(text, sizeof text, address), 14);
    EXPECT_STREQ(text, "0x7fff12345678");
    // An area of 12 holds 11 characters and the terminator.
    EXPECT_EQ(kclMemToStr(text, 12, address), 11);
    EXPECT_STREQ(text, "0x7fff12345");
}

TEST(Memory, RingCopiesContinueAtTheStart) {
    uint8_t ring[] = {'a', 'b', 'c', 'd', 'e'};
    char out[8] = {};
    // Offset 5 equals the ring's size and so means its start.
    kclMemRingGet(out, ring, 5, 5, 2);
    EXPECT_STREQ(out, "ab");
    kclMemRingGet(out, ring, 5, 3, 7);
    EXPECT_STREQ(out, "deabcde");

    // Bytes move one by one from offset 4 to offset 1. The third is read from offset 1, which the
    // first has already overwritten with e, so b is lost.
    kclMemRingCopy(ring, 5, 1, 4, 3);
    EXPECT_EQ(std::string(ring, ring + 5), "aeaee");
    kclMemSwap(ring, ring + 3, 2);
    EXPECT_EQ(std::string(ring, ring + 5), "eeaae");
}

}  // namespace
