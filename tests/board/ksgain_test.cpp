/*
 * Checks KSCGain, which keeps a gain as a whole number of thousandths of a decibel, in its
 * conversion from double and in its text form. Both directions cut off and do not round to the
 * nearest value.
 */
#include "common/ksgain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/ksstring.h"

namespace {

TEST(Gain, AddsAHalfAndTruncatesWhateverTheSign) {
    const std::pair<double, int32_t> cases[] = {
        {0.0004, 0},     {0.0006, 1},       {6.0, 6000},        {-1.0, -999},
        {-1.0004, -999}, {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {NAN, 0}};
    for (const auto& [decibels, thousandths] : cases) {
        // Starts from 7 so that the 0 for NAN is seen to be assigned.
        KSCGain gain(7);
        gain = decibels;
        EXPECT_EQ(gain.Value(), thousandths) << decibels;
    }
    EXPECT_EQ(-KSCGain(6000), KSCGain(-6000));
    // INT32_MIN has no positive counterpart, so negation stops at INT32_MAX.
    EXPECT_EQ(-KSCGain(INT32_MIN), KSCGain(INT32_MAX));
}

TEST(Gain, IsWrittenWithItsDecimalsCutOff) {
    const struct {
        int32_t thousandths;
        uint32_t decimals;
        boolean_t withUnit;
        const char* text;
    } cases[] = {{-1500, 1, TRUE, "-1.5 dB"},
                 {-1500, 0, FALSE, "-1"},
                 {1239, 2, FALSE, "1.23"},
                 {1234, 5, FALSE, "1.234"},
                 {-5, 3, FALSE, "-0.005"},
                 {2059, 2, FALSE, "2.05"},
                 {INT32_MIN, 3, TRUE, "-2147483.648 dB"}};
    // -5 needs its sign although the whole part is 0, 2059 needs the zero after the point, and
    // more than three decimals add nothing.
    for (const auto& c : cases) {
        KSCString text("old");
        EXPECT_EQ(KSCGain(c.thousandths).ToString(text, c.decimals, c.withUnit), strlen(c.text));
        EXPECT_STREQ(text.Text(), c.text);
    }
}

}  // namespace
