#include "common/ksfill.h"

#include <bit>
#include <iterator>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "common/ksstrans.h"

uint32_t kclFillTypeToStr(char* text, uint32_t size, uint32_t type, uint32_t value,
                          uint32_t modulo) {
    if (type == keFillNone || type >= keFillInvalid)
        type = keFillAddress;
    if (type & keFillValue)
        return kclFormat(text, size, "%.8X", value);
    if (type & keFillModulo)
        return kclFormat(text, size, "Mod%u", modulo);
    return kclStrLimitCopy(text, gkszFillNames[std::countr_zero(type)], size);
}

uint32_t kclFillStrToType(const char* name) {
    if (!name || kclStrIsAll(name))
        return keFillAll;
    if (kclStrCompareNoCase(name, "complex") == 0)
        return keFillComplex;
    const int index = kclStrLookup(gkszFillNames, std::size(gkszFillNames), name);
    return index < 0 ? uint32_t{keFillInvalid} : uint32_t{1} << index;
}

void KSCFill::Reset() {
    m_uType = keFillNone;
    m_bVerify = FALSE;
    SetDefaults();
}

void KSCFill::SetDefaults() {
    m_uValue = gknValueDefault;
    m_random.Randomize();
}

void KSCFill::Fill(const KSCFill& other) {
    m_uType = other.m_uType;
    m_uValue = other.m_uValue;
    m_bVerify = other.m_bVerify;
}

void KSCFill::Restart() {
    m_counter = KSCCounterModulo(gknModulo);
    m_random.Restart();
}

boolean_t KSCFill::TypeByName(const char* name) {
    m_uType = kclFillStrToType(name);
    return m_uType != keFillInvalid;
}

uint32_t KSCFill::Type(char* text, uint32_t size) const {
    return kclFillTypeToStr(text, size, m_uType, m_uValue, m_counter.Modulo());
}

// The element is in the low `bytes` bytes of the answer.
uint32_t KSCFill::Element(uint32_t index, uint32_t bytes) {
    switch (m_uType) {
    case keFill00:
        return 0;
    case keFill55:
        return 0x55555555;
    case keFillAA:
        return 0xAAAAAAAA;
    case keFillFF:
        return 0xFFFFFFFF;
    case keFillValue:
        return m_uValue;
    case keFillInverse:
        return ~index;
    case keFillModulo: {
        uint8_t word[4] = {};
        m_counter.Values8Fill(std::end(word) - bytes, bytes, 8);
        return kclLoadBE32(word);
    }
    case keFillRandom:
        return bytes == 1 ? m_random.Get8() : bytes == 2 ? m_random.Get16() : m_random.Get32();
    default:
        return index;
    }
}

uint8_t KSCFill::Value8Get(uint8_t index) {
    return static_cast<uint8_t>(Element(index, sizeof index));
}

uint16_t KSCFill::Value16Get(uint16_t index) {
    return static_cast<uint16_t>(Element(index, sizeof index));
}

uint32_t KSCFill::Value32Get(uint32_t index) {
    return Element(index, sizeof index);
}

template <class T>
void KSCFill::FillElements(T start, T* values, uint32_t count, uint32_t bits) {
    const uint32_t mask = kclBitMask32Get(bits);
    for (uint32_t i = 0; values && i < count; ++i)
        values[i] = static_cast<T>(Element(start + i, sizeof(T)) & mask);
}

void KSCFill::Values8Fill(uint8_t start, uint8_t* bytes, uint32_t count, uint32_t bits) {
    FillElements(start, bytes, count, bits);
}

void KSCFill::Values16Fill(uint16_t start, uint16_t* values, uint32_t count, uint32_t bits) {
    FillElements(start, values, count, bits);
}

void KSCFill::Values32Fill(uint32_t start, uint32_t* values, uint32_t count, uint32_t bits) {
    FillElements(start, values, count, bits);
}

void KSCFill::Values48Fill(uint32_t start, UINT48* values, uint32_t count, uint32_t bits) {
    UINT48 mask;
    kclBitMask48Get(&mask, bits);
    for (uint32_t i = 0; values && i < count; ++i) {
        const uint32_t lower = Value32Get(start + i);
        const uint32_t upper = m_uType == keFillRandom ? m_random.Get16() : lower;
        values[i] = {static_cast<uint16_t>(upper & mask.upper), lower & mask.lower};
    }
}
