#include "common/ksstrnum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NumberText, APrefixOverridesTheDefaultBase) {
    const struct {
        const char* text;
        uint32_t base, value;
        const char* rest;
    } cases[] = {
        {"0x1F", 0, 31, ""},      {"0X1f", 0, 31, ""},     {"0b1012", 0, 5, "2"},
        {"0d12", 16, 12, ""},     {"0U12", 2, 12, ""},     {"012", 16, 10, ""},
        {"09", 0, 0, "9"},        {"0", 0, 0, ""},         {"0xg", 0, 0, "g"},
        {"12abc", 10, 12, "abc"}, {"12abc", 7, 12, "abc"}, {"12abc", 16, 0x12ABC, ""},
        {"xyz", 0, 0, "xyz"},     {"-1", 0, 0, "-1"},      {"4294967297", 0, 1, ""},
    };
    for (const auto& [text, base, value, rest] : cases) {
        const char* end = nullptr;
        EXPECT_EQ(kclStrToValue32Next(text, base, &end), value) << text;
        EXPECT_STREQ(end, rest) << text;
    }
    EXPECT_EQ(kclResourceIndexGet("#0x3200"), 0x3200);
    EXPECT_EQ(kclResourceIndexGet("3200"), -1);
}

TEST(NumberText, WideNumbersKnowOnlyLowerCasePrefixes) {
    EXPECT_EQ(kclStrToValue64("5000000000", 0), 5000000000u);
    EXPECT_EQ(kclStrToValue64("0n19", 16), 19u);
    EXPECT_EQ(kclStrToValue64("017", 0), 15u);
    EXPECT_EQ(kclStrToValue64("0X10", 0), 0u);
    EXPECT_EQ(kclStrToValue64("0u10", 0), 0u);

    UINT48 value;
    kclStrToValue48(&value, "0xFF123456789ABC", 0);
    EXPECT_EQ(value, (UINT48{0x1234, 0x56789ABC}));
}

TEST(NumberText, FractionsEndBehindTheWholeNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"003,25 s", 3.25},
                 {".5 s", 0.5},
                 {"7. s", 7},
                 {" s", 0},
                 {"0009999999999 s", 9999999999.0},
                 {"12345678901.5 s", 8589934591.0},
                 {"0.0000000000000000019999 s", 1e-18}};
    for (const auto& [text, value] : cases) {
        const char* end = nullptr;
        EXPECT_EQ(kclStrToFloatNext(text, &end), value) << text;
        EXPECT_STREQ(end, " s") << text;
    }
}

TEST(NumberText, WritesABitFieldInEveryRadix) {
    constexpr uint32_t automatic = gknBitsAutomatic;
    const struct {
        uint32_t value, bits, msb, lsb;
        char radix;
        const char* text;
    } cases[] = {
        {0xA5, 8, 7, 0, 'x', "0xa5"},
        {0xA5, 8, 0, 7, 'X', "0xA5"},
        {0xA5, 8, 7, 0, 'b', "0b10100101"},
        {0xA5, 8, 7, 0, 'o', "0245"},
        {0xA5, 8, 7, 0, 'd', "-91"},
        {0xA5, 8, 7, 0, 'u', "165"},
        {0xA5, 0, 6, 4, 'd', "2"},
        {0xA5, 99, 7, 4, 'x', "0x0000000a"},
        {0xFFFFFFFF, 0, 99, 40, 'o', "037777777777"},
        {0x80000000, automatic, 3, 2, 'd', "-2147483648"},
        {0xA5, automatic, 0, 0, 'd', "165"},
        {0, automatic, 0, 0, 'x', "0x0"},
        {0x12345, automatic, 0, 0, 'B', "0b10010001101000101"},
    };
    for (const auto& [value, bits, msb, lsb, radix, expected] : cases) {
        char text[40];
        const uint32_t length =
            kclValue32ToStr(text, sizeof text, value, bits, msb, lsb, radix, TRUE);
        EXPECT_EQ(std::string(text, length), expected);
    }
}

std::string Register(const char* layout, uint32_t size) {
    std::vector<char> text(size, '?');
    const uint32_t length = kclValue32ToSmartStr(text.data(), size, layout, 0xA5);
    EXPECT_EQ(text.at(length), '\0');
    return {text.data(), length};
}

TEST(NumberText, BreaksARegisterIntoLabelledFields) {
    EXPECT_EQ(Register("Mode|x7:4|Sync_on|b0|Gain|8B3:1 dB|", 200),
              "Mode         7:4   0xa\n"
              "Sync on      0     1\n"
              "Gain         3:1   0b00000010 dB\n");
    EXPECT_EQ(Register("{3 wide}Label|u31:0", 200), "Label31:0   165\n");
}

TEST(NumberText, NoRegisterLayoutWritesIntoTheReserve) {
    for (const char* layout : {"{0}|32b4000000000:3000000000 and a long text|", "{4294967290}a|x1|",
                               "{1}a|x7:0|b|x7:0|", "{", "|", "|7"}) {
        for (uint32_t size = 1; size < 80; ++size)
            EXPECT_LE(Register(layout, size).size(), size > 8 ? size - 8 : 0) << layout;
    }
}

TEST(NumberText, WideHexadecimalStartsFromTheLeastSignificantWord) {
    char text[32];
    const uint32_t words[] = {0xCDEF, 0x12};
    EXPECT_EQ(kclValues32ToHexStr(text, words, 12, TRUE, FALSE), text + 12);
    EXPECT_STREQ(text, "00120000CDEF");

    const UINT48 value = UINT48::From(0xABCD12345678);
    kclValue48ToHexStr(text, &value, 18, FALSE, TRUE);
    EXPECT_STREQ(text, "0x000000abcd12345678");
}

}  // namespace
