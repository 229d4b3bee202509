#include "common/ksringbuffer.h"

#include <gtest/gtest.h>

#include <random>

#include "support/errors.h"
#include "support/files.h"

namespace {

TEST(RingBuffer, KeepsTheOrderWhileItWrapsAndGrows) {
    const Bytes sent = RandomBytes(20000);
    Bytes received(sent.size());
    KSCRingBuffer ring(7, 1 << 20, 5);
    std::minstd_rand random(1);
    for (size_t in = 0, out = 0; out < sent.size();) {
        const auto count = static_cast<uint32_t>(std::min(random() % 24, sent.size() - in));
        ASSERT_OK(ring.Write(sent.data() + in, count));
        in += count;
        out += ring.ReadPartial(&received[out], random() % 23);
        ASSERT_EQ(ring.Fullness(), in - out);
    }
    EXPECT_EQ(received, sent);
}

TEST(RingBuffer, GrowsUntilItHasReachedItsMaximum) {
    const struct {
        uint32_t initial, maximum, step, reached;
    } cases[] = {
        {100, 50, 0, 100},  {100, 260, 0, 260}, {100, 250, 100, 300},
        {100, 103, 0, 103}, {0, 0, 0, 0},       {1, 2, 0xFFFFFFFF, 1},
    };
    const Bytes bytes(1000);
    for (const auto& [initial, maximum, step, reached] : cases) {
        SCOPED_TRACE(maximum);
        KSCRingBuffer ring(initial, maximum, step);
        EXPECT_FAILS(ring.Write(bytes.data(), 1000), keErrorFull);
        EXPECT_EQ(ring.Size(), reached);
        EXPECT_EQ(ring.Fullness(), reached);
        EXPECT_EQ(ring.GetLost(), 1U);

        ring.Reset();
        ring.Write(bytes.data(), initial / 2);
        EXPECT_TRUE(ring.IsHalf());
    }
}

TEST(RingBuffer, AReadThatFailsTakesWhatThereWas) {
    KSCRingBuffer ring(8, 8, 0);
    ring.Write("abc", 3);
    char text[10] = "";
    EXPECT_FAILS(ring.Read(text, sizeof text), keErrorEmpty);
    EXPECT_STREQ(text, "abc");
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(RingBufferText, HandsOutOnlyWholeLines) {
    KSCRingBufferText ring(10, 10, 0);
    char line[5];
    ring << "abcdefg\nxy";
    EXPECT_EQ(ring.Gets(line, sizeof line), 4);
    EXPECT_STREQ(line, "abcd");
    EXPECT_EQ(ring.Gets(line, sizeof line), 0);

    ring << "\nz";  // beyond the end of the storage
    EXPECT_EQ(ring.Gets(line, sizeof line), 3);
    EXPECT_STREQ(line, "xy\n");
    ring.GoToEOL();
    EXPECT_TRUE(ring.IsEmpty());
}

}  // namespace
