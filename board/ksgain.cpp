#include "common/ksgain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/ksformat.h"
#include "common/ksstring.h"

namespace {

constexpr int32_t gknLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t gknHighest = std::numeric_limits<int32_t>::max();
constexpr uint32_t gknMaxDecimals = 3;

}  // namespace

KSCGain& KSCGain::operator=(double decibels) {
    const double value = std::isnan(decibels) ? 0 : decibels * gknPerDecibel + 0.5;
    m_nValue = static_cast<int32_t>(std::clamp<double>(value, gknLowest, gknHighest));
    return *this;
}

KSCGain KSCGain::operator-() const {
    return KSCGain(m_nValue == gknLowest ? gknHighest : -m_nValue);
}

uint32_t KSCGain::ToString(KSCString& text, uint32_t decimals, boolean_t withUnit) const {
    const int64_t magnitude = std::abs(int64_t{m_nValue});

    // The size of the buffer cuts off the decimals that are not wanted.
    char fraction[sizeof ".000"] = "";
    if (decimals > 0) {
        kclFormat(fraction, sizeof "." + std::min(decimals, gknMaxDecimals), ".%03ld",
                  magnitude % gknPerDecibel);
    }

    char whole[sizeof "-2147483.648 dB"];
    kclFormat(whole, sizeof whole, "%s%ld%s%s", m_nValue < 0 ? "-" : "", magnitude / gknPerDecibel,
              fraction, withUnit ? " dB" : "");
    text = whole;
    return text.Length();
}
