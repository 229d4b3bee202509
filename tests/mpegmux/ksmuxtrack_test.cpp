/*
 * Checks how many bytes a track may consume before a lookahead has to be tested again. One test
 * drains scripted tracks part by part to the promised margin, and the other takes an input that
 * has ended.
 */
#include "mpegmux/ksmuxtrack.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "mpegmux/scripted.h"

namespace {

const trMuxFormat gkrFormat{.peakRate = 6'000'000, .unitsPerSecond = 25};

struct MarginCase {
    const char* name;
    std::vector<ScriptedUnit> units;
    uint32_t lookahead;
};

// Whatever its margin, the track must know the lookahead after each part of it is consumed, as
// `Knows` itself decides, and a margin that rests on the size alone is exact.
TEST(MuxTrack, KnowsTheLookaheadForAsLongAsItsMarginSays) {
    const std::vector<MarginCase> cases{
        {"pictures, known by their size", EvenUnits(6, 30'000, Ms(40), 0), 31'000},
        {"audio frames, known by their span too", EvenUnits(100, 672, Ms(24), 0), 31'000},
        {"audio frames, known by their span alone", EvenUnits(40, 672, Ms(24), 0), 31'000},
        {"a short lookahead", EvenUnits(4, 5'000, Ms(40), 0), 2'024},
        {"a lookahead of nothing", EvenUnits(3, 700, Ms(40), 0), 0},
    };
    for (const MarginCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The last argument leaves the input unfinished; a finished one would give an endless
        // margin, as the test below shows.
        KSCMuxTrack track = ScriptedTrack(gkrFormat, each.units, gknVideoID, 0x100, false);
        ASSERT_TRUE(track.Knows(each.lookahead));
        const uint64_t margin = track.KnownMargin(each.lookahead);
        const uint64_t known = track.KnownSize();
        // More than the lookahead must stay known: of 20,000 known bytes with a lookahead of
        // 2,024, 17,975 may go, leaving 2,025.
        const uint64_t sizeMargin = known > each.lookahead ? known - each.lookahead - 1 : 0;
        // Taken before the loop, since consuming uses up what is known.
        const bool bySizeAlone = track.KnownSpan() <= KSCMuxTrack::gknPacketSpan;
        uint64_t consumed = 0;
        while (consumed < margin) {
            // The last part is cut to end exactly on the margin.
            const uint64_t part = std::min<uint64_t>(184, margin - consumed);
            track.Source().Consume(part);
            consumed += part;
            ASSERT_TRUE(track.Knows(each.lookahead)) << "after " << consumed << " of " << margin;
        }
        if (bySizeAlone) {
            EXPECT_EQ(margin, sizeMargin);
            // One byte past the margin leaves exactly the lookahead, which no longer suffices.
            track.Source().Consume(1);
            EXPECT_FALSE(track.Knows(each.lookahead));
        } else {
            EXPECT_GT(margin, sizeMargin) << "the span lasts longer than the size";
        }
    }
}

TEST(MuxTrack, AFinishedInputKnowsForEver) {
    // These 2,100 bytes fall far short of the lookahead, yet nothing more can come.
    const KSCMuxTrack track = ScriptedTrack(gkrFormat, EvenUnits(3, 700, Ms(40), 0), gknVideoID);
    EXPECT_EQ(track.KnownMargin(31'000), UINT64_MAX);
}

}  // namespace
