// Bit rates and mux rates, in the unit of the stream headers.
#pragma once

#include <compare>

#include "common/kstypes.h"

inline constexpr const char* gkszVariable = "variable";

// What `Mbps` and `kbps` clamp to, in Mbit/s.
inline constexpr double gkfBitRateMin = 0.000599;
inline constexpr double gkfBitRateMax = 104.8568;

// A count of 400 bit/s units. The numeric getters and the operators treat a variable rate like any
// other count, so ask `IsVariable` first. Variable is the all-ones value of the video bit_rate's 18
// bits: the 22 bits of a mux rate or rate bound hold larger counts, which are rates like any other.
// A count beyond those 22 bits comes from no stream, and reads as variable too.
class KSCMPEGBitRate {
public:
    static constexpr uint32_t gknBitsPerUnit = 400;
    static constexpr uint32_t gknUnitsVariable = 0x3FFFF;
    static constexpr uint32_t gknUnitsMax = gknUnitsVariable - 1;
    static constexpr uint32_t gknUnitsMuxMax = 0x3FFFFF;

    enum teFormat : int32_t {
        keFormatMbps = 1,   // 1.5000
        keFormatMbpsShort,  // 1.5000M
        keFormatMbpsLong,   // 1.5000 Mb/s
        keFormatKbps,       // 1500.0
        keFormatKbpsShort,  // 1500.0k
        keFormatKbpsLong,   // 1500.0 kb/s
        keFormatBps,        // 1500000
        keFormatBpsShort,   // 1500000b
        keFormatBpsLong,    // 1500000 b/s
    };

    static constexpr KSCMPEGBitRate FromUnits(uint32_t units) {
        KSCMPEGBitRate rate;
        rate.SetUnits(units);
        return rate;
    }
    static constexpr KSCMPEGBitRate FromBps(uint32_t bitsPerSecond) {
        return FromUnits((bitsPerSecond + gknBitsPerUnit - 1) / gknBitsPerUnit);
    }
    static constexpr KSCMPEGBitRate Variable() { return FromUnits(gknUnitsVariable); }

    constexpr uint32_t GetUnits() const { return m_uUnits; }
    constexpr void SetUnits(uint32_t units) { m_uUnits = units; }
    constexpr bool IsVariable() const {
        return m_uUnits == gknUnitsVariable || m_uUnits > gknUnitsMuxMax;
    }

    // Rounds up to a whole unit.
    constexpr void bps(uint32_t bitsPerSecond) { *this = FromBps(bitsPerSecond); }
    constexpr uint32_t bps() const { return m_uUnits * gknBitsPerUnit; }

    // These round up too, and give neither 0 nor a variable rate.
    void Mbps(double megabits);
    void kbps(double kilobits);
    double Mbps() const;
    double kbps() const;

    // "variable", or a number of Mbit/s, or of kbit/s when a 'k' follows it. No text is 0.
    void String(const char* text);

    // Answers the number of characters stored; an unknown format gives the empty text.
    uint32_t String(char* buffer, uint32_t size, teFormat format) const;

    // Multiplies by a fraction in 32 bits, rounding up. The denominator must not be 0.
    void Scale(uint32_t numerator, uint32_t denominator);

    constexpr auto operator<=>(const KSCMPEGBitRate&) const = default;

private:
    uint32_t m_uUnits = 0;
};

// Both wrap at 32 bits.
constexpr KSCMPEGBitRate operator+(const KSCMPEGBitRate& left, const KSCMPEGBitRate& right) {
    return KSCMPEGBitRate::FromUnits(left.GetUnits() + right.GetUnits());
}

constexpr KSCMPEGBitRate operator-(const KSCMPEGBitRate& left, const KSCMPEGBitRate& right) {
    return KSCMPEGBitRate::FromUnits(left.GetUnits() - right.GetUnits());
}
