/*
 * Converts bit rates between numbers, text and the whole units in which they are kept. Text and
 * kbit/s figures end up in the Mbps setter, which limits them to the allowed range.
 */
#include "common/ksmpgbitrate.h"

#include "common/ksformat.h"
#include "common/ksstrans.h"
#include "common/ksstrnum.h"

void KSCMPEGBitRate::Mbps(double megabits) {
    // The limits are tested before the cast, because converting a double that does not fit in
    // uint32_t is undefined. Zero and negative rates become one unit, not zero.
    if (megabits >= gkfBitRateMax)
        m_uUnits = gknUnitsMax;
    else if (megabits > gkfBitRateMin)
        bps(static_cast<uint32_t>(megabits * 1'000'000));
    else  // NaN too
        m_uUnits = 1;
}

void KSCMPEGBitRate::kbps(double kilobits) {
    Mbps(kilobits * 0.001);
}

double KSCMPEGBitRate::Mbps() const {
    return m_uUnits * (gknBitsPerUnit / 1e6);
}

double KSCMPEGBitRate::kbps() const {
    return m_uUnits * (gknBitsPerUnit / 1e3);
}

void KSCMPEGBitRate::String(const char* text) {
    if (!text || !*text) {
        m_uUnits = 0;
        return;
    }
    if (kclStrCompareNoCase(text, gkszVariable) == 0) {
        m_uUnits = gknUnitsVariable;
        return;
    }
    // Without a k the number counts as Mbit/s: "1.5" is 1,500,000 bit/s and "224 k" is 224,000.
    const char* unit = text;
    const double number = kclStrToFloatNext(text, &unit);
    while (*unit == ' ')
        ++unit;
    if (*unit == 'k' || *unit == 'K')
        kbps(number);
    else
        Mbps(number);
}

uint32_t KSCMPEGBitRate::String(char* buffer, uint32_t size, teFormat format) const {
    static constexpr const char* suffixes[] = {"", "M", " Mb/s", "", "k", " kb/s", "", "b", " b/s"};

    if (IsVariable())
        return kclStrLimitCopy(buffer, gkszVariable, size);
    if (format < keFormatMbps || format > keFormatBpsLong)
        return kclStrLimitCopy(buffer, "", size);

    // Every rate is a whole number of hundreds of bit/s, so the decimals are exact.
    const uint32_t hundreds = bps() / 100;
    const char* suffix = suffixes[format - keFormatMbps];
    if (format < keFormatKbps)
        return kclFormat(buffer, size, "%u.%04u%s", hundreds / 10000, hundreds % 10000, suffix);
    if (format < keFormatBps)
        return kclFormat(buffer, size, "%u.%u%s", hundreds / 10, hundreds % 10, suffix);
    return kclFormat(buffer, size, "%u%s", bps(), suffix);
}

// Rounds up, so 3 units scaled by 1/2 give (3 + 1) / 2 = 2. Halving an even pair first leaves more
// room before the product overflows. The denominator must not be zero.
void KSCMPEGBitRate::Scale(uint32_t numerator, uint32_t denominator) {
    if (numerator % 2 == 0 && denominator % 2 == 0) {
        numerator /= 2;
        denominator /= 2;
    }
    m_uUnits = (m_uUnits * numerator + denominator - 1) / denominator;
}
