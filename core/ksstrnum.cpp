#include "common/ksstrnum.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>

#include "common/ksformat.h"
#include "common/ksnumber.h"
#include "common/ksstrans.h"

namespace {

constexpr char gkszDecimalDigits[] = "0123456789";

// Room for a prefix, 32 binary digits and the terminator.
constexpr uint32_t gknValueTextSize = sizeof "0b" + 32;

uint64_t ReadDigits(const char*& text, uint32_t base) {
    if (base != 2 && base != 8 && base != 16)
        base = 10;
    uint64_t value = 0;
    for (;; ++text) {
        const auto digit = static_cast<uint32_t>(kclCharToDecimal(*text));
        if (digit >= base)
            return value;
        value = value * base + digit;
    }
}

uint32_t ReadDecimal(const char*& text) {
    return static_cast<uint32_t>(ReadDigits(text, 10));
}

char DigitToChar(uint32_t digit, bool upper) {
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[digit];
}

// Digits beyond the words are 0.
char* WriteHex(char* to, std::span<const uint32_t> words, uint32_t digits, bool upper,
               bool prefix) {
    if (prefix)
        to += kclStrCopy(to, "0x");
    while (digits-- > 0) {
        const uint32_t word = digits / 8 < words.size() ? words[digits / 8] : 0;
        *to++ = DigitToChar(word >> digits % 8 * 4 & 0xF, upper);
    }
    *to = '\0';
    return to;
}

// The text of `kclValue32ToSmartStr` as it grows. What does not fit is dropped.
class RegisterText {
public:
    RegisterText(char* to, uint32_t capacity) : m_pTo(to), m_uCapacity(capacity) {}

    uint32_t Length() const { return m_uLength; }
    uint32_t Room() const { return m_uCapacity - m_uLength; }

    void Put(char c) {
        if (Room() > 0)
            m_pTo[m_uLength++] = c;
    }

    // `layout` starts behind the opening "|"; answers what follows the field.
    const char* PutField(const char* layout, uint32_t value) {
        const uint32_t bits = ReadDecimal(layout);
        const char radix = *layout ? *layout++ : '\0';
        const uint32_t msb = ReadDecimal(layout);
        const uint32_t lsb = *layout == ':' ? ReadDecimal(++layout) : msb;

        char positions[sizeof "4294967295:4294967295"];
        kclFormat(positions, sizeof positions, lsb == msb ? "%2u" : "%2u:%-2u", msb, lsb);
        m_uLength += kclFormat(m_pTo + m_uLength, Room() + 1, "%-7s", positions);
        m_uLength +=
            kclValue32ToStr(m_pTo + m_uLength, Room(), value, bits, msb, lsb, radix, radix != 'b');

        while (*layout != '|' && kclCharIsPrintable(*layout))
            Put(*layout++);
        Put('\n');
        return *layout == '|' ? layout + 1 : layout;
    }

private:
    char* m_pTo;
    uint32_t m_uCapacity;  // without the terminator
    uint32_t m_uLength = 0;
};

}  // namespace

boolean_t RadixToBase(trKCLBase* base, char letter) {
    const char lower = kclCharCaseSet(letter, TRUE);
    trKCLBase found{letter, 8, letter >= 'a' && letter <= 'z', FALSE, "0"};
    if (kclCharInStr("dsun", lower)) {
        found.base = 10;
        found.isSigned = lower == 'd' || lower == 's';
        found.prefix[0] = '\0';
    } else if (kclCharInStr("xb", lower)) {
        found.base = lower == 'x' ? 16 : 2;
        found.prefix[1] = lower;
    }
    if (base)
        *base = found;
    return found.base != 8;
}

// ---- Reading ----

int kclCharToDecimal(char c) {
    if (kclCharIsDigit(c))
        return c - '0';
    const char lower = kclCharCaseSet(c, TRUE);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

uint32_t kclStrBaseGet(trKCLBase* base, const char* text, uint32_t defaultBase) {
    if (text && *text == '0')
        return RadixToBase(base, text[1]) ? 2 : 1;
    if (base) {
        *base = {};
        base->base = defaultBase;
    }
    return 0;
}

uint32_t kclStrToBaseValue32Next(const char* text, uint32_t base, const char** end) {
    if (!text)
        return 0;
    const auto value = static_cast<uint32_t>(ReadDigits(text, base));
    if (end)
        *end = text;
    return value;
}

uint32_t kclStrToValue32Next(const char* text, uint32_t defaultBase, const char** end) {
    if (!text)
        return 0;
    trKCLBase base;
    text += kclStrBaseGet(&base, text, defaultBase);
    return kclStrToBaseValue32Next(text, base.base, end);
}

uint32_t kclStrToValue32(const char* text, uint32_t defaultBase) {
    return kclStrToValue32Next(text, defaultBase, nullptr);
}

uint16_t kclStrToValue16(const char* text, uint32_t defaultBase) {
    return static_cast<uint16_t>(kclStrToValue32(text, defaultBase));
}

uint64_t kclStrToValue64(const char* text, uint32_t defaultBase) {
    if (!text)
        return 0;
    if (*text == '0' && !kclCharInStr("bxdn", text[1]))
        return ReadDigits(text, 8);
    trKCLBase base;
    text += kclStrBaseGet(&base, text, defaultBase);
    return ReadDigits(text, base.base);
}

void kclStrToValue48(UINT48* value, const char* text, uint32_t defaultBase) {
    *value = UINT48::From(kclStrToValue64(text, defaultBase));
}

double kclStrToFloatNext(const char* text, const char** end) {
    constexpr size_t mostIntegerDigits = 10;
    constexpr size_t mostCharacters = 20;
    constexpr double overflow = 8589934591.0;
    if (!text)
        return 0;

    text += std::strspn(text, "0");
    std::string_view integer(text, std::strspn(text, gkszDecimalDigits));
    std::string_view fraction;
    text += integer.size();
    if (*text == '.' || *text == ',') {
        fraction = {text + 1, std::strspn(text + 1, gkszDecimalDigits)};
        text += 1 + fraction.size();
    }
    if (end)
        *end = text;
    if (integer.size() > mostIntegerDigits)
        return overflow;

    if (integer.empty())
        integer = "0";
    char number[mostCharacters];
    size_t length = integer.copy(number, mostIntegerDigits);
    number[length++] = '.';
    length += fraction.copy(number + length, mostCharacters - length);
    double value = 0;
    std::from_chars(number, number + length, value);
    return value;
}

int kclResourceIndexGet(const char* text) {
    if (!text)
        return 0;
    return *text == '#' ? static_cast<int>(kclStrToValue32(text + 1, 10)) : -1;
}

// ---- Writing ----

uint32_t kclValue32ToStr(char* to, uint32_t size, uint32_t value, uint32_t bits, uint32_t msb,
                         uint32_t lsb, char radix, boolean_t prefix) {
    trKCLBase base;
    RadixToBase(&base, radix);
    if (bits == gknBitsAutomatic) {
        bits = 0;
        lsb = 0;
        msb = base.base == 10 ? 31 : std::bit_width(value | 1) - 1;
    }
    if (msb < lsb)
        std::swap(msb, lsb);
    msb = std::min(msb, 31u);
    lsb = lsb > 31 ? 0 : lsb;

    const uint32_t width = msb - lsb + 1;
    const uint32_t mask = kclBitMask32Get(width);
    const uint32_t field = value >> lsb & mask;
    if (base.isSigned && field >> (width - 1))
        return kclFormat(to, size, "%d", field | ~mask);
    if (base.base == 10)
        return kclFormat(to, size, "%u", field);

    char text[gknValueTextSize] = {};
    uint32_t length = prefix ? kclStrCopy(text, base.prefix) : 0;
    const auto digitBits = static_cast<uint32_t>(std::countr_zero(base.base));
    uint32_t digits = (std::clamp(bits, width, 32u) + digitBits - 1) / digitBits;
    while (digits-- > 0)
        text[length++] = DigitToChar((field >> digits * digitBits) % base.base, !base.lowerCase);
    return kclStrLimitCopy(to, text, size);
}

uint32_t kclValue32ToSmartStr(char* to, uint32_t size, const char* layout, uint32_t value) {
    constexpr uint32_t reserve = 8;
    if (!to || !layout || size <= reserve)
        return kclStrLimitCopy(to, "", size);

    uint32_t labelWidth = 12;
    if (*layout == '{') {
        labelWidth = ReadDecimal(++layout);
        layout += std::strcspn(layout, "}");
        layout += *layout ? 1 : 0;
    }

    RegisterText text(to, size - reserve);
    uint32_t column = 0;
    while (*layout && text.Room() > uint64_t{labelWidth} + reserve) {
        const char c = *layout++;
        if (c == '|') {
            for (; column < labelWidth; ++column)
                text.Put(' ');
            layout = text.PutField(layout, value);
            column = 0;
            continue;
        }
        if (kclCharIsPrintable(c))
            text.Put(c == '_' ? ' ' : c);
        ++column;
    }
    to[text.Length()] = '\0';
    return text.Length();
}

char* kclValues32ToHexStr(char* to, const uint32_t* words, uint32_t digits, boolean_t upper,
                          boolean_t prefix) {
    return WriteHex(to, {words, (size_t{digits} + 7) / 8}, digits, upper, prefix);
}

char* kclValue48ToHexStr(char* to, const UINT48* value, uint32_t digits, boolean_t upper,
                         boolean_t prefix) {
    const uint32_t words[] = {value->lower, value->upper};
    return WriteHex(to, words, digits, upper, prefix);
}
