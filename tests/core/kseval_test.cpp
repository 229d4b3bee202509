/*
 * Runs expressions through the calculator and compares its 32-bit results, then checks the error
 * text and the retained result for malformed ones. The cases record rules that differ from C, so C
 * precedence cannot be used to predict a value.
 */
#include "common/kseval.h"

#include <gtest/gtest.h>

#include <string>

#include "common/kssrt.h"
#include "support/errors.h"

namespace {

std::string Nested(size_t depth) {
    return std::string(depth, '(') + "7" + std::string(depth, ')');
}

TEST(Calculator, EvaluatesByItsOwnPriorities) {
    // & binds tighter than +, so 3 + 4 & 1 is 3 + 0. The power operator ^ groups from the left, so
    // 2 ^ 3 ^ 2 is 8 ^ 2, and << binds tighter still. 1 || 0 && 0 is evaluated from the left and
    // gives 0. Division is signed but comparison unsigned, which makes -1 > 1 true. A shift by 33
    // acts as a shift by 1, and 7 / 0 yields all ones.
    const std::pair<std::string, int64_t> cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"2 ^ 3 ^ 2", 64},
        {"3 + 4 & 1", 3},
        {"6 | 3 ` 1", 6},
        {"2 ^ 1 << 2", 16},
        {"10 - 3 - 2", 5},
        {"0x10 + 0b11 + 010", 27},
        {"-2 * 3", -6},
        {"2 * -3", -6},
        {"5 - -3", 8},
        {"5 + -3", 2},
        {"5 - + - -3", 2},
        {"1 - (-2)", 3},
        {"2 * ~-1", 0},
        {"8 / -2 * 2", -8},
        {"8 / - -2 * 2", 8},
        {"2 * -3 ^ 2", -18},
        {"(-2 ^ 2)", -4},
        {"!-1 + 1", 1},
        {"7 / 0", -1},
        {"7 % 0", 0},
        {"(0 - 7) / 2", -3},
        {"(0 - 7) % 2", -1},
        {"0x80000000 / -1", 0x80000000},
        {"0x80000000 % -1", 0},
        {"1 << 33", 2},
        {"~0 >> 28", 15},
        {"2 ^ -1", 0},
        {"-1 > 1", 1},
        {"1 < 2 == 1", 1},
        {"3 <> 3", 0},
        {"3 != 4", 1},
        {"3 =< 3", 1},
        {"2 >= 3", 0},
        {"2 && 0", 0},
        {"1 || 0 && 0", 0},
        {"0 || 5", 1},
        {"1 + 2) * 3", 9},
        {"1 e 4", 16},
        {Nested(22), 7},
    };
    for (const auto& [expression, value] : cases) {
        KSCCalculator calculator;
        EXPECT_OK(calculator.Execute(expression.c_str())) << expression;
        EXPECT_EQ(calculator.GetResult(), static_cast<uint32_t>(value)) << expression;
    }
}

TEST(Calculator, AFailureQuotesWhatWasReadAndKeepsTheResult) {
    // One digit more than the quote holds: the last 40 remain behind leading dots.
    const std::string digits(41, '1');
    const struct {
        std::string expression;
        int message;
        std::string quoted;
    } cases[] = {
        {"2 3", 0x3301, "2 ..."},
        {"2(3)", 0x3301, "2..."},
        {"2 $ 3", 0x3302, "2 ..."},
        {"2 = 3", 0x3302, "2 ..."},
        {"2 + * 3", 0x3303, "2 + ..."},
        {"()", 0x3303, "(..."},
        {"12f", 0x3303, "12f"},
        {"* 2", 0x3305, "* 2"},
        {"(1 + 2", 0x3305, "(1 + 2"},
        {digits + "\t", 0x3302, "..." + digits.substr(1) + "..."},
        {Nested(23), 0x3300, std::string(23, '(') + "7..."},
    };
    // One calculator serves every case, so 42 has to survive each failure and the blank
    // expression.
    KSCCalculator calculator;
    EXPECT_EQ(calculator.GetResult(), 0u);
    ASSERT_OK(calculator.Execute("42"));
    for (const auto& [expression, message, quoted] : cases) {
        SCOPED_TRACE(expression);
        EXPECT_FAILS(calculator.Execute(expression.c_str()),
                     message == 0x3300 ? keErrorFull : keErrorInvalid);
        char expected[160];
        kclSRSPrintf(expected, sizeof expected, message, quoted);
        EXPECT_EQ(LastExtra(), expected);
    }
    EXPECT_OK(calculator.Execute("  "));
    EXPECT_EQ(calculator.GetResult(), 42u);
}

}  // namespace
