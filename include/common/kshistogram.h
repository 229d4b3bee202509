// Counts values by the range that they fall in.
#pragma once

#include <vector>

#include "common/kstypes.h"

// Bucket 0 counts the values below the range, the inner buckets one step each, and the last bucket
// everything from the end of the last whole step on.
class KSCHistogram {
public:
    static constexpr uint32_t gknMostBuckets = 4096;

    KSCHistogram() { SetRange(0, 0, 0); }
    KSCHistogram(uint32_t low, uint32_t high, uint32_t step) { SetRange(low, high, step); }
    KSCHistogram(const KSCHistogram&) = delete;
    KSCHistogram& operator=(const KSCHistogram&) = delete;
    virtual ~KSCHistogram() = default;

    // Clears the counts. A range of too many steps ends early, and one without a whole step leaves
    // only the two outer buckets. Without memory nothing is counted.
    void SetRange(uint32_t low, uint32_t high, uint32_t step);

    void Clear();
    void Count(uint32_t value);

    uint32_t ValueToBucket(uint32_t value) const;

    // The count in that bucket; 0 for one that does not exist.
    uint32_t GetBucketCount(uint32_t bucket) const;

    // The number of buckets, the outer two included.
    uint32_t Buckets() const { return m_uSteps + gknOuterBuckets; }

private:
    static constexpr uint32_t gknOuterBuckets = 2;

    std::vector<uint32_t> m_counts;
    uint32_t m_uLow = 0;
    uint32_t m_uStep = 0;
    uint32_t m_uSteps = 0;
};
