/*
 * Checks the number helpers with values worked out by hand: checksums, bit masks, decimal coding,
 * powers, percentages, comparisons and divisions. Many cases sit on either side of a point where
 * 16 or 32 bits overflow or the method of calculation changes. The last tests use test-and-set
 * first alone and then as a lock between threads.
 */
#include "common/ksnumber.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "support/errors.h"

namespace {

TEST(Number, CRCsMatchTheirPublishedCheckValues) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The CRC of the first four digits seeds the rest, so data may be fed in pieces. These
    // variants take the high bit first and do not invert the result.
    const uint32_t head = kclCRC32Generate(digits, 4, 0xFFFFFFFF, 0x04C11DB7);
    EXPECT_EQ(kclCRC32Generate(digits + 4, 5, head, 0x04C11DB7), 0x0376E6E7u);
    EXPECT_EQ(kclCRC16Generate(digits, 9, 0xFFFF, 0x1021), 0x29B1);
    EXPECT_EQ(kclCRC16Generate(digits, 9, 0xFFFF, 0x8005), 0xAEE7);

    const uint32_t words[] = {0xF0, 0x3C};
    // The words are combined by exclusive or with the seed: 0xF0 ^ 0x3C ^ 1 is 0xCD. Without data
    // the seed comes back.
    EXPECT_EQ(kclValues32Checksum(words, 2, 1), 0xCDu);
    EXPECT_EQ(kclValues32Checksum(nullptr, 2, 1), 1u);
}

TEST(Number, MasksHoldAtEveryWordBoundary) {
    for (const uint32_t bits : {0, 1, 31, 32, 33, 40, 48, 63, 64, 200}) {
        // Shifting a 64-bit value by 64 or more is undefined in C++, so the wide cases are given
        // directly.
        const uint64_t expected = bits < 64 ? (uint64_t{1} << bits) - 1 : UINT64_MAX;
        uint32_t words[2];
        kclBitMask64Get(words, bits);
        EXPECT_EQ(KSCUINT64(words[0], words[1]), expected) << bits;
        UINT48 mask;
        kclBitMask48Get(&mask, bits);
        EXPECT_EQ(mask.Value(), expected & 0xFFFFFFFFFFFF) << bits;
    }
}

TEST(Number, ArithmeticWrapsAtItsWidth) {
    EXPECT_EQ(kclValue32DecimalToBCD(90817263), 0x90817263u);
    EXPECT_EQ(kclValue32BCDToDecimal(0x90817263), 90817263u);
    // A is no decimal digit but still counts as 10 units: 1 * 10 + 10.
    EXPECT_EQ(kclValue8BCDToDecimal(0x1A), 20);
    EXPECT_EQ(kclValue8DecimalToBCD(59), 0x59);

    EXPECT_EQ(kclValue32Power(3, 21), 10460353203u % 0x100000000);
    // Powers wrap modulo 2^32, and 3 * 0xAAAAAAAB is 0x200000001, which leaves 1.
    EXPECT_EQ(kclValues32Power(3, 0x7FFFFFFF), 0xAAAAAAABu) << "the inverse of 3";
    EXPECT_EQ(kclValue32Power(0, 0), 1u);
    // The signed version answers 0 where the unsigned one answers 1, and 0 for a negative exponent
    // as well.
    EXPECT_EQ(kclValues32Power(0, 0), 0u);
    EXPECT_EQ(kclValues32Power(1, -1), 0u);

    // The sum is reduced by the limit: 260 - 251 is 9. In the next case the sum, 131069, no longer
    // fits in 16 bits.
    EXPECT_EQ(kclValue16AddWrap(250, 10, 251), 9);
    EXPECT_EQ(kclValue16AddWrap(65534, 65535, 65535), 65534);
    EXPECT_EQ(kclValue32RoundUp(10, 4), 12u);
    // This is already a multiple of 5. Adding 4 before dividing would wrap.
    EXPECT_EQ(kclValue32RoundUp(0xFFFFFFFF, 5), 0xFFFFFFFFu);
    EXPECT_EQ(kclValue32RoundUp(10, 0), 0u);
    EXPECT_EQ(kclValue32ByteScale(0xFF804001, 128), 0x80402000u);
}

TEST(Number, PercentagesTradePrecisionForRange) {
    const std::array<uint32_t, 3> shares[] = {
        {1, 3, 3333},           {5, 0, 10000},          {500000, 1000000, 5000},
        {500000, 5000, 10000},  {429496, 524288, 8191}, {429497, 524288, 8259},
        {524288, 524288, 10082}};
    // Shares are in hundredths of a percent. Up to 429496 the part times 10000 fits in 32 bits and
    // is divided by the whole. Above that the whole is divided by 10000 first: 524288 becomes 52,
    // and 524288 / 52 gives 10082, more than 100%. A divisor of zero answers 10000.
    for (const auto& [part, whole, share] : shares)
        EXPECT_EQ(kclValues32PercentGet(part, whole), share) << part << " of " << whole;
    EXPECT_EQ(kclValues16PercentGet(5, 0), 0u);
    EXPECT_EQ(kclValues32RangePercentGet(100, 125, 200), 2500u);

    EXPECT_EQ(kclValue32PercentGet(429495, 5000), 214747u);
    // From here the value is divided first: 429496 / 10000 is 42, times 5000 is 210000. One less
    // still multiplies first and keeps its precision.
    EXPECT_EQ(kclValue32PercentGet(429496, 5000), 210000u);
    // Above 100% the value comes back as it is.
    EXPECT_EQ(kclValue32PercentGet(429496, 10001), 429496u);
    EXPECT_EQ(kclValue16PercentGet(1000, -5), 0);
}

TEST(Number, ProgressNeverReachesEitherEnd) {
    EXPECT_EQ(kclProgressGet(0, 100), 1u);
    EXPECT_EQ(kclProgressGet(100, 100), 9999u);
    EXPECT_EQ(kclProgressGet(400000, 1), 9999u);
    // A range may run downwards: from 100 to 75 is a quarter of the way to 0.
    EXPECT_EQ(kclProgressRangeGet(100, 75, 0), 2500u);
    EXPECT_EQ(kclProgressRangeGet(5, 5, 5), 1u);

    char text[8];
    kclProgressToStr(text, sizeof text, 1204, TRUE);
    EXPECT_STREQ(text, "12.04%");
    // Without decimals the hundredths are cut off, not rounded.
    kclProgressToStr(text, sizeof text, 1299, FALSE);
    EXPECT_STREQ(text, "12%");
}

TEST(Number, VerifyingReportsTheFirstMismatchByElement) {
    const uint16_t halves[2][4] = {{1, 2, 3, 4}, {1, 2, 0xAB, 5}};
    EXPECT_OK(kclValues16Verify(0x100, halves[0], halves[1], 2));
    EXPECT_FAILS(kclValues16Verify(0x100, halves[0], halves[1], 4), keErrorVerify);
    // The address is the base plus the index of the element, not its byte offset: 0x100 + 2.
    EXPECT_EQ(LastExtra(), "0x00000102: 0x0003 != 0x00AB");

    const UINT48 wide[] = {{1, 2}, {3, 2}};
    EXPECT_FAILS(kclValues48Verify(7, wide, wide + 1, 1), keErrorVerify);
    EXPECT_EQ(LastExtra(), "0x00000007: 0x000100000002 != 0x000300000002");
}

TEST(Number, AByteMismatchShowsItsNeighbours) {
    std::array<uint8_t, 20> first;
    KSCCounterModulo(11).Values8Fill(first.data(), 20, 8);
    auto second = first;
    second[6] = 0xFF;
    EXPECT_FAILS(kclValues8Verify(0, first.data(), second.data(), 20), keErrorVerify);
    // The text shows up to four bytes before the mismatch and seven after it, taken from the first
    // array, with > before the byte that differs. The counter runs from 0 to 0A and starts again.
    EXPECT_EQ(LastExtra(), "0x00000006: 0x06 != 0xFF ( 02 03 04 05>06 07 08 09 0A 00 01 02)");
    second[1] = 0xFF;
    // With three bytes compared, the neighbours stop at both ends of the data.
    EXPECT_FAILS(kclValues8Verify(0, first.data(), second.data(), 3), keErrorVerify);
    EXPECT_EQ(LastExtra(), "0x00000001: 0x01 != 0xFF ( 00>01 02)");
}

TEST(Number, SwapsAndDivisionsGiveWhatTheHandGives) {
    EXPECT_EQ(kclValue32Swap(0x11223344), 0x44332211u);
    EXPECT_EQ(kclValue32Swap(0x000000FF), 0xFF000000u);

    // A count of zero or less must leave the words alone, and the third word shows that a count of
    // 2 stops there.
    for (const int count : {2, 0, -1}) {
        uint32_t words[] = {0x11223344, 0xA0B0C0D0, 0x01020304};
        kclValues32Swap(words, count);
        const bool swapped = count > 0;
        EXPECT_EQ(words[0], swapped ? 0x44332211u : 0x11223344u) << count;
        EXPECT_EQ(words[1], swapped ? 0xD0C0B0A0u : 0xA0B0C0D0u) << count;
        EXPECT_EQ(words[2], 0x01020304u) << count;
    }

    const std::array<uint32_t, 4> divisions[] = {{17, 5, 3, 2},
                                                 {4, 7, 0, 4},
                                                 {0, 3, 0, 0},
                                                 {0xFFFFFFFF, 0x10000, 0xFFFF, 0xFFFF},
                                                 {0xFFFFFFFF, 1, 0xFFFFFFFF, 0}};
    for (const auto& [dividend, divisor, quotient, remainder] : divisions) {
        SCOPED_TRACE(testing::Message() << dividend << " / " << divisor);
        // A starting value that no case expects shows that the remainder is written even when it
        // is 0.
        uint32_t rest = 99;
        EXPECT_EQ(kclValues32RemDiv(dividend, divisor, &rest), quotient);
        EXPECT_EQ(rest, remainder);
        // The 16-bit version takes just the cases whose operands fit it.
        if (dividend <= UINT16_MAX && divisor <= UINT16_MAX) {
            uint16_t rest16 = 99;
            EXPECT_EQ(kclValues16RemDiv(dividend, divisor, &rest16), quotient);
            EXPECT_EQ(rest16, remainder);
        }
    }
    uint16_t rest16 = 0;
    EXPECT_EQ(kclValues16RemDiv(65535, 256, &rest16), 255);
    EXPECT_EQ(rest16, 255);
}

TEST(Number, FindsScalesAndExchangesWords) {
    const uint16_t values[] = {5, 7, 7, 9};
    // The first of two equal values wins, and 9 is not found when the count ends before it.
    const std::array<int, 3> finds[] = {{4, 7, 1}, {4, 9, 3}, {4, 4, -1}, {2, 9, -1}, {0, 5, -1}};
    for (const auto& [count, value, index] : finds)
        EXPECT_EQ(kclValue16Find(values, count, value), index) << value << " in " << count;

    // Each byte by itself: 0x80 * 128 / 255 is 64, 0xFF * 128 / 255 is 128.
    EXPECT_EQ(kclValue16ByteScale(0x80FF, 128), 0x4080);
    EXPECT_EQ(kclValue16ByteScale(0x1234, 255), 0x1234);
    EXPECT_EQ(kclValue16ByteScale(0xFFFF, 0), 0);

    uint32_t a = 1;
    uint32_t b = 0xFFFFFFFF;
    kclBitSwap(&a, &b);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    EXPECT_EQ(b, 1u);
}

TEST(Number, TestAndSetStoresOneOrZeroAndAnswersTheOldWord) {
    uint32_t word = 0;
    EXPECT_EQ(kclBitTestAndSet(&word), 0u);
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(kclBitTestAndSet(&word), 1u);
    word = 0xF0F0;
    EXPECT_EQ(kclBitTestAndClear(&word), 0xF0F0u);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(kclBitTestAndClear(&word), 0u);
    word = 5;
    // Any word other than 0 counts as set. The old word comes back whole, but 1 is stored in its
    // place.
    EXPECT_EQ(kclBitTestAndSet(&word), 5u);
    EXPECT_EQ(word, 1u);
}

TEST(Number, TestAndSetGuardsWhatThreadsShare) {
    uint32_t lock = 0;
    uint32_t count = 0;
    constexpr uint32_t gknRounds = 2000;
    {
        // Leaving this block joins the threads, so the count is final when it is read.
        std::vector<std::jthread> threads;
        for (int n = 0; n < 4; ++n) {
            threads.emplace_back([&] {
                for (uint32_t round = 0; round < gknRounds; ++round) {
                    // The thread that gets 0 back has taken the lock; the others yield and try
                    // again.
                    while (kclBitTestAndSet(&lock) != 0)
                        std::this_thread::yield();
                    // This is a plain variable, so without the lock increments could be lost and
                    // the total fall short of 8000.
                    ++count;
                    kclBitTestAndClear(&lock);
                }
            });
        }
    }
    EXPECT_EQ(count, 4 * gknRounds);
    EXPECT_EQ(lock, 0u);
}

}  // namespace
