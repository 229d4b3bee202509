#include "mpegmux/ksmuxvideo.h"

#include "mpegmux/muxjob.h"
#include "support/errors.h"

namespace {

using Times = std::vector<std::pair<tMuxTime, tMuxTime>>;

// The decoding and presentation times of the pictures, in fields at 25 Hz.
Times TimesOf(const MadeUpVideo& video) {
    KSCMuxVideoSource source("video");
    for (const uint8_t byte : video.Make())
        EXPECT_OK(source.Append({&byte, 1}));
    EXPECT_OK(source.Finish());
    Times times;
    for (const trMuxUnit& unit : source.Units())
        times.emplace_back(unit.dts / 540'000, unit.pts / 540'000);
    return times;
}

TEST(MuxVideo, TimesPicturesByWhatIsShownMeanwhile) {
    const std::pair<MadeUpVideo, Times> cases[] = {
        {{.pictures = "I P B B P"}, {{0, 2}, {2, 8}, {4, 4}, {6, 6}, {8, 10}}},
        {{.pictures = "I B B P B"}, {{0, 6}, {2, 2}, {4, 4}, {6, 10}, {8, 8}}},
        {{.pictures = "I P P"}, {{0, 2}, {2, 4}, {4, 6}}},
        {{.pictures = "I Pr P", .lowDelay = true}, {{0, 0}, {2, 2}, {5, 5}}},
        {{.pictures = "Ir P B Br P"}, {{0, 2}, {2, 10}, {5, 5}, {7, 7}, {10, 12}}},
        {{.pictures = "Irt Pr P", .progressive = true}, {{0, 2}, {2, 8}, {8, 12}}},
        {{.pictures = "Ir Pf Pf Bf Bf P"}, {{0, 2}, {2, 7}, {3, 8}, {5, 5}, {6, 6}, {7, 9}}},
    };
    for (auto [video, times] : cases) {
        video.size = 100;
        EXPECT_EQ(TimesOf(video), times) << video.pictures;
    }
}

TEST(MuxVideo, DoesNotDriftAtFilmRate) {
    const Bytes bytes =
        MadeUpVideo{.pictures = "I P P P", .repeat = 6001, .size = 64, .rateCode = 1}.Make();
    KSCMuxVideoSource source("video");
    ASSERT_OK(source.Append(bytes) && source.Finish());
    EXPECT_EQ(source.Units()[24000].dts, 1001 * gknMuxSecond);
}

TEST(MuxVideo, GivesUpOnAPictureOrARunWithoutEnd) {
    std::string run = "I";
    for (int i = 0; i < 300; ++i)
        run += " B";
    for (const MadeUpVideo& video :
         {MadeUpVideo{.pictures = "I", .size = 9 << 20}, {.pictures = run}}) {
        KSCMuxVideoSource source("video");
        EXPECT_FAILS(source.Append(video.Make()), keErrorSyntax);
    }
}

}  // namespace
