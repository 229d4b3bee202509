#include "common/ksbitarray.h"

KSCBitArray::KSCBitArray(uint32_t bits) : KSCBuffer(BytesFor(bits)), m_uBits(bits) {
    Clear();
}

void KSCBitArray::BitsSet(uint32_t first, uint32_t last, uint32_t value) {
    for (uint32_t bit = first; bit <= last && Holds(bit); ++bit, value >>= 1)
        BooleanSet(bit, value & 1);
}

uint32_t KSCBitArray::BitsGet(uint32_t first, uint32_t last) const {
    uint32_t value = 0;
    for (uint32_t bit = first; bit <= last && bit - first < 32 && Holds(bit); ++bit)
        value |= static_cast<uint32_t>(BooleanGet(bit)) << (bit - first);
    return value;
}

void KSCBitArray::BooleanSet(uint32_t bit, boolean_t flag) {
    if (!Holds(bit))
        return;
    uint8_t& byte = Pointer()[bit / 8];
    const uint32_t mask = 1u << bit % 8;
    byte = static_cast<uint8_t>(flag ? byte | mask : byte & ~mask);
}

boolean_t KSCBitArray::BooleanGet(uint32_t bit) const {
    return Holds(bit) && (Pointer()[bit / 8] >> bit % 8 & 1);
}
