/*
 * Stores texts in a list bounded by bytes and by entries, then reads them back, searches them and
 * passes them through a file. The helpers build a list from texts and turn it back into texts, so
 * a test can compare whole contents. Several checks follow the current position, which searches
 * move.
 */
#include "common/kslistmru.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/errors.h"
#include "support/files.h"

namespace {

using Texts = std::vector<std::string>;

// Through a copy, which leaves the position alone.
Texts Entries(KSCListMRU list) {
    Texts texts;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        char text[64] = {};
        list.SetPosition(i);
        list.Get(text, sizeof text);
        texts.push_back(text);
    }
    return texts;
}

KSCListMRU ListOf(uint32_t bytes, uint32_t maxEntries, const Texts& texts) {
    KSCListMRU list(bytes, maxEntries);
    for (const std::string& text : texts)
        EXPECT_OK(list.TextPut(text.c_str()));
    return list;
}

TEST(RecentList, TheOldestEntriesMakeRoom) {
    const Texts texts = {std::string(20, 'a'), std::string(20, 'b'), std::string(20, 'c')};
    // An entry costs its bytes plus 8: 20 characters and a terminator make 29. Two fill 58 of the
    // 64 bytes, so the third pushes out the first.
    KSCListMRU list = ListOf(64, 10, texts);
    EXPECT_EQ(Entries(list), (Texts{texts[1], texts[2]}));
    EXPECT_EQ(list.GetFullness(), 58u);
    char start[4];
    // A position past the end becomes that of the last entry. Get then fills the area with 4 raw
    // bytes, without a terminator.
    list.SetPosition(99);
    EXPECT_EQ(list.Get(start, sizeof start), 4u);
    EXPECT_EQ(std::string(start, 4), "cccc");
    EXPECT_EQ(list.GetPosition(), 1u);

    EXPECT_EQ(Entries(ListOf(64, 3, {"a", "bb", "c", "d"})), (Texts{"bb", "c", "d"}));
    // A limit of zero entries accepts the text but keeps none.
    EXPECT_EQ(ListOf(64, 0, {"a"}).AtPos(0), nullptr);
}

TEST(RecentList, AnEntryThatCanNeverFitEvictsNothing) {
    KSCListMRU list = ListOf(64, 10, {"kept"});
    const char data[57] = {};
    EXPECT_FAILS(list.Put(data, 57), keErrorFull);
    // Adding the 8 bytes of overhead in 32 bits would wrap to 4 and seem to fit.
    EXPECT_FAILS(list.Put(data, 0xFFFFFFFC), keErrorFull);
    EXPECT_FAILS(list.Put(nullptr, 1), keErrorBadArgument);
    EXPECT_EQ(list.Get(nullptr, 4), 0u);
    EXPECT_EQ(Entries(list), Texts{"kept"});
    // 56 bytes and the overhead fill all 64, so the old entry must go.
    EXPECT_OK(list.Put(data, 56));
    EXPECT_EQ(Entries(list), Texts{""});
}

TEST(RecentList, SearchesCycleBackwardsThroughTheMatches) {
    KSCListMRU list = ListOf(256, 10, {"play a", "pl", "PLAY b", "stop", "play c"});
    // The matches are 0, 2 and 4, and after 0 the search wraps to 4. Whole text means the length
    // of the key, so "play a" matches "Play" but "pl" does not.
    for (const uint32_t position : {2, 0, 4, 2}) {
        EXPECT_TRUE(list.TextSearch("Play", KSCListMRU::gknWholeText));
        EXPECT_EQ(list.GetPosition(), position);
    }
    EXPECT_FALSE(list.TextSearch("pause", 2));
    // Four characters take in the terminator of "sto", which differs from the p of "stop".
    EXPECT_FALSE(list.TextSearch("sto", 4));
    EXPECT_EQ(list.GetPosition(), 2u);
    // Comparing no characters matches any entry, so the search steps back by one.
    EXPECT_TRUE(list.TextSearch("pause", 0));
    EXPECT_EQ(list.GetPosition(), 1u);
}

TEST(RecentList, SavesPrintableTextAndLoadsItInPieces) {
    const TempDir folder;
    const std::string path = folder.Path("history");
    KSCListMRU list = ListOf(256, 10, {"a\tb c\n", "0123456789"});
    // On Linux, writing to /dev/full fails for lack of space.
    EXPECT_FALSE(list.TextSave("/dev/full"));
    ASSERT_OK(list.TextSave(path.c_str()));
    EXPECT_EQ(ReadText(path), "ab c\n0123456789\n");

    char line[8];
    // An error set beforehand shows at the end that no load cleared or replaced it.
    kclFail(keErrorDevice);
    // An area of 8 bytes takes 7 characters at a time, so the long line becomes two entries.
    EXPECT_TRUE(list.TextLoad(path.c_str(), line, sizeof line));
    EXPECT_EQ(Entries(list), (Texts{"ab c\n", "0123456", "789\n"}));
    // One byte has room for the terminator alone, so the list ends up empty.
    EXPECT_TRUE(list.TextLoad(path.c_str(), line, 1));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.TextLoad(folder.Path("absent").c_str(), line, sizeof line));
    EXPECT_TRUE(list.TextLoad(folder.Path().c_str(), line, sizeof line));
    EXPECT_EQ(LastError(), keErrorDevice);
}

}  // namespace
