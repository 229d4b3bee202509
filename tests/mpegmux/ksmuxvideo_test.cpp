#include "mpegmux/ksmuxvideo.h"

#include "mpegmux/muxjob.h"
#include "support/errors.h"
#include "support/locations.h"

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

struct trPictureHeader {
    size_t offset = 0;
    uint32_t type = 0;          // 1 I, 2 P, 3 B
    uint32_t displayIndex = 0;  // its temporal reference, after the pictures of earlier groups
};

// Of MPEG video whose groups of pictures, but perhaps the last, are whole.
std::vector<trPictureHeader> PicturesOf(const Bytes& video) {
    std::vector<trPictureHeader> pictures;
    uint32_t earlier = 0;
    uint32_t inGroup = 0;
    for (size_t at = 0; at + 6 <= video.size(); ++at) {
        if (video[at] != 0 || video[at + 1] != 0 || video[at + 2] != 1)
            continue;
        if (video[at + 3] == 0xB8) {
            earlier += std::exchange(inGroup, 0);
        } else if (video[at + 3] == 0x00) {
            const uint32_t temporalReference = video[at + 4] << 2 | video[at + 5] >> 6;
            const uint32_t type = video[at + 5] >> 3 & 7;
            pictures.push_back({at, type, earlier + temporalReference});
            ++inGroup;
        }
    }
    return pictures;
}

// ffmpeg's video, cut after a B picture of a pair and after a P picture before its B pictures, is
// shown in the order and at the times that its temporal references give.
TEST(MuxVideo, ShowsTheLastReferencePictureOfACutInputWhenItsTemporalReferenceSays) {
    const Bytes video = ReadFile(Fixture("mpeg2.mpv"));
    const std::vector<trPictureHeader> pictures = PicturesOf(video);
    const auto cutBefore = [&](auto wanted) {
        for (size_t index = 20; index + 1 < pictures.size(); ++index) {
            if (wanted(pictures[index - 1].type, pictures[index].type))
                return pictures[index].offset;
        }
        ADD_FAILURE() << "no such place";
        return video.size();
    };
    const size_t lengths[] = {
        video.size(),
        cutBefore([](uint32_t before, uint32_t type) { return before == 3 && type == 3; }),
        cutBefore([](uint32_t before, uint32_t type) { return before == 2 && type == 3; }),
    };
    constexpr double frameTicks = 90000 / 25;
    for (const auto type : gkaSystemTypes) {
        for (const size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << type << " " << length);
            MuxJob job(type);
            job.AddVideo({video.begin(), video.begin() + length});
            const CheckedFile file = job.RunAndCheck();
            const CheckedStream& checked = VideoOf(file);
            const std::vector<trPictureHeader> cut = PicturesOf(checked.data);
            ASSERT_EQ(checked.units.size(), cut.size());
            ASSERT_TRUE(checked.units.back().stamped || checked.units.rbegin()[1].stamped);
            for (size_t index = 0; index < cut.size(); ++index) {
                if (checked.units[index].stamped) {
                    EXPECT_EQ(checked.units[index].pts - checked.units[0].pts,
                              frameTicks * cut[index].displayIndex)
                        << index << " of " << cut.size();
                }
            }
        }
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

// A sequence header cut before the end of vbv_buffer_size (9, 10 or 11 of its 12 bytes), and a
// sequence extension cut before the end of vbv_buffer_size_extension (5, 6 or 7 of its 10), by the
// next picture's start code or by the end of the input. A video whose pictures outgrow its buffer
// has the field rewritten; the cut one is refused with its place, before the first second is known
// and after. A video whose buffer holds its pictures is left as it is.
TEST(MuxVideo, RefusesToDeclareItsBufferInAHeaderCutShort) {
    const MadeUpVideo outgrown{.pictures = "I P P", .repeat = 10, .size = 4000, .vbvSize = 2048};
    const MadeUpVideo fitting{.pictures = "I P P", .repeat = 10, .size = 4000};
    struct trCut {
        size_t from;  // in the made-up video: its sequence header, or the extension after it
        size_t size;
    };
    const trCut cuts[] = {{0, 9}, {0, 10}, {0, 11}, {12, 5}, {12, 6}, {12, 7}};
    for (const bool outgrows : {true, false}) {
        const MadeUpVideo& video = outgrows ? outgrown : fitting;
        const Bytes made = video.Make();
        for (const auto [from, size] : cuts) {
            for (const bool atEnd : {false, true}) {
                const size_t place = atEnd ? made.size() : video.size;  // the second picture
                Bytes bytes = made;
                bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(place),
                             made.begin() + static_cast<ptrdiff_t>(from),
                             made.begin() + static_cast<ptrdiff_t>(from + size));
                for (const size_t piece : {size_t{1}, bytes.size()}) {
                    SCOPED_TRACE(testing::Message() << outgrows << " from " << from << ", " << size
                                                    << " bytes at " << place << " in " << piece);
                    KSCMuxVideoSource source("video");
                    ResetError();
                    bool parsed = true;
                    for (size_t at = 0; parsed && at < bytes.size(); at += piece)
                        parsed = source.Append(std::span<const uint8_t>(bytes).subspan(
                            at, std::min(piece, bytes.size() - at)));
                    parsed = parsed && source.Finish();
                    if (!outgrows) {
                        ASSERT_OK(parsed);
                        EXPECT_EQ(Bytes(source.Data(), source.Data() + bytes.size()), bytes);
                        continue;
                    }
                    EXPECT_FALSE(parsed);
                    EXPECT_EQ(LastError(), keErrorSyntax);
                    EXPECT_NE(
                        LastExtra().find(" at byte " + std::to_string(place) + " is cut short"),
                        std::string::npos)
                        << LastExtra();
                }
            }
        }
    }
}

// Before the first picture, the fields of a header cut short would make up the format.
TEST(MuxVideo, RefusesAFirstSequenceHeaderCutShort) {
    const Bytes made = MadeUpVideo{.pictures = "I P P"}.Make();
    Bytes bytes(made.begin(), made.begin() + 9);
    bytes.insert(bytes.end(), made.begin() + 12, made.end());
    KSCMuxVideoSource source("video");
    EXPECT_FAILS(source.Append(bytes) && source.Finish(), keErrorSyntax);
    EXPECT_NE(LastExtra().find("at byte 0, before its first picture, is cut short"),
              std::string::npos)
        << LastExtra();
}

}  // namespace
