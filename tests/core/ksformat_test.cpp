/*
 * Checks a printf-like formatter that goes by the arguments' own types, cuts to the buffer and
 * rejects templates that do not match.
 */
#include "common/ksformat.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, ConvertsAsPrintfDoesWhateverTheLengthModifier) {
    EXPECT_EQ(kclFormatString("%.8lX %lu %ld %u%%", 0xBEEFu, 7, 0xFFFFFFFFu, -1),
              "0000BEEF 7 -1 4294967295%");
    EXPECT_EQ(kclFormatString("%u|%-4s|%5.2lf|%c", uint64_t{1} << 40, "ab", 2.5, 'x'),
              "1099511627776|ab  | 2.50|x");
    // 309 digits, a point and six decimals make 316 characters.
    EXPECT_EQ(kclFormatString("%f", 1e308).size(), 316u);
    EXPECT_EQ(kclFormatString("no conversion", 1, "two"), "no conversion");
}

TEST(Format, CutsToTheSize) {
    char out[6];
    // Returns the number of characters stored, not the full length as snprintf would.
    EXPECT_EQ(kclFormat(out, sizeof out, "%s-%9999u.", "abcd", 1), 5u);
    EXPECT_STREQ(out, "abcd-");
    EXPECT_EQ(kclFormat(out, 1, "%u", 1), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(kclFormat(nullptr, 0, "%u", 1), 0u);
}

TEST(Format, RefusesATemplateThatDoesNotFitItsArguments) {
    for (const char* format :
         {"%n", "%s", "%u%u", "%u%s%s", "%*u", "%1$u", "%p", "%f", "%", "%99999u"}) {
        SCOPED_TRACE(format);
        char out[32];
        EXPECT_FALSE(kclFormatChecked(out, sizeof out, format, {1, "text"}));
        EXPECT_STREQ(out, "");
        // A rejected template comes back unchanged, whereas kclFormatChecked returns false and
        // empties the buffer.
        EXPECT_EQ(kclFormatString(format, 1, "text"), format);
    }
}

}  // namespace
