/*
 * Fills arrays with patterns chosen by name or type number and compares them with expected values
 * at several element widths. A KSCFill carries its sequence from one call to the next, so the
 * order of the calls decides the modulo and random values until Restart begins again.
 */
#include "common/ksfill.h"

#include <gtest/gtest.h>

#include <array>

#include "sim/kssimclock.h"

namespace {

TEST(Fill, EveryTypeHasItsPatternAtEveryWidth) {
    const struct {
        const char* name;
        std::array<uint8_t, 2> bytes;
        std::array<uint16_t, 2> halves;
        std::array<uint32_t, 2> words;
    } cases[] = {
        {"00", {0, 0}, {0, 0}, {0, 0}},
        {"55", {0x55, 0x55}, {0x555, 0x555}, {0x55555555, 0x55555555}},
        {"a", {0xAA, 0xAA}, {0xAAA, 0xAAA}, {0xAAAAAAAA, 0xAAAAAAAA}},
        {"FF", {0xFF, 0xFF}, {0xFFF, 0xFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},
        {"value", {0x34, 0x34}, {0x234, 0x234}, {0x12341234, 0x12341234}},
        {"ad", {0xFF, 0}, {0xFF, 0x100}, {0xFF, 0x100}},
        {"all", {0xFF, 0}, {0xFF, 0x100}, {0xFF, 0x100}},
        {"inv", {0, 0xFF}, {0xF00, 0xEFF}, {0xFFFFFF00, 0xFFFFFEFF}},
        {"mod", {0, 1}, {0x203, 0x405}, {0x06070809, 0x0A0B0C0D}},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        KSCFill fill;
        ASSERT_TRUE(fill.TypeByName(expected.name));
        std::array<uint8_t, 2> bytes{};
        std::array<uint16_t, 2> halves{};
        std::array<uint32_t, 2> words{};
        // A width of 99 acts as 8 here, and 12 bits reduce 0x5555 to 0x555. For "mod" the three
        // calls share one sequence: 0 and 1 go to the bytes, 2 to 5 to the halves, 6 to 0xD to the
        // words.
        fill.Values8Fill(0xFF, bytes.data(), 2, 99);
        fill.Values16Fill(0xFF, halves.data(), 2, 12);
        fill.Values32Fill(0xFF, words.data(), 2, 32);
        EXPECT_EQ(bytes, expected.bytes);
        EXPECT_EQ(halves, expected.halves);
        EXPECT_EQ(words, expected.words);
    }
}

TEST(Fill, WideElementsRepeatTheirLowBitsUnlessRandom) {
    const KSCSimClock clock(1234567890);
    KSCFill fill;
    UINT48 value;
    // The 32-bit value is repeated upward and cut to 40 bits: above 0x12345678 comes 0x5678, of
    // which 0x78 remains.
    fill.Values48Fill(0x12345678, &value, 1, 40);
    EXPECT_EQ(value.Value(), 0x7812345678u);

    KSCRandom random;
    fill.SetType(keFillRandom);
    fill.Values48Fill(0, &value, 1, 48);
    // Random elements draw 32 bits for lower before 16 for upper, and random must be read in the
    // same order to match.
    EXPECT_EQ(value.lower, random.Get32());
    EXPECT_EQ(value.upper, random.Get16());
}

TEST(Fill, RestartingRepeatsTheSequences) {
    for (const uint32_t type : {keFillModulo, keFillRandom}) {
        KSCFill fill;
        fill.SetType(type);
        std::array<uint8_t, 300> written, again;
        fill.Values8Fill(0, written.data(), 300, 8);
        fill.Restart();
        fill.Values8Fill(0, again.data(), 300, 8);
        EXPECT_EQ(written, again);
        // Modulo 251 wraps after index 250, so index 299 holds 299 - 251 = 48.
        EXPECT_TRUE(type != keFillModulo || (written[250] == 250 && written[299] == 48));
    }
}

TEST(Fill, TypesAndSetsHaveNames) {
    EXPECT_EQ(kclFillStrToType("ran"), 256u);
    EXPECT_EQ(kclFillStrToType(nullptr), 495u);
    EXPECT_EQ(kclFillStrToType("Complex"), 480u);
    EXPECT_EQ(kclFillStrToType("nothing"), 512u);

    const std::pair<uint32_t, const char*> names[] = {
        {48, "00001234"}, {128, "Mod251"}, {6, "55"}, {0, "Address"}, {1024, "Address"}};
    char text[16];
    for (const auto& [type, name] : names) {
        kclFillTypeToStr(text, sizeof text, type, 0x1234, 251);
        EXPECT_STREQ(text, name);
    }
    EXPECT_EQ(kclFillTypeToStr(text, 4, keFillValue, 0x1234, 251), 3u);
}

}  // namespace
