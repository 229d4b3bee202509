// Numbers read from texts and written to them, in any radix. Nothing here records an error.
#pragma once

#include "common/kstypes.h"

// What a radix letter stands for, in either case: d and s are signed decimal, u and n unsigned
// decimal, x hexadecimal, b binary, and everything else octal.
struct trKCLBase {
    int32_t letter;
    uint32_t base;
    boolean_t lowerCase;  // of the letter, and so of hexadecimal digits
    boolean_t isSigned;
    char prefix[4];
};

// FALSE when the letter stands for octal. `base` may be null.
boolean_t RadixToBase(trKCLBase* base, char letter);

// ---- Reading ----
// There is no sign, too large a number wraps, and a null text is 0. `end`, unless it or the text is
// null, receives the first character that was not used.

// The value of a digit up to "f" or "F", else -1.
int kclCharToDecimal(char c);

// Reads a prefix, which is a "0" and perhaps a radix letter, and answers its length. Without one
// the record holds only `defaultBase`.
uint32_t kclStrBaseGet(trKCLBase* base, const char* text, uint32_t defaultBase);

// Digits without a prefix. Any base but 2, 8 and 16 means 10.
uint32_t kclStrToBaseValue32Next(const char* text, uint32_t base, const char** end);

// A prefix overrides the default base, so "010" is 8 even where that is 16.
uint32_t kclStrToValue32Next(const char* text, uint32_t defaultBase, const char** end);
uint32_t kclStrToValue32(const char* text, uint32_t defaultBase);
uint16_t kclStrToValue16(const char* text, uint32_t defaultBase);

// These two know only the lower-case prefixes "0b", "0x", "0d" and "0n", and "0" for octal.
uint64_t kclStrToValue64(const char* text, uint32_t defaultBase);
void kclStrToValue48(UINT48* value, const char* text, uint32_t defaultBase);

// A decimal number with "." or "," before its fraction. More than ten significant digits before
// the fraction read as 2^33 - 1.
double kclStrToFloatNext(const char* text, const char** end);

// The number of a reference to a string resource, "#n". 0 for null, and -1 for any other text.
int kclResourceIndexGet(const char* text);

// ---- Writing ----

// For `bits`: the whole value, with no more digits than it needs.
constexpr uint32_t gknBitsAutomatic = 0xFFFFFFFF;

// Bits `msb` to `lsb` of the value, with leading zeros for at least `bits` bits unless the radix
// letter is a decimal one. A signed field takes its top bit as the sign. Answers the number of
// characters stored.
uint32_t kclValue32ToStr(char* to, uint32_t size, uint32_t value, uint32_t bits, uint32_t msb,
                         uint32_t lsb, char radix, boolean_t prefix);

// A register's fields, one to a line. The layout is an optional "{N}" for the width of the labels
// (12 without it), then for each field "label|WRM:Ltext|": W bits shown (optional), the radix
// letter R, bits M to L (":L" is optional) and a text behind the value. "_" in a label is a space.
// So "Mode|x7:4|" shows 0xA5 as "Mode         7:4   0xa". The last 8 bytes of `size` stay unused.
uint32_t kclValue32ToSmartStr(char* to, uint32_t size, const char* layout, uint32_t value);

// The low `digits` digits of a number whose least significant word comes first. The area must hold
// `digits + 3` characters. Both answer the address of the terminator.
char* kclValues32ToHexStr(char* to, const uint32_t* words, uint32_t digits, boolean_t upper,
                          boolean_t prefix);
char* kclValue48ToHexStr(char* to, const UINT48* value, uint32_t digits, boolean_t upper,
                         boolean_t prefix);
