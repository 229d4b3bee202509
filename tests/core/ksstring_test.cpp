#include "common/ksstring.h"

#include <gtest/gtest.h>

#include "support/memorystream.h"

namespace {

TEST(String, TakesATextFromInsideItself) {
    KSCString string("a text long enough to live on the heap");
    string = string.Text() + 2;
    EXPECT_EQ(string, "text long enough to live on the heap");
}

TEST(String, ComparesWithAndWithoutCase) {
    KSCString string("MPEG-2 ä");
    EXPECT_EQ(string.CompareTo("mpeg-2 ä", FALSE), 0);
    EXPECT_LT(string.CompareTo("mpeg-2 ä", TRUE), 0);
    EXPECT_GT(string.CompareTo("mpeg-2 z", FALSE), 0);
    string.ToLower();
    EXPECT_EQ(string, "mpeg-2 ä");
}

TEST(String, IsStoredAsLengthAndPaddedText) {
    const std::pair<const char*, Bytes> cases[] = {
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"abc", {0, 0, 0, 3, 'a', 'b', 'c', 0}},
        {"abcd", {0, 0, 0, 4, 'a', 'b', 'c', 'd', 0, 0, 0, 0}},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        MemoryStream stream;
        EXPECT_TRUE(KSCString(text).PutTo(stream));
        EXPECT_EQ(stream.bytes, bytes);

        KSCString read("old");
        EXPECT_TRUE(read.GetFrom(stream));
        EXPECT_EQ(read, text);

        MemoryStream cut(Bytes(bytes.begin(), bytes.end() - 4));
        EXPECT_FALSE(read.GetFrom(cut));
    }
}

TEST(String, DoesNotTrustTheLengthWord) {
    KSCString string("old");
    MemoryStream ended;
    EXPECT_FALSE(string.GetFrom(ended));
    EXPECT_EQ(string, "old");

    MemoryStream huge({0xFF, 0xFF, 0xFF, 0xFE, 'a', 'b', 'c', 0});
    EXPECT_FALSE(string.GetFrom(huge));
    EXPECT_EQ(string, "abc");
}

}  // namespace
