/*
 * Reads one picture record from words, writes it back and resets it, then fills, drains and clears
 * a picture queue. The stored bytes are compared whole, so a change in field order or width shows.
 */
#include "common/kspicture.h"

#include <gtest/gtest.h>

#include "support/persistence.h"

namespace {

using Picture = KSCMPEGVideoPicture;

TEST(VideoPicture, PersistsAsNineWordsAndTwoTimeCodes) {
    // Nine plain words come first, then a rate and a packed time for each time code: 0x01020304 at
    // 25000 is 1:02:03 and 4 frames, or 3723 * 25 + 4.
    const Bytes form =
        BytesOfWords({3, 11, 12, 13, 14, 15, 16, 17, 18, 25000, 0x01020304, 23976, 0x05060708});
    MemoryStream stream(form);
    Picture picture;
    ASSERT_TRUE(picture.GetFrom(stream));
    EXPECT_EQ(picture.type, Picture::keTypeB);
    EXPECT_EQ(picture.displayOffset, 11U);
    EXPECT_EQ(picture.quantizerScaleAverage, 17U);
    EXPECT_EQ(picture.referenceTimecode.GetTotalFrames(), 3723U * 25 + 4);
    EXPECT_EQ(PersistentForm(picture), form);
    ExpectPersistsAllOrNothing(picture);

    picture.Reset();
    EXPECT_EQ(PersistentForm(picture), PersistentForm(Picture()));
}

TEST(VideoPictureQueue, HandsOutCopiesOldestFirst) {
    KSCMPEGVideoPictureQueue queue;
    Picture picture;
    // The picture itself is the loop counter, so entries that shared it would no longer read 0 and
    // 1 below.
    for (picture.displayOffset = 0; picture.displayOffset < 3; ++picture.displayOffset)
        ASSERT_TRUE(queue.Append(picture));
    for (const uint32_t offset : {0, 1}) {
        ASSERT_TRUE(queue.GetAndRemoveFirst(picture));
        EXPECT_EQ(picture.displayOffset, offset);
    }
    EXPECT_EQ(queue.Count(), 1U);
    queue.Clear();
    EXPECT_FALSE(queue.GetAndRemoveFirst(picture));
}

}  // namespace
