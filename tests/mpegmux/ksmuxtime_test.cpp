#include "mpegmux/ksmuxtime.h"

#include <gmock/gmock.h>

namespace {

TEST(MuxDivider, CutsASpanWhereTheDivisionWouldRoundDown) {
    struct trCase {
        tMuxTime span;
        uint32_t parts;
    };
    // Exact parts, a remainder of one, a span shorter than its parts, and a day's cycles in the
    // packets of a slow interval.
    const trCase cases[] = {
        {1'080'000, 173}, {1'080'000, 1'000},         {10, 7},
        {3, 5},           {gknMuxSecond * 86'400, 4}, {gknMuxSecond * 86'400 + 1, 9'973}};
    for (const auto& [span, parts] : cases) {
        SCOPED_TRACE(testing::Message() << span << " in " << parts);
        KSCMuxDivider divider;
        divider.Begin(span, parts);
        for (uint32_t part = 1; part <= parts; ++part) {
            const auto expected = static_cast<tMuxTime>(static_cast<__int128>(span) * part / parts);
            ASSERT_EQ(divider.Next(), expected) << "part " << part;
        }
    }
}

TEST(MuxDivider, BeginsAfreshWithEachSpan) {
    KSCMuxDivider divider;
    divider.Begin(100, 3);
    EXPECT_EQ(divider.Next(), 33);
    divider.Begin(10, 4);
    EXPECT_EQ(divider.Next(), 2);
    EXPECT_EQ(divider.Next(), 5);
    EXPECT_EQ(divider.Next(), 7);
    EXPECT_EQ(divider.Next(), 10);
}

}  // namespace
