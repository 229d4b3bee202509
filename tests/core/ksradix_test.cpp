/*
 * Turns names of number bases into selections and back, then checks how a selection falls back on
 * a default. An object keeps its own choice and a separate default, which counts only while the
 * choice is the default one.
 */
#include "common/ksradix.h"

#include <gtest/gtest.h>

namespace {

TEST(Radix, NamesMayBeAbbreviated) {
    const struct {
        const char* name;
        const char* full;
        uint32_t base;
    } cases[] = {{"hex", "hexadecimal", 16}, {"DE", "decimal", 10}, {"o", "octal", 8},
                 {"binary", "binary", 2},    {"def", "default", 0}, {"xyz", "", 0}};
    // An unknown name gives an empty text and base 0.
    for (const auto& [name, full, base] : cases) {
        const KSCRadix::teRadix radix = KSCRadix::StrToRadix(name);
        char text[16];
        KSCRadix::RadixToStr(text, sizeof text, radix);
        EXPECT_STREQ(text, full);
        EXPECT_EQ(KSCRadix::RadixToBase(radix), base) << name;
    }
}

TEST(Radix, AnInvalidSelectionFallsBackOnTheDefault) {
    KSCRadix radix;
    EXPECT_EQ(radix.Base(), 10u);
    radix.Radix(KSCRadix::keRadixBinary);
    EXPECT_TRUE(radix.RadixDefault(KSCRadix::keRadixOctal));
    // This is accepted but leaves octal in place, as base 8 below shows.
    EXPECT_TRUE(radix.RadixDefault(KSCRadix::keRadixDefault));
    EXPECT_FALSE(radix.RadixDefault(KSCRadix::keRadixInvalid));
    // The object's own binary choice outranks the default.
    EXPECT_EQ(radix.Base(), 2u);

    EXPECT_EQ(radix.Radix(static_cast<KSCRadix::teRadix>(9)), KSCRadix::keRadixDefault);
    EXPECT_EQ(radix.Base(), 8u);
    char name[16];
    radix.Radix(name, sizeof name);
    EXPECT_STREQ(name, "default");
}

}  // namespace
