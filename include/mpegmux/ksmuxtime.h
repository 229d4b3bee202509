// Time inside the multiplexer.
#pragma once

#include <limits>

#include "common/ksmpgclock.h"
#include "common/kstypes.h"

// Cycles of the 27 MHz system clock since the output's first clock reference. It never wraps: the
// start time is added, and the sum cut to 33 bits, only when a field is written.
using tMuxTime = int64_t;

inline constexpr tMuxTime gknMuxSecond = 27'000'000;
inline constexpr tMuxTime gknMuxMillisecond = gknMuxSecond / 1000;
inline constexpr tMuxTime gknMuxTick = gknMuxSecond / KSCMPEGClock::gknTicksPerSecond;
inline constexpr tMuxTime gknMuxNever = std::numeric_limits<tMuxTime>::max();

// How long that many bytes take at a rate in bit/s.
constexpr double kclMuxDuration(double bytes, double bitRate) {
    return bytes * 8 * gknMuxSecond / bitRate;
}

// Counts fields, samples or bytes at an exact rate. Each reading is worked out from the count, so
// that rounding never adds up.
class KSCMuxClock {
public:
    // From now on, `counts` take `seconds`.
    constexpr void SetRate(int64_t counts, int64_t seconds = 1) {
        if (counts == m_nCounts && seconds * gknMuxSecond == m_nCycles)
            return;
        Set(Now());
        m_nCounts = counts;
        m_nCycles = seconds * gknMuxSecond;
    }

    constexpr void Set(tMuxTime now) {
        m_nOrigin = now;
        m_nCount = 0;
    }

    constexpr void Advance(int64_t count) {
        m_nCount += count;
        if (m_nCount >= m_nCounts) {
            m_nOrigin += m_nCount / m_nCounts * m_nCycles;
            m_nCount %= m_nCounts;
        }
    }

    constexpr tMuxTime Now() const { return After(0); }

    // To the nearest cycle.
    constexpr tMuxTime After(int64_t count) const {
        return m_nOrigin + ((m_nCount + count) * m_nCycles + m_nCounts / 2) / m_nCounts;
    }

private:
    tMuxTime m_nOrigin = 0;
    int64_t m_nCount = 0;
    int64_t m_nCounts = 1;
    tMuxTime m_nCycles = gknMuxSecond;
};

// The times at which a span that is not negative is cut into equal parts, each rounded down as
// span * n / parts would be, one after another and without a division for each.
class KSCMuxDivider {
public:
    constexpr void Begin(tMuxTime span, uint32_t parts) {
        m_nQuotient = span / parts;
        m_nRemainder = span % parts;
        m_nParts = parts;
        m_nTime = 0;
        m_nCarry = 0;
    }

    // The end of the next part, from the start of the span.
    constexpr tMuxTime Next() {
        m_nTime += m_nQuotient;
        m_nCarry += m_nRemainder;
        if (m_nCarry >= m_nParts) {
            ++m_nTime;
            m_nCarry -= m_nParts;
        }
        return m_nTime;
    }

private:
    // Each sum lies next to what is added to it and apart from the other sum, so that the compiler
    // does not pair the two additions into vector steps, which take longer here.
    tMuxTime m_nTime = 0;
    tMuxTime m_nQuotient = 0;
    tMuxTime m_nParts = 1;
    tMuxTime m_nCarry = 0;
    tMuxTime m_nRemainder = 0;
};
