#include "common/ksstrans.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/kserror.h"

namespace {

constexpr int gknTextRangeOutsideLimits = 0x3200;

constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

uint32_t Store(char* to, uint32_t size, std::string_view text) {
    if (!to || size == 0)
        return 0;
    const auto length = static_cast<uint32_t>(std::min<size_t>(text.size(), size - 1));
    std::memmove(to, text.data(), length);
    to[length] = '\0';
    return length;
}

template <class Char>
Char* SkipSpaces(Char* text) {
    while (*text == ' ')
        ++text;
    return text;
}

// Behind the character at `text`, or behind the whole quotation that it opens.
char* SkipCharacterOrQuotation(char* text) {
    if (*text != '"')
        return text + 1;
    char* close = text + 1 + std::strcspn(text + 1, "\"");
    return *close ? close + 1 : close;
}

// What follows the first "=" and the spaces behind it; empty without one.
const char* ValueOf(const char* line) {
    const char* sign = std::strchr(line, '=');
    return sign ? SkipSpaces(sign + 1) : "";
}

bool IsWord(const char* text, const char* word) {
    return text && kclStrCompareNoCase(text, word) == 0;
}

bool BeginsWith(const char* text, const char* start) {
    while (*start && Lower(*start) == Lower(*text)) {
        ++start;
        ++text;
    }
    return *start == '\0';
}

template <class T>
boolean_t StoreIndexedValue(T* array, uint32_t count, const char* text) {
    uint32_t index = 0;
    uint32_t value = 0;
    if (!kclStrToIndexAndValue(&index, &value, text))
        return TRUE;
    if (index >= count)
        return kclFail(keErrorRange);
    array[index] = static_cast<T>(value);
    return TRUE;
}

}  // namespace

// ---- Characters ----

char kclCharCaseSet(char c, boolean_t lower) {
    return lower ? Lower(c) : Upper(c);
}

int kclCharCaseICmp(char a, char b) {
    return Lower(a) == Lower(b) ? 0 : static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
}

boolean_t kclCharInStr(const char* text, char c) {
    return text && c != '\0' && std::strchr(text, c);
}

// ---- Copies ----

uint32_t kclStrLimitCopy(char* to, const char* from, uint32_t size) {
    return kclStrDelimitCopy(to, from, size, '\0');
}

uint32_t kclStrCopy(char* to, const char* from) {
    return kclStrLimitCopy(to, from, UINT32_MAX);
}

uint32_t kclStrDelimitCopy(char* to, const char* from, uint32_t size, char delimiter) {
    if (!from)
        from = "";
    if (delimiter != '\0' && *from == delimiter)
        ++from;
    // A source that fills the target need not be terminated.
    size_t length = 0;
    while (length + 1 < size && from[length] != '\0' && from[length] != delimiter)
        ++length;
    return Store(to, size, {from, length});
}

uint32_t kclStr3LimitCopy(char* to, const char* a, const char* b, const char* c, uint32_t size) {
    if (!to)
        return 0;
    uint32_t length = 0;
    for (const char* text : {a, b, c})
        length += kclStrLimitCopy(to + length, text, size - length);
    return length;
}

uint32_t kclStrTokensPaste(char* to, uint32_t size, const char* const* tokens, uint32_t count,
                           char separator) {
    uint32_t length = Store(to, size, "");
    for (uint32_t i = 0; to && i < count; ++i) {
        if (i > 0)
            length += Store(to + length, size - length, {&separator, 1});
        length += kclStrLimitCopy(to + length, tokens[i], size - length);
    }
    return length;
}

uint32_t kclStrFileSet(char* to, uint32_t size, const char* file, uint32_t line) {
    return kclFormat(to, size, "(at %s, line %u)", file, line);
}

uint32_t kclStrRAMGet(char* to, uint32_t size) {
    return Store(to, size, "RAM");
}

uint32_t kclStrIMemGet(char* to, uint32_t size) {
    return Store(to, size, "IMem");
}

uint32_t kclBooleanToStr(char* to, uint32_t size, boolean_t value) {
    return Store(to, size, gkszBoolean[value ? 0 : 1]);
}

// ---- Comments and tokens ----

boolean_t kclCommentLanguageCheck(char c, char next) {
    return c == '/' && (next == '*' || next == '/');
}

boolean_t kclCommentOSCheck(char c, char next) {
    return c == '#' ? !kclCharIsDigit(next) : (c == ':' || c == ';') && next == c;
}

boolean_t kclCommentAllCheck(char c, char next) {
    return kclCommentLanguageCheck(c, next) || kclCommentOSCheck(c, next);
}

boolean_t kclCommentScriptCheck(char c, char next) {
    return (c == '/' && next == '/') || kclCommentOSCheck(c, next);
}

boolean_t kclStrCommentCut(char* text, tfKCLCommentCheck check) {
    if (!text || !check)
        return FALSE;
    for (char* at = text; *at; ++at) {
        if (check(at[0], at[1])) {
            *at = '\0';
            return TRUE;
        }
    }
    return *text == '\0';
}

uint32_t kclStrTokensGet(char* line, const char** tokens, uint32_t maxTokens,
                         tfKCLCommentCheck check) {
    if (!line)
        return 0;
    for (char* at = line; *at; at = SkipCharacterOrQuotation(at)) {
        if (!kclCharIsPrintable(*at)) {
            *at = ' ';
        } else if (check && check(at[0], at[1])) {
            *at = '\0';
            break;
        }
    }

    uint32_t count = 0;
    for (char* at = SkipSpaces(line); *at && count < maxTokens; at = SkipSpaces(at)) {
        tokens[count++] = at;
        while (*at && *at != ' ')
            at = SkipCharacterOrQuotation(at);
        if (*at)
            *at++ = '\0';
    }
    return count;
}

// ---- Lookups and comparisons ----

void kclStrToLower(char* text) {
    for (; text && *text; ++text)
        *text = Lower(*text);
}

void kclStrToUpper(char* text) {
    for (; text && *text; ++text)
        *text = Upper(*text);
}

int kclStrCompareNoCase(const char* left, const char* right) {
    while (*left && Lower(*left) == Lower(*right)) {
        ++left;
        ++right;
    }
    return static_cast<unsigned char>(Lower(*left)) - static_cast<unsigned char>(Lower(*right));
}

int kclStrLookup(const char* const* table, uint32_t count, const char* key) {
    for (uint32_t i = 0; key && i < count; ++i) {
        if (table[i] && BeginsWith(table[i], key))
            return static_cast<int>(i);
    }
    return -1;
}

int kclStrLocalLookup(const char* const* table, uint32_t count, const char* key) {
    return kclStrLookup(table, count, key);
}

int kclStrWildCaseICmp(const char* text, const char* pattern, boolean_t prefix) {
    for (; *pattern != '*'; ++text, ++pattern) {
        if (*text == '\0' && (prefix || *pattern == '\0'))
            return 0;
        if (const int difference = kclCharCaseICmp(*text, *pattern))
            return difference;
    }
    return 0;
}

boolean_t kclStrIsAll(const char* text) {
    return IsWord(text, gkszAll);
}

boolean_t kclStrIsList(const char* text) {
    return IsWord(text, "list");
}

boolean_t kclStrIsRandom(const char* text) {
    return IsWord(text, "random");
}

boolean_t kclStrToBoolean(const char* text, boolean_t fallback) {
    if (!text)
        return fallback;
    if (*text == '-' || *text == '0' || IsWord(text, gkszBoolean[1]))
        return FALSE;
    if (*text == '+' || kclCharIsDigit(*text) || IsWord(text, gkszBoolean[0]))
        return TRUE;
    return fallback;
}

int kclStrToSelect(const char* text, boolean_t fallback) {
    if (text && *text == '?')
        return 0;
    return kclStrToBoolean(text, fallback) ? 1 : -1;
}

// ---- Lines and ranges ----

uint32_t kclStrToLabelAndValue(char* label, uint32_t labelSize, char* value, uint32_t valueSize,
                               const char* text) {
    text = SkipSpaces(text ? text : "");
    // Found first, since storing the label may overwrite the "=".
    const char* valueText = ValueOf(text);
    std::string_view labelText(text, std::strcspn(text, "="));
    while (labelText.ends_with(' '))
        labelText.remove_suffix(1);
    Store(label, labelSize, labelText);
    return kclStrLimitCopy(value, valueText, valueSize);
}

boolean_t kclStrToIndexAndValue(uint32_t* index, uint32_t* value, const char* text) {
    text = SkipSpaces(text ? text : "");
    if (!kclCharIsDigit(*text))
        return FALSE;
    *index = kclStrToValue32(text, 10);
    *value = kclStrToValue32(ValueOf(text), 10);
    return TRUE;
}

boolean_t kclValue8Get(uint8_t* array, uint32_t count, const char* text) {
    return StoreIndexedValue(array, count, text);
}

boolean_t kclValue16Get(uint16_t* array, uint32_t count, const char* text) {
    return StoreIndexedValue(array, count, text);
}

boolean_t kclValue32Get(uint32_t* array, uint32_t count, const char* text) {
    return StoreIndexedValue(array, count, text);
}

boolean_t kclStrToBlock(trKCLBlock* block, const char* text) {
    if (!block)
        return kclFail(keErrorNoFileInfo);
    if (block->maximum < block->minimum)
        return kclFail(keErrorRange);

    uint32_t first = block->minimum;
    uint32_t last = block->maximum;
    if (!text || *text == '\0' || kclStrIsAll(text)) {
        block->strict = TRUE;
    } else {
        const char* colon = std::strchr(text, ':');
        first = kclStrToValue32(text, 16);
        last = colon ? kclStrToValue32(colon + 1, 16) : first;
        if (first > last)
            std::swap(first, last);
    }
    if (block->strict && (first < block->minimum || last > block->maximum)) {
        return kclFailPrintf(keErrorRange, gknTextRangeOutsideLimits, first, last, block->tag,
                             block->minimum, block->maximum);
    }
    block->first = first;
    block->last = last;
    block->span = last - first;
    return TRUE;
}
