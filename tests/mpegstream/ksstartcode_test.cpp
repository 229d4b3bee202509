/*
 * Checks the search for the start code prefix 00 00 01 and the copy that notes where prefixes lie.
 * Fixed cases cover the edges of a range, and random buffers are compared with a slow search that
 * is simple enough to check by eye. The search returns the end of the range when there is no whole
 * prefix in it. Bytes outside the range must not affect the result, so many cases place part of a
 * prefix just beyond an edge.
 */
#include "common/ksstartcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/files.h"

namespace {

// The plain reading of the contract, byte by byte.
const uint8_t* FirstPrefix(const uint8_t* begin, const uint8_t* end) {
    // Comparing the distance left, and not at + 3 with end, never forms a pointer beyond the
    // range, and a range under three bytes falls straight through.
    for (const uint8_t* at = begin; end - at >= 3; ++at) {
        if (at[0] == 0 && at[1] == 0 && at[2] == 1)
            return at;
    }
    return end;
}

TEST(StartCode, IsFoundAtEveryOffsetButOnlyWhenThePrefixIsWhole) {
    // Filler 00 makes a run of zeros before the prefix, in which only the last two belong to it.
    // Filler 01 surrounds it with bytes that could be taken for its end.
    for (const uint8_t filler : {0x00, 0x01, 0x80}) {
        for (size_t offset = 0; offset < 60; ++offset) {
            // The plus makes the byte print as a number instead of a character.
            SCOPED_TRACE(testing::Message() << "filler " << +filler << ", offset " << offset);
            Bytes bytes(64, filler);
            bytes[offset] = bytes[offset + 1] = 0;
            bytes[offset + 2] = 1;
            const uint8_t* prefix = &bytes[offset];
            EXPECT_EQ(kclStartCodeFind(bytes.data(), bytes.data() + bytes.size()), prefix);
            // The range now ends right after the prefix, which still counts although no value byte
            // follows.
            EXPECT_EQ(kclStartCodeFind(bytes.data(), prefix + 3), prefix);
            // Without its 01 the prefix is not whole, so the result is the end of the range.
            EXPECT_EQ(kclStartCodeFind(bytes.data(), prefix + 2), prefix + 2);
            // A second prefix close behind does not hide the first.
            if (offset + 7 < bytes.size()) {
                bytes[offset + 5] = 0;
                bytes[offset + 6] = 0;
                bytes[offset + 7] = 1;
                EXPECT_EQ(kclStartCodeFind(bytes.data(), bytes.data() + bytes.size()), prefix);
            }
        }
    }
}

TEST(StartCode, KeepsToTheRangeAtBothEdges) {
    struct trCase {
        const char* name;
        Bytes bytes;
        size_t begin;
        size_t end;
        size_t found;  // an index into the bytes; `end` when there is none
    };
    // Indexes instead of pointers let a range begin or end in the middle of the bytes. With begin
    // 1, the bytes 00 00 01 07 hold no prefix, since its first zero lies outside.
    const trCase cases[] = {
        {"empty", {}, 0, 0, 0},
        {"two bytes", {0, 0}, 0, 2, 2},
        {"only a prefix", {0, 0, 1}, 0, 3, 0},
        {"prefix at the end, three from it", {7, 7, 7, 0, 0, 1}, 0, 6, 3},
        {"prefix cut by the end", {7, 7, 0, 0, 1}, 0, 4, 4},
        {"prefix whose value byte is beyond the end", {0, 0, 1, 0xB3}, 0, 3, 0},
        {"zeros before the begin", {0, 0, 1, 7}, 1, 4, 4},
        {"one zero before the begin", {0, 0, 0, 1}, 2, 4, 4},
        {"prefix at the begin after zeros", {0, 0, 0, 1}, 1, 4, 1},
        {"four bytes 00 00 00 01", {0, 0, 0, 1}, 0, 4, 1},
        {"a run of zeros", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9}, 0, 11, 7},
        {"zeros without a one", Bytes(40, 0), 0, 40, 40},
        {"ones without zeros", Bytes(40, 1), 0, 40, 40},
        {"01 right after a prefix's 01", {0, 0, 1, 0, 1, 0, 0, 1}, 3, 8, 5},
        {"00 01 00 00 01", {0, 1, 0, 0, 1}, 0, 5, 2},
        {"a one at the begin", {1, 0, 0, 1}, 0, 4, 1},
    };
    for (const trCase& each : cases) {
        SCOPED_TRACE(each.name);
        const uint8_t* bytes = each.bytes.data();
        EXPECT_EQ(kclStartCodeFind(bytes + each.begin, bytes + each.end) - bytes,
                  static_cast<ptrdiff_t>(each.found));
    }
}

// Up to `sizeMax` bytes drawn mostly from 00 and 01, which make prefixes, near misses and runs at
// every alignment.
Bytes PrefixRichBytes(std::mt19937& random, size_t sizeMax) {
    Bytes bytes(std::uniform_int_distribution<size_t>(0, sizeMax)(random));
    // Drawn once per buffer, so some are nearly all ones and others nearly all zeros. At 15 no 01
    // can occur, which gives long runs of zeros without a prefix.
    const uint32_t zeros = std::uniform_int_distribution<uint32_t>(1, 15)(random);
    for (uint8_t& byte : bytes) {
        const uint32_t draw = std::uniform_int_distribution<uint32_t>(0, 15)(random);
        byte = draw < zeros ? 0 : draw == 15 ? 0xB3 : 1;
    }
    return bytes;
}

TEST(StartCode, AgreesWithAPlainSearchOnRandomRanges) {
    // The fixed seed lets a failing round be repeated with the same standard library.
    std::mt19937 random(25);
    for (int round = 0; round < 20000; ++round) {
        const Bytes bytes = PrefixRichBytes(random, 300);
        const size_t begin = std::uniform_int_distribution<size_t>(0, bytes.size())(random);
        // The end often falls inside the buffer, where the byte after it may complete a prefix
        // that must not be reported.
        const size_t end = std::uniform_int_distribution<size_t>(begin, bytes.size())(random);
        const uint8_t* first = bytes.data() + begin;
        const uint8_t* last = bytes.data() + end;
        // Walking on from each find reaches every prefix, as the callers do.
        for (const uint8_t* at = first; at < last; ++at) {
            const uint8_t* expected = FirstPrefix(at, last);
            ASSERT_EQ(kclStartCodeFind(at, last), expected)
                << "round " << round << ", from " << at - bytes.data() << " to " << end;
            // The loop then steps one byte past the find, so a prefix that begins on the value
            // byte of this one is still reached.
            at = expected;
        }
    }
}

// The copy notes every prefix, even those that overlap the value byte of another, and none that a
// range cuts at its end: the next range may hold the rest of it.
TEST(StartCode, CopiesAndNotesEveryWholePrefixAtEveryLengthAndAlignment) {
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        const Bytes bytes = PrefixRichBytes(random, 400);
        const size_t begin = std::uniform_int_distribution<size_t>(0, bytes.size())(random);
        const size_t size = bytes.size() - begin;
        // The 7 stands for an earlier entry: the copy must append to the list and not clear it.
        std::vector<uint64_t> expected = {7};
        for (size_t at = begin; at + 3 <= bytes.size(); ++at) {
            // Noted positions count from 1000, the position passed for the first byte copied, and
            // not from the start of the buffer.
            if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1)
                expected.push_back(1000 + at - begin);
        }
        // One byte more than is copied. PrefixRichBytes makes no 0xEE, so writing source bytes too
        // far would change this last one.
        Bytes copy(size + 1, 0xEE);
        std::vector<uint64_t> found = {7};  // what is there stays
        kclStartCodeCopy(copy.data(), bytes.data() + begin, size, 1000, found);
        ASSERT_EQ(found, expected) << "round " << round;
        ASSERT_TRUE(std::equal(copy.begin(), copy.end() - 1, bytes.begin() + begin));
        ASSERT_EQ(copy.back(), 0xEE) << "round " << round;
    }
}

}  // namespace
