// A fixed number of bits, such as the register image of a chip.
#pragma once

#include "common/ksbuffer.h"

// Bit i is bit (i & 7) of byte (i >> 3), counted from the least significant. Bits beyond the array
// read as 0, and setting them does nothing.
class KSCBitArray : public KSCBuffer {
public:
    // All 0.
    explicit KSCBitArray(uint32_t bits);

    // Bits `first` to `last`, with bit 0 of the value at `first`. A run of more than 32 bits is
    // written with zeros behind the value, and only its first 32 are read.
    void BitsSet(uint32_t first, uint32_t last, uint32_t value);
    uint32_t BitsGet(uint32_t first, uint32_t last) const;

    void BooleanSet(uint32_t bit, boolean_t flag);
    boolean_t BooleanGet(uint32_t bit) const;

    uint32_t GetBitCount() const { return m_uBits; }
    uint32_t GetByteCount() const { return BytesFor(m_uBits); }

private:
    static uint32_t BytesFor(uint32_t bits) { return bits / 8 + (bits % 8 != 0); }

    bool Holds(uint32_t bit) const { return bit < m_uBits && bit / 8 < Size() && Pointer(); }

    uint32_t m_uBits;
};
