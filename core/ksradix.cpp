#include "common/ksradix.h"

#include <iterator>

#include "common/ksstrans.h"

boolean_t KSCRadix::IsRadixValid(teRadix radix) {
    return radix >= keRadixHexadecimal && radix <= keRadixDefault;
}

KSCRadix::teRadix KSCRadix::StrToRadix(const char* name) {
    const int index = kclStrLookup(gkszRadixTable, std::size(gkszRadixTable), name);
    return index < 0 ? keRadixInvalid : static_cast<teRadix>(index);
}

uint32_t KSCRadix::RadixToStr(char* to, uint32_t size, teRadix radix) {
    return kclStrLimitCopy(to, IsRadixValid(radix) ? gkszRadixTable[radix] : "", size);
}

uint32_t KSCRadix::RadixToBase(teRadix radix) {
    constexpr uint32_t bases[] = {16, 10, 8, 2, 0};
    return IsRadixValid(radix) ? bases[radix] : 0;
}

char KSCRadix::BaseToChar(uint32_t base) {
    switch (base) {
    case 2:
        return 'b';
    case 8:
        return 'o';
    case 16:
        return 'h';
    default:
        return '\0';
    }
}

KSCRadix::teRadix KSCRadix::Radix(teRadix radix) {
    m_eRadix = IsRadixValid(radix) ? radix : keRadixDefault;
    return m_eRadix;
}

boolean_t KSCRadix::RadixDefault(teRadix radix) {
    if (!IsRadixValid(radix))
        return FALSE;
    if (radix != keRadixDefault)
        m_eDefault = radix;
    return TRUE;
}
