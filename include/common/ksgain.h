// An audio gain, as decoders and encoders take it.
#pragma once

#include "common/kstypes.h"

class KSCString;

// Thousandths of a decibel; an attenuation is negative.
class KSCGain {
public:
    static constexpr int32_t gknPerDecibel = 1000;

    constexpr KSCGain() = default;
    constexpr explicit KSCGain(int32_t thousandths) : m_nValue(thousandths) {}

    // Adds half a thousandth and truncates toward zero, so -1.0 becomes -999: for an exact
    // attenuation, assign its magnitude and negate. What is out of range saturates; NaN is 0.
    KSCGain& operator=(double decibels);

    constexpr int32_t Value() const { return m_nValue; }
    constexpr void Value(int32_t thousandths) { m_nValue = thousandths; }

    // The most negative gain becomes the most positive.
    KSCGain operator-() const;

    constexpr bool operator==(const KSCGain&) const = default;

    // Such as "-1.5 dB", cut and not rounded to at most three decimals. Answers the length.
    uint32_t ToString(KSCString& text, uint32_t decimals, boolean_t withUnit) const;

private:
    int32_t m_nValue = 0;
};
