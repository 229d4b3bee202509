// The number bases that users choose by name.
#pragma once

#include "common/kstypes.h"

// Indexed by `KSCRadix::teRadix`.
inline constexpr const char* gkszRadixTable[] = {"hexadecimal", "decimal", "octal", "binary",
                                                 "default"};

// A selected radix, and the one that stands in while the selection is `keRadixDefault`.
class KSCRadix {
public:
    enum teRadix : int32_t {
        keRadixHexadecimal = 0,
        keRadixDecimal = 1,
        keRadixOctal = 2,
        keRadixBinary = 3,
        keRadixDefault = 4,
        keRadixInvalid = 5,
    };

    static boolean_t IsRadixValid(teRadix radix);

    // Any case, and abbreviations too: "de" is decimal.
    static teRadix StrToRadix(const char* name);

    // An invalid radix has the empty name.
    static uint32_t RadixToStr(char* to, uint32_t size, teRadix radix);

    // 0 for the default radix and invalid ones.
    static uint32_t RadixToBase(teRadix radix);

    // The suffix 'b', 'o' or 'h'; 0 for every other base, 10 included.
    static char BaseToChar(uint32_t base);

    virtual ~KSCRadix() = default;

    // An invalid radix selects the default. Answers the selection.
    teRadix Radix(teRadix radix);

    // Answers whether the radix is valid. `keRadixDefault` is, but changes nothing.
    boolean_t RadixDefault(teRadix radix);

    // The radix in effect and its base.
    teRadix Radix() const { return m_eRadix == keRadixDefault ? m_eDefault : m_eRadix; }
    uint32_t Base() const { return RadixToBase(Radix()); }

    // The name of the selection, which may be "default".
    uint32_t Radix(char* to, uint32_t size) const { return RadixToStr(to, size, m_eRadix); }

private:
    teRadix m_eRadix = keRadixDefault;
    teRadix m_eDefault = keRadixDecimal;
};
