/*
 * Checks how stream video settings store what the setters are given and what the getters make of
 * it. The stored words are compared as a whole, so a setter that disturbs a neighbouring word
 * fails as well as one that stores the wrong value. Assignment is checked for equal contents and
 * for later independence.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include "support/settings.h"

namespace {

using Video = KSTKCMPEGStreamVideoSettings;

// The stored words of video settings, counted from 0.
enum teWord : size_t { keWordVBVBufferSize = 13, keWordPelAspectRatio };

SettingsWords WordsOf(const Video& video) {
    return StoredWords(*video.Handle());
}

TEST(ToolkitVideoSettings, TheVBVBufferSizeIsKeptInWhole2048ByteUnits) {
    const std::pair<unsigned long, unsigned long> sizes[] = {
        {50000, 49152}, {2047, 0}, {40960, 40960}, {229377, 229376}, {2048, 2048}};
    // Sizes are rounded down: 50000 / 2048 is 24 and a remainder, and 24 * 2048 = 49152, while
    // 2047 falls to 0.
    for (const auto& [given, kept] : sizes) {
        SCOPED_TRACE(given);
        Video video;
        // Taken before the setter runs, so that just the one patched word may differ afterwards.
        SettingsWords expected = WordsOf(video);
        expected.at(keWordVBVBufferSize) = kept;
        video.SetVBVBufferSize(given);
        EXPECT_EQ(video.GetVBVBufferSize(), kept);
        EXPECT_EQ(WordsOf(video), expected);
    }
}

TEST(ToolkitVideoSettings, APelAspectCodeIsStoredAsItIsAndReadInTheCodingOfTheRevision) {
    const struct {
        tkeResolution size;
        int stored;
        int read;
    } cases[] = {
        // MPEG-1 codes for SIF pictures, at 29.97 pictures a second
        {kePictureSizeSIF, 5, 5},
        {kePictureSizeSIF, 17, 1},
        {kePictureSizeSIF, 18, 12},
        {kePictureSizeSIF, 19, 6},
        {kePictureSizeSIF, 20, 0},
        {kePictureSizeSIF, 21, 15},
        // MPEG-2 codes, plus 16, for full pictures
        {kePictureSizeFull, 1, 17},
        {kePictureSizeFull, 3, 19},
        {kePictureSizeFull, 6, 19},
        {kePictureSizeFull, 12, 18},
        {kePictureSizeFull, 20, 20},
    };
    // Translation happens on reading, not on storing. It can't always be undone: for full pictures
    // both 3 and 6 read as 19, while for SIF 19 reads as 6.
    for (const auto& [size, stored, read] : cases) {
        SCOPED_TRACE(testing::Message() << "size " << size << ", code " << stored);
        Video video;
        video.SetResolution(size);
        // The snapshot has to follow SetResolution, whose own changes to the words would otherwise
        // be blamed on the aspect setter.
        SettingsWords expected = WordsOf(video);
        expected.at(keWordPelAspectRatio) = stored;
        video.SetPelAspectRatio(tkePelAspectRatio(stored));
        EXPECT_EQ(video.GetPelAspectRatio(), read);
        EXPECT_EQ(WordsOf(video), expected);
    }
}

TEST(ToolkitVideoSettings, AnAssignedCopyIsEqualAndIndependent) {
    Video video;
    video.SetResolution(kePictureSizeSIF);
    video.SetVBVBufferSize(20480);
    video.SetPelAspectRatio(tkePelAspectRatio(3));

    Video other;
    // The changed settings must differ from the defaults first, or equality after the assignment
    // would prove nothing.
    EXPECT_FALSE(other == video);
    other = video;
    EXPECT_TRUE(other == video);
    EXPECT_EQ(WordsOf(other), WordsOf(video));
    other.SetVBVBufferSize(40960);
    EXPECT_FALSE(other == video);
    EXPECT_EQ(video.GetVBVBufferSize(), 20480u);
    // Assigning again removes the buffer size difference, so the last inequality rests on the
    // aspect code alone.
    other = video;
    other.SetPelAspectRatio(tkePelAspectRatio(4));
    EXPECT_FALSE(other == video);
}

}  // namespace
