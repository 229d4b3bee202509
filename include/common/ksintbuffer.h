// A buffer of words, such as a microcode image or a channel message.
#pragma once

#include "common/ksbuffer.h"

// Knows the width of its elements and whether they are in the host's byte order, as they are taken
// to be when the buffer is new. Counts are in elements, each of a whole number of bytes.
class KSCIntBuffer : public KSCBuffer {
public:
    explicit KSCIntBuffer(uint32_t bits) : m_uBits(bits) {}

    // The size is 0 when the area cannot be had.
    KSCIntBuffer(uint32_t count, uint32_t bits);

    // Both borrow.
    KSCIntBuffer(void* data, uint32_t count, uint32_t bits);
    KSCIntBuffer(trBuffer* descriptor, uint32_t bits) : KSCBuffer(descriptor), m_uBits(bits) {}

    uint32_t GetBitWidth() const { return m_uBits; }
    void SetBitWidth(uint32_t bits) { m_uBits = bits; }
    uint32_t GetElementSize() const;

    // These only mark the words; they convert nothing.
    boolean_t IsEndianNative() const { return m_bNative; }
    void EndianNative() { m_bNative = true; }
    void EndianForeign() { m_bNative = false; }

    // Toggles the mark. Only elements of four bytes are reversed, and only those within the
    // fullness.
    void EndianSwap();

    // `EndianSwap` unless the words are marked native.
    void EndianFix();

    // Reads, then `EndianFix`, so a foreign file needs `EndianForeign` before every read.
    using KSCBuffer::GetFrom;
    boolean_t GetFrom(KSCFileBinary* file) override;

private:
    bool m_bNative = true;
    uint32_t m_uBits;
};
