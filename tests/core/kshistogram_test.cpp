/*
 * Counts single values into ranges and checks which bucket receives them. Bucket 0 takes what lies
 * below the range and the last bucket what lies beyond the steps.
 */
#include "common/kshistogram.h"

#include <gtest/gtest.h>

namespace {

TEST(Histogram, CountsEachValueInItsBucket) {
    const struct {
        uint32_t low, high, step, buckets, value, bucket;
    } cases[] = {
        {10, 105, 10, 11, 9, 0},
        {10, 105, 10, 11, 10, 1},
        {10, 105, 10, 11, 99, 9},
        {10, 105, 10, 11, 100, 10},
        {10, 105, 10, 11, 1000, 10},
        {0, 1000000, 1, 4096, 4093, 4094},
        {0, 0xFFFFFFFF, 1, 4096, 0xFFFFFFFF, 4095},
        {5, 5, 1, 2, 4, 0},
        {5, 20, 0, 2, 5, 1},
        {5, 20, 16, 2, 5, 1},
    };
    KSCHistogram histogram;
    for (const auto& [low, high, step, buckets, value, bucket] : cases) {
        SCOPED_TRACE(testing::Message() << value << " in " << low << ".." << high);
        // One histogram serves all cases, so setting the range must drop earlier counts: 100 and
        // 1000 both land in bucket 10, yet each finds a 1 there.
        histogram.SetRange(low, high, step);
        histogram.Count(value);
        EXPECT_EQ(histogram.Buckets(), buckets);
        EXPECT_EQ(histogram.GetBucketCount(bucket), 1u);
        EXPECT_EQ(histogram.GetBucketCount(buckets), 0u);
    }
    histogram.Clear();
    EXPECT_EQ(histogram.GetBucketCount(1), 0u);
}

}  // namespace
