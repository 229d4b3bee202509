/*
 * Exercises the encoder's video filter, a named set of taps and fields, and the list that holds
 * such filters by name. Named builds a filter from a preset number and Contents turns a list into
 * text, so order, names and taps can be checked in one comparison. Filters are tested alone first,
 * then in a list, and last as a stored list read into another one.
 */
#include "common/ksvidfilter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/persistence.h"

namespace {

using Filter = KSCMPEGVideoEncoderFilter;
using List = KSCMPEGVideoEncoderFilterList;
using Iterator = KSCMPEGVideoEncoderFilterListIterator;

Filter Named(const char* name, uint32_t preset) {
    Filter filter(static_cast<Filter::tkeDefaults>(preset));
    filter.Name() = name;
    return filter;
}

// Each filter's name and preset.
std::string Contents(const List& list) {
    std::string text;
    // The iterator starts before the first item, so Next comes before Item, and an empty list
    // gives empty text.
    for (Iterator each(list); each.Next();)
        text += each.Item()->Name().Text() + std::to_string(each.Item()->GetTapDefaults()) + " ";
    return text;
}

TEST(VideoFilter, KnowsThePresetThatItsTapsMatch) {
    for (uint32_t preset = 1; preset <= 6; ++preset)
        EXPECT_EQ(Named("", preset).GetTapDefaults(), preset);

    Filter filter;
    // Names do not count for equality, and a filter built without a preset has the taps of preset
    // 3.
    EXPECT_TRUE(filter == Named("other", 3));
    const int32_t even[] = {-2, 0, 6, 90}, pair[] = {-1, 6};
    // Changing one group of taps leaves a mixture that fits no preset; preset 5 is recognised once
    // all three groups match.
    filter.SetOddFieldLumaTap(pair);
    EXPECT_EQ(filter.GetDefaults(), Filter::keDefaultsNone);
    filter.SetEvenFieldLumaTap(even);
    filter.SetChromaTap(pair);
    // A null pointer leaves the chroma taps as they were, as the last two values read back below
    // show.
    filter.SetChromaTap(nullptr);
    EXPECT_EQ(filter.GetDefaults(), Filter::keDefaults5);
    EXPECT_TRUE(filter.IsDefaults(Filter::keDefaults5));

    std::array<int32_t, 8> taps{};
    filter.GetEvenFieldLumaTap(&taps[0]);
    filter.GetOddFieldLumaTap(&taps[4]);
    filter.GetChromaTap(&taps[6]);
    EXPECT_EQ(taps, (std::array{-2, 0, 6, 90, -1, 6, -1, 6}));

    // IsDefaults also looks at the fields, while IsTapDefaults looks at the taps alone.
    filter.SetFields({.third = 7});
    EXPECT_FALSE(filter.IsDefaults(Filter::keDefaults5));
    EXPECT_TRUE(filter.IsTapDefaults(Filter::keDefaults5));
}

TEST(VideoFilter, AKindThatIsNoPresetGetsTheDefaultTapsAndMatchesNothing) {
    for (const uint32_t kind : {0, 7}) {
        const Filter filter = Named("", kind);
        EXPECT_TRUE(filter.AreTapsEqual(Filter()));
        // The number given comes back although no preset has it, so GetDefaults alone does not
        // prove a match; IsDefaults does.
        EXPECT_EQ(filter.GetDefaults(), kind);
        EXPECT_FALSE(filter.IsDefaults(filter.GetDefaults()));
        EXPECT_FALSE(filter.IsTapDefaults(filter.GetDefaults()));
    }
}

TEST(VideoFilter, PersistsAsItsNameAndTwelveWords) {
    Filter filter = Named("abc", 2);
    filter.SetFields({4, 5, 6});
    const int32_t chroma[] = {-1, 7};
    filter.SetChromaTap(chroma);
    // The name takes two words, its length and its padded text. The last eight of the twelve words
    // are the even, odd and chroma taps, with negative ones in two's complement: 0xFFFFFFFD is -3.
    EXPECT_EQ(PersistentForm(filter), BytesOfWords({3, 0x61626300, 0, 4, 5, 6, 0xFFFFFFFD, 0, 19,
                                                    68, 0xFFFFFFFF, 25, 0xFFFFFFFF, 7}));
    ExpectPersistsAllOrNothing(filter);
}

TEST(VideoFilterList, KeepsOneFilterForEachName) {
    List list;
    for (const Filter& filter :
         {Named("Soft", 1), Named("", 2), Named("Sharp", 3), Named("Soft", 4)})
        ASSERT_TRUE(list.Add(filter));
    // The second Soft replaces the first in its place, and an empty name is a key like any other.
    EXPECT_EQ(Contents(list), "Soft4 2 Sharp3 ");

    EXPECT_FALSE(list.Find("SHARP") || list.MoveToFront("SHARP") || list.Remove("SHARP"));
    list.SetCaseSensitive(FALSE);
    EXPECT_TRUE(list.MoveToFront("SHARP") && list.Remove(nullptr));
    EXPECT_EQ(Contents(list), "Sharp3 Soft4 ");

    // Each pass removes the item the iterator stands on, so the iterator must still find the next
    // one afterwards.
    for (Iterator each(&list); each.Next();)
        list.Remove(each.Item()->Name().Text());
    EXPECT_EQ(list.GetFirst(), nullptr);

    Iterator none(nullptr);
    EXPECT_FALSE(none.Next() || none.Prev() || none.IsItemAvailable() || none.Item());
}

TEST(VideoFilterList, ReadingReplacesTheContentsAndNeedsTheEndWord) {
    List list, reader;
    ASSERT_TRUE(list.Add(Named("a", 1)) && list.Add(Named("b", 6)) && reader.Add(Named("c", 2)));
    MemoryStream stream(PersistentForm(list));
    // Each filter takes 15 words here: one that opens the entry, two for its one-letter name and
    // twelve for its values. One more word ends the list.
    EXPECT_EQ(stream.bytes.size(), (2 * 15 + 1) * 4U);
    EXPECT_EQ(stream.Get32(), 0x434C4D66U);

    EXPECT_TRUE(stream.Rewind() && reader.GetFrom(stream));
    EXPECT_EQ(Contents(reader), "a1 b6 ");

    // Each pass cuts one more word. Without the end word both filters are read and kept although
    // reading fails; the next cut breaks the second filter, so only the first stays.
    for (const char* left : {"a1 b6 ", "a1 "}) {
        stream.bytes.resize(stream.bytes.size() - 4);
        stream.Rewind();
        EXPECT_FALSE(reader.GetFrom(stream));
        EXPECT_EQ(Contents(reader), left);
    }
}

}  // namespace
