/*
 * Checks text helpers that copy, split, compare and convert strings, mostly inside areas of fixed
 * size. Copies return the length they stored, and the area's size includes the terminator. Several
 * functions cut or rewrite the line in place, so the tests give them writable arrays. Tables of
 * cases hold the accepted words and abbreviations.
 */
#include "common/ksstrans.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "support/errors.h"

namespace {

using Texts = std::vector<std::string>;

// The tokens point into this copy of the line, which must live until the strings are built from
// them.
Texts Tokens(std::string line, uint32_t most = 8) {
    std::vector<const char*> tokens(most);
    tokens.resize(kclStrTokensGet(line.data(), tokens.data(), most, kclCommentAllCheck));
    return {tokens.begin(), tokens.end()};
}

TEST(Text, CopiesStayInsideTheirArea) {
    char to[8];
    // An area of 4 holds three characters and the terminator.
    EXPECT_EQ(kclStrLimitCopy(to, "decimal", 4), 3u);
    EXPECT_STREQ(to, "dec");
    // Source and target overlap here: the text moves one place to the left.
    EXPECT_EQ(kclStrLimitCopy(to, to + 1, sizeof to), 2u);
    // With no room at all, not even a terminator is written.
    EXPECT_EQ(kclStrLimitCopy(to, "untouched", 0), 0u);
    EXPECT_STREQ(to, "ec");
    EXPECT_EQ(kclStrLimitCopy(to, nullptr, sizeof to), 0u);
    EXPECT_STREQ(to, "");

    // The copy starts after the opening quote and ends at the closing one.
    EXPECT_EQ(kclStrDelimitCopy(to, "\"a b\" c", sizeof to, '"'), 3u);
    EXPECT_STREQ(to, "a b");
    // A null part is skipped, and the joined text is cut to 7 characters.
    EXPECT_EQ(kclStr3LimitCopy(to, "one", nullptr, "three", sizeof to), 7u);
    EXPECT_STREQ(to, "onethre");

    const char* const tokens[] = {"ab", "", "cde", "f"};
    // An empty token still gets its separator. The whole text would take 9 characters, and 7 fit.
    EXPECT_EQ(kclStrTokensPaste(to, sizeof to, tokens, 4, ','), 7u);
    EXPECT_STREQ(to, "ab,,cde");
    EXPECT_EQ(kclStrTokensPaste(to, 1, tokens, 4, ','), 0u);
    EXPECT_STREQ(to, "");
}

TEST(Text, EachKindOfCommentIsCutWhereItStarts) {
    const struct {
        tfKCLCommentCheck check;
        const char* kept;
    } cases[] = {{kclCommentLanguageCheck, "#1 a:b;c/d "},
                 {kclCommentAllCheck, "#1 a:b;c/d "},
                 {kclCommentScriptCheck, "#1 a:b;c/d /*e "},
                 {kclCommentOSCheck, "#1 a:b;c/d /*e //f "}};
    for (const auto& [check, kept] : cases) {
        char line[] = "#1 a:b;c/d /*e //f ;;g";
        EXPECT_TRUE(kclStrCommentCut(line, check));
        EXPECT_STREQ(line, kept);
        EXPECT_FALSE(kclStrCommentCut(line, check));
    }
    char hash[] = "#";
    EXPECT_TRUE(kclStrCommentCut(hash, kclCommentOSCheck));
    // The first call emptied the text, and an empty text also counts as a comment.
    EXPECT_TRUE(kclStrCommentCut(hash, kclCommentOSCheck)) << "an empty text";
    EXPECT_FALSE(kclStrCommentCut(hash, nullptr));
}

TEST(Text, TokensEndAtBlanksAndCommentsOutsideQuotes) {
    // The byte 0xE9 separates tokens like a blank. The literal is split because the c would
    // otherwise be read as part of the hexadecimal escape.
    EXPECT_EQ(Tokens(" a  \tb\xE9"
                     "c\n"),
              (Texts{"a", "b", "c"}));
    // Quotes protect blanks and comment marks, stay in the token and may stand in its middle.
    EXPECT_EQ(Tokens("x=\"a\t// b\"y z// c"), (Texts{"x=\"a\t// b\"y", "z"}));
    EXPECT_EQ(Tokens("\"a\":: b"), Texts{"\"a\""});
    // A quote that is never closed protects the rest of the line.
    EXPECT_EQ(Tokens("a \"b # c"), (Texts{"a", "\"b # c"}));
    EXPECT_EQ(Tokens("a b c d", 2), (Texts{"a", "b"}));
    EXPECT_EQ(Tokens("  # nothing"), Texts{});
}

TEST(Text, MatchesIgnoreCase) {
    const char* const table[] = {"Play", "Pause", "Stop"};
    EXPECT_EQ(kclStrLookup(table, 3, "pA"), 1);
    // Both Play and Pause match, and the first in the table wins.
    EXPECT_EQ(kclStrLookup(table, 3, "p"), 0);
    EXPECT_EQ(kclStrLookup(table, 3, "stops"), -1);

    // Whatever follows the star is ignored.
    EXPECT_EQ(kclStrWildCaseICmp("Video", "vid*x", FALSE), 0);
    EXPECT_EQ(kclStrWildCaseICmp("Vid", "vid*", FALSE), 0);
    // The flag lets the first text be an abbreviation of the second, but not the other way round.
    EXPECT_EQ(kclStrWildCaseICmp("Vid", "video", TRUE), 0);
    // The result is the difference at the first mismatch: the end of "Vid" against e.
    EXPECT_EQ(kclStrWildCaseICmp("Vid", "video", FALSE), -'e');
    EXPECT_EQ(kclStrWildCaseICmp("Video", "vid", TRUE), 'e');
    // Characters compare as unsigned, so 0xE9 stays positive.
    EXPECT_EQ(kclCharCaseICmp('\xE9', 'A'), 0xE9 - 'A');
}

TEST(Text, SwitchesReadAsSignsDigitsOrWords) {
    for (const char* text : {"ON", "+", "1", "9x"})
        EXPECT_EQ(kclStrToSelect(text, FALSE), 1) << text;
    // The first digit decides: 01 is off although its value is 1, just as 9x is on.
    for (const char* text : {"Off", "-1", "0", "01"})
        EXPECT_EQ(kclStrToSelect(text, TRUE), -1) << text;
    // Unclear texts answer the fallback: "o" could begin either word, and the newline spoils "on".
    for (const char* text : {"", "o", "yes", "on\n"}) {
        EXPECT_TRUE(kclStrToBoolean(text, TRUE)) << text;
        EXPECT_FALSE(kclStrToBoolean(text, FALSE)) << text;
    }
    EXPECT_EQ(kclStrToSelect("?", TRUE), 0);
}

TEST(Text, ALabelMayReplaceItsOwnLine) {
    const std::array<const char*, 3> cases[] = {{"  bit rate  =  a = b ", "bit rate", "a = b "},
                                                {"a=b", "a", "b"},
                                                {" alone ", "alone", ""},
                                                {"= 12345678", "", "1234567"}};
    for (const auto& [text, label, expected] : cases) {
        char line[32], value[8];
        kclStrCopy(line, text);
        // The label is written over the line being parsed, so the value must be taken out before
        // it is overwritten. The first = divides them, the label loses its outer blanks, and the
        // value keeps its trailing one.
        const uint32_t length = kclStrToLabelAndValue(line, sizeof line, value, sizeof value, line);
        EXPECT_STREQ(line, label);
        EXPECT_EQ(std::string(value, length), expected);
    }
}

TEST(Text, IndexedLinesFillAnArray) {
    std::array<uint8_t, 3> bytes = {7, 7, 7};
    // The index comes before the = sign. 0x1FE is cut to its low byte, an index without a value
    // stores 0, and a line that does not start with a number is passed over without an error.
    for (const char* line : {" 0x2 =  0x1FE", "0", "x1 = 5"})
        EXPECT_OK(kclValue8Get(bytes.data(), 3, line));
    // Three elements make 2 the highest index.
    EXPECT_FAILS(kclValue8Get(bytes.data(), 3, "3 = 1"), keErrorRange);
    EXPECT_EQ(bytes, (std::array<uint8_t, 3>{0, 7, 0xFE}));
}

TEST(Text, RangesAreOrderedAndCheckedOnlyWhenStrict) {
    trKCLBlock block{};
    block.maximum = 0xFF;
    const auto parse = [&](const char* text) {
        EXPECT_OK(kclStrToBlock(&block, text));
        return std::array{block.first, block.last, block.span};
    };
    // Numbers are hexadecimal without a prefix, a reversed pair is put in order, and the span is
    // last minus first.
    EXPECT_EQ(parse("20:10"), (std::array{0x10u, 0x20u, 0x10u}));
    // While the tag is 0 the limits are not enforced, so 0x100 passes the maximum of 0xFF.
    EXPECT_EQ(parse("100"), (std::array{0x100u, 0x100u, 0u}));
    EXPECT_EQ(parse("ALL"), (std::array{0u, 0xFFu, 0xFFu}));
    // A tag other than 0 turns the check on and names the block in the message.
    block.tag = 7;
    EXPECT_FAILS(kclStrToBlock(&block, "100:F0"), keErrorRange);
    EXPECT_EQ(LastExtra(),
              "The range 0xF0 to 0x100 of block 7 lies outside the limits 0x0 to 0xFF");

    // The minimum now lies above the maximum, so even "all" has no valid range.
    block.minimum = 0x100;
    EXPECT_FAILS(kclStrToBlock(&block, "all"), keErrorRange);
    EXPECT_FAILS(kclStrToBlock(nullptr, "all"), keErrorNoFileInfo);
}

TEST(Text, NamedWordsMatchWholeAndIgnoreCase) {
    char to[8];
    EXPECT_EQ(kclBooleanToStr(to, sizeof to, TRUE), 2u);
    EXPECT_STREQ(to, "on");
    EXPECT_EQ(kclBooleanToStr(to, sizeof to, FALSE), 3u);
    EXPECT_STREQ(to, "off");
    // Any value other than 0 reads as on.
    EXPECT_EQ(kclBooleanToStr(to, sizeof to, 7), 2u);
    EXPECT_STREQ(to, "on");
    EXPECT_EQ(kclBooleanToStr(to, 2, FALSE), 1u);
    EXPECT_STREQ(to, "o");
    EXPECT_EQ(kclBooleanToStr(nullptr, sizeof to, TRUE), 0u);

    const struct {
        boolean_t (*test)(const char*);
        const char* word;
        const char* prefix;
        const char* longer;
    } words[] = {{kclStrIsAll, "ALL", "al", "alls"},
                 {kclStrIsList, "List", "lis", "lists"},
                 {kclStrIsRandom, "rANDOM", "rand", "randomly"}};
    for (const auto& [test, word, prefix, longer] : words) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(test(word));
        // Unlike the table lookups, these tests take no abbreviations, and null is simply no
        // match.
        EXPECT_FALSE(test(prefix) || test(longer) || test("") || test(nullptr));
    }
    EXPECT_FALSE(kclStrIsList("random") || kclStrIsRandom("list"));
}

TEST(Text, ALocalLookupTakesAbbreviationsAsTheSharedOneDoes) {
    const char* const table[] = {"Play", "Pause", "Stop"};
    // An empty key abbreviates every entry, so it finds the first.
    const std::pair<const char*, int> keys[] = {{"pA", 1},   {"p", 0},      {"", 0},
                                                {"STOP", 2}, {"stops", -1}, {"x", -1}};
    for (const auto& [key, index] : keys) {
        EXPECT_EQ(kclStrLocalLookup(table, 3, key), index) << key;
        EXPECT_EQ(kclStrLocalLookup(table, 3, key), kclStrLookup(table, 3, key)) << key;
    }
    EXPECT_EQ(kclStrLocalLookup(table, 0, "p"), -1);
    // Stop lies beyond the count of 2 and must not be found.
    EXPECT_EQ(kclStrLocalLookup(table, 2, "s"), -1);
}

}  // namespace
