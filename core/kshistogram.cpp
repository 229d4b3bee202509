#include "common/kshistogram.h"

#include <algorithm>

#include "common/ksalloc.h"

void KSCHistogram::SetRange(uint32_t low, uint32_t high, uint32_t step) {
    const uint32_t steps = low < high && step != 0 ? (high - low) / step : 0;
    m_uLow = low;
    m_uStep = step;
    m_uSteps = std::min(steps, gknMostBuckets - gknOuterBuckets);
    m_counts.clear();
    kclTryAlloc([this] { m_counts.resize(Buckets()); });
}

void KSCHistogram::Clear() {
    std::fill(m_counts.begin(), m_counts.end(), 0);
}

void KSCHistogram::Count(uint32_t value) {
    if (!m_counts.empty())
        ++m_counts[ValueToBucket(value)];
}

uint32_t KSCHistogram::ValueToBucket(uint32_t value) const {
    if (value < m_uLow)
        return 0;
    return 1 + (m_uSteps == 0 ? 0 : std::min((value - m_uLow) / m_uStep, m_uSteps));
}

uint32_t KSCHistogram::GetBucketCount(uint32_t bucket) const {
    return bucket < m_counts.size() ? m_counts[bucket] : 0;
}
