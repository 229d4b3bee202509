// The plain types that every room of the library uses.
#pragma once

#include <cstddef>
#include <cstdint>

// A truth value as it is stored and sent to boards: 32 bits, and any non-zero value is true.
using boolean_t = int32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A file position, file size or byte count. It converts to and from uint64_t, which does its
// comparing and arithmetic.
class KSCUINT64 {
public:
    static constexpr double _2_EXP_32 = 4294967296.0;

    constexpr KSCUINT64(uint64_t value = 0) : m_uValue(value) {}
    constexpr KSCUINT64(uint32_t high, uint32_t low) : m_uValue(uint64_t{high} << 32 | low) {}

    constexpr operator uint64_t() const { return m_uValue; }
    constexpr uint32_t High() const { return static_cast<uint32_t>(m_uValue >> 32); }
    constexpr uint32_t Low() const { return static_cast<uint32_t>(m_uValue); }

    constexpr KSCUINT64& operator+=(uint64_t value) { return *this = m_uValue + value; }
    constexpr KSCUINT64& operator-=(uint64_t value) { return *this = m_uValue - value; }
    constexpr KSCUINT64& operator<<=(uint32_t bits) {
        return *this = bits < 64 ? m_uValue << bits : 0;
    }
    constexpr KSCUINT64& operator>>=(uint32_t bits) {
        return *this = bits < 64 ? m_uValue >> bits : 0;
    }

private:
    uint64_t m_uValue;
};

// A 48-bit value. The record has padding, so compare values and never their bytes.
struct UINT48 {
    uint16_t upper = 0;  // bits 47 to 32
    uint32_t lower = 0;  // bits 31 to 0

    // The low 48 bits of `value`.
    static constexpr UINT48 From(uint64_t value) {
        return {static_cast<uint16_t>(value >> 32), static_cast<uint32_t>(value)};
    }
    constexpr uint64_t Value() const { return uint64_t{upper} << 32 | lower; }

    constexpr bool operator==(const UINT48&) const = default;
};
