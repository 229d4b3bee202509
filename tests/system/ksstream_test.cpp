/*
 * Checks how words, characters and texts are laid out in a stream, using MemoryStream to hold the
 * bytes. Reading follows the same order as writing, since the bytes do not say which kind of item
 * comes next.
 */
#include "common/ksstream.h"

#include <gtest/gtest.h>

#include "support/memorystream.h"

namespace {

TEST(Stream, StoresWordsAndCharactersMostSignificantByteFirst) {
    MemoryStream stream;
    EXPECT_TRUE(stream.Put32(0x12345678) && stream.Putc('\xFF') && stream.Puts(nullptr));
    // A character takes a whole word and is not sign-extended. A null text is stored as a zero
    // word.
    EXPECT_EQ(stream.bytes, (Bytes{0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0xFF, 0, 0, 0, 0}));

    char character = 0;
    EXPECT_EQ(stream.Get32(), 0x12345678u);
    EXPECT_TRUE(stream.Getc(&character));
    EXPECT_EQ(character, '\xFF');
    EXPECT_EQ(stream.Get32(), 0u);
    EXPECT_EQ(stream.Get32(), 0xFFFFFFFFu);
    EXPECT_FALSE(stream.Getc(&character));
}

TEST(Stream, ReadsPastATextThatDoesNotFit) {
    MemoryStream stream;
    stream.Puts("abcdef");
    stream.Put32(7);
    char text[3];
    // With no room at all nothing is consumed, so the next call still finds the text.
    EXPECT_EQ(stream.Gets(text, 0), 0);
    EXPECT_EQ(stream.Gets(text, sizeof text), 2);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(stream.Get32(), 7u);
}

TEST(Stream, TellsAWordOfAllOnesFromTheEnd) {
    MemoryStream stream;
    stream.capacity = 8;
    // Only the first two words fit, and they stay readable. Get32 would answer all ones both for
    // the second and at the end, whereas GetWords and GetWord report success separately.
    EXPECT_FALSE(stream.PutWords({1, 0xFFFFFFFF, 3}));
    uint32_t words[2];
    EXPECT_TRUE(stream.GetWords(words));
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    EXPECT_FALSE(stream.GetWord(words[0]));
}

}  // namespace
