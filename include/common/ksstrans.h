// Text utilities. They know ASCII only and ignore the locale. This header brings those for numbers
// in texts with it.
#pragma once

#include "common/ksradix.h"
#include "common/ksstrnum.h"
#include "common/kstypes.h"

inline constexpr const char* gkszBoolean[] = {"on", "off"};
inline constexpr char gkszAll[] = "all";

// ---- Characters ----

constexpr bool kclCharIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The space is printable; tabs and line ends are not.
constexpr bool kclCharIsPrintable(char c) {
    return c >= ' ' && c <= '~';
}

char kclCharCaseSet(char c, boolean_t lower);

// 0 when they are equal but for case, else the difference of their unsigned codes.
int kclCharCaseICmp(char a, char b);

// The terminator is not part of the text.
boolean_t kclCharInStr(const char* text, char c);

// ---- Copies ----
// Each stores at most `size - 1` characters and a terminator, and answers the number of characters.
// A null source is the empty text; a null target or a size of 0 stores nothing.

// The two areas may overlap.
uint32_t kclStrLimitCopy(char* to, const char* from, uint32_t size);

// The caller makes sure that the text fits.
uint32_t kclStrCopy(char* to, const char* from);

// Skips one leading delimiter and stops before the next. 0 is no delimiter.
uint32_t kclStrDelimitCopy(char* to, const char* from, uint32_t size, char delimiter);

// One behind the other.
uint32_t kclStr3LimitCopy(char* to, const char* a, const char* b, const char* c, uint32_t size);
uint32_t kclStrTokensPaste(char* to, uint32_t size, const char* const* tokens, uint32_t count,
                           char separator);

// "(at file, line n)".
uint32_t kclStrFileSet(char* to, uint32_t size, const char* file, uint32_t line);

// The names of a board's two memories, "RAM" and "IMem".
uint32_t kclStrRAMGet(char* to, uint32_t size);
uint32_t kclStrIMemGet(char* to, uint32_t size);

// "on" or "off".
uint32_t kclBooleanToStr(char* to, uint32_t size, boolean_t value);

// ---- Comments and tokens ----

// Whether a comment starts at `c`.
using tfKCLCommentCheck = boolean_t (*)(char c, char next);

// A slash followed by a slash or a star.
boolean_t kclCommentLanguageCheck(char c, char next);

// "::", ";;", or a "#" without a digit behind it.
boolean_t kclCommentOSCheck(char c, char next);

// Either of those two kinds; for scripts, all but the slash and star, which a wildcard path holds.
boolean_t kclCommentAllCheck(char c, char next);
boolean_t kclCommentScriptCheck(char c, char next);

// Ends the text at its first comment, inside quotes too. TRUE when it did, and for an empty text.
boolean_t kclStrCommentCut(char* text, tfKCLCommentCheck check);

// Splits the line in place at spaces and unprintable characters, up to a comment (`check` may be
// null), and answers the number of tokens. Double quotes protect what they enclose and stay in the
// token. What follows the last token that fits is left out.
uint32_t kclStrTokensGet(char* line, const char** tokens, uint32_t maxTokens,
                         tfKCLCommentCheck check);

// ---- Lookups and comparisons, all without regard to case ----

void kclStrToLower(char* text);
void kclStrToUpper(char* text);

// Like `strcmp`, with letters compared as lower case.
int kclStrCompareNoCase(const char* left, const char* right);

// The index of the first entry that begins with `key`, or -1.
int kclStrLookup(const char* const* table, uint32_t count, const char* key);
int kclStrLocalLookup(const char* const* table, uint32_t count, const char* key);

// 0 for a match. A "*" in the pattern matches all the rest of the text; with `prefix`, a text that
// ends early matches as well.
int kclStrWildCaseICmp(const char* text, const char* pattern, boolean_t prefix);

// The whole word; FALSE for null.
boolean_t kclStrIsAll(const char* text);
boolean_t kclStrIsList(const char* text);
boolean_t kclStrIsRandom(const char* text);

// "off", or a leading "-" or "0", is FALSE; "on", or a leading "+" or other digit, is TRUE.
boolean_t kclStrToBoolean(const char* text, boolean_t fallback);

// 0 (not set) for a leading "?"; otherwise 1 or -1 for what `kclStrToBoolean` answers.
int kclStrToSelect(const char* text, boolean_t fallback);

// ---- Lines and ranges ----

// Splits "label = value" and answers the length of the value stored. The label loses the spaces
// around it, the value only those before it. `label` may be the area of `text`.
uint32_t kclStrToLabelAndValue(char* label, uint32_t labelSize, char* value, uint32_t valueSize,
                               const char* text);

// Reads "index = value". FALSE, with nothing stored, unless a digit comes first.
boolean_t kclStrToIndexAndValue(uint32_t* index, uint32_t* value, const char* text);

// Store an "index = value" line into an array of `count` elements, and pass over any other line.
// An index outside the array is `keErrorRange`.
boolean_t kclValue8Get(uint8_t* array, uint32_t count, const char* text);
boolean_t kclValue16Get(uint16_t* array, uint32_t count, const char* text);
boolean_t kclValue32Get(uint32_t* array, uint32_t count, const char* text);

// A range of values. The caller sets the tag, the limits and `strict`.
struct trKCLBlock {
    int32_t tag;  // only shown in the error message
    uint32_t minimum;
    uint32_t maximum;
    uint32_t first;
    uint32_t last;
    uint32_t span;     // last - first
    boolean_t strict;  // a range outside the limits is `keErrorRange`
};

// Reads "first:last" in either order, or one value; hexadecimal unless a prefix says otherwise.
// Null, the empty text and "all" select everything between the limits and set `strict`.
boolean_t kclStrToBlock(trKCLBlock* block, const char* text);
