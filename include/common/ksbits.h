// Header fields, bit by bit and most significant first, as the standards' syntax tables give them.
#pragma once

#include <algorithm>
#include <span>

#include "common/kstypes.h"

// Never reads outside its bytes: bits beyond the end read as 0, and `IsOverrun` tells afterwards.
class KSCBitReader {
public:
    explicit constexpr KSCBitReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    constexpr KSCBitReader(const uint8_t* bytes, size_t size) : m_bytes(bytes, size) {}

    // `count` is 0 to 32.
    constexpr uint32_t Peek(uint32_t count) const {
        const size_t end = (m_uPosition + count + 7) / 8;
        uint64_t window = 0;
        for (size_t at = m_uPosition / 8; at < end; ++at)
            window = window << 8 | (at < m_bytes.size() ? m_bytes[at] : 0);
        window >>= end * 8 - (m_uPosition + count);
        return static_cast<uint32_t>(window & ((uint64_t{1} << count) - 1));
    }

    constexpr uint32_t Read(uint32_t count) {
        const uint32_t value = Peek(count);
        Skip(count);
        return value;
    }

    constexpr bool ReadFlag() { return Read(1) != 0; }
    constexpr void Skip(size_t count) { m_uPosition += count; }

    constexpr size_t BitPosition() const { return m_uPosition; }
    constexpr size_t BytePosition() const { return m_uPosition / 8; }
    constexpr size_t BitsLeft() const { return IsOverrun() ? 0 : m_bytes.size() * 8 - m_uPosition; }
    constexpr bool IsOverrun() const { return m_uPosition > m_bytes.size() * 8; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_uPosition = 0;
};

// Never writes outside its bytes: bits beyond the end are dropped, and `IsOverrun` tells
// afterwards. The unwritten bits of the last byte are 0.
class KSCBitWriter {
public:
    explicit constexpr KSCBitWriter(std::span<uint8_t> bytes) : m_bytes(bytes) {}
    constexpr KSCBitWriter(uint8_t* bytes, size_t size) : m_bytes(bytes, size) {}

    // The low `count` bits of `value`; `count` is 0 to 32.
    constexpr void Write(uint32_t count, uint64_t value) {
        const size_t first = m_uPosition / 8;
        const uint32_t used = m_uPosition % 8;
        const uint32_t spanned = (used + count + 7) / 8;
        uint64_t window = used > 0 && first < m_bytes.size() ? m_bytes[first] >> (8 - used) : 0;
        window = window << count | (value & ((uint64_t{1} << count) - 1));
        window <<= spanned * 8 - used - count;
        for (uint32_t i = 0; i < spanned && first + i < m_bytes.size(); ++i)
            m_bytes[first + i] = static_cast<uint8_t>(window >> (spanned - 1 - i) * 8);
        m_uPosition += count;
    }

    constexpr void WriteFlag(bool flag) { Write(1, flag); }

    // Marker and reserved bits.
    constexpr void WriteOnes(uint32_t count) { Write(count, ~uint64_t{0}); }

    // With zero bits, up to the next byte.
    constexpr void Align() { Write((8 - m_uPosition % 8) % 8, 0); }

    constexpr size_t BitPosition() const { return m_uPosition; }
    constexpr size_t BytesWritten() const {
        return std::min((m_uPosition + 7) / 8, m_bytes.size());
    }
    constexpr bool IsOverrun() const { return m_uPosition > m_bytes.size() * 8; }

private:
    std::span<uint8_t> m_bytes;
    size_t m_uPosition = 0;
};
