/*
 * Builds small lists of stream settings and checks which entries each operation keeps, and in
 * which order. Add drops an entry for the same video or audio stream and puts the new one at the
 * end, while Append keeps both. Revision, total rate and package answers are worked out over the
 * entries held. Rates reads a list back through the same iterator that the last test drives by
 * hand.
 */
#include "common/ksmpgsetlist.h"

#include <gtest/gtest.h>

#include "common/ksmpgpriv2set.h"
#include "support/settings.h"

namespace {

using List = KSCMPEGStreamSettingsList;

// The entries' bit rates in kbit/s, which the tests use as labels.
SettingsWords Rates(const List& list) {
    SettingsWords rates;
    // The iterator starts before the first entry, so Next in the condition both moves and ends the
    // loop.
    for (KSCMPEGStreamSettingsListIterator walk(list); walk.Next();)
        rates.push_back(walk.Item()->GetBitRate().bps() / 1000);
    return rates;
}

TEST(SettingsList, AddingReplacesOnlyTheSameVideoOrAudioStream) {
    List list;
    list.Add(VideoSettings(2000));
    list.Add(AudioSettings(4000));
    list.Add(VideoSettings(6000, 0xE1));
    list.Add(KSCMPEGStreamPrivate2Settings());
    list.Add(KSCMPEGStreamPrivate2Settings());
    list.Add(VideoSettings(8000));
    EXPECT_EQ(Rates(list), (SettingsWords{4, 6, 100, 100, 8}));
    EXPECT_EQ(list.GetNthVideoSettings(1), list.GetNth(4));
    EXPECT_EQ(list.GetNthAudioSettings(1), nullptr);

    // Matching goes by stream, not by rate, so a rate of 0 still removes the 4. Both calls aimed
    // at private stream 2 return TRUE, yet just one of the two 100s goes: TRUE is no proof that an
    // entry was removed.
    EXPECT_TRUE(list.Remove(AudioSettings(0)));
    EXPECT_TRUE(list.Remove(KSCMPEGStreamPrivate2Settings()));
    EXPECT_TRUE(list.Remove(list.GetNth(1)));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_EQ(Rates(list), (SettingsWords{6, 100, 8}));
}

TEST(SettingsList, TakesItsOwnEntriesAndItself) {
    List list;
    list.Add(VideoSettings(2000));
    list.Add(AudioSettings(4000));
    // The argument is the very entry being replaced, so its values must be taken before the old
    // entry is let go.
    EXPECT_TRUE(list.Add(list.GetNth(0)));
    EXPECT_EQ(Rates(list), (SettingsWords{4, 2}));
    EXPECT_TRUE(list.Add(list));
    EXPECT_TRUE(list.Copy(list));
    EXPECT_EQ(Rates(list), (SettingsWords{4, 2}));
}

TEST(SettingsList, CopiesKeepStreamsThatShareAnID) {
    List list;
    list.Append(AudioSettings(2000));
    list.Append(AudioSettings(4000));
    const List copy(list);
    List merged;
    merged.Add(list);
    list.Clear();
    EXPECT_EQ(Rates(copy), (SettingsWords{2, 4}));
    EXPECT_EQ(Rates(merged), SettingsWords{4});
}

TEST(SettingsList, AnswersForAllEntries) {
    List list;
    EXPECT_EQ(list.GetMPEGRevision(), 0u);
    EXPECT_TRUE(list.IsPackage(KSCMPEGStreamSettings::kePackageVideoCD, 1));

    list.Add(VideoSettings(1'151'600));
    list.Add(AudioSettings(224'000));
    // In units of 400 bit/s: 1,151,600 / 400 + 224,000 / 400 = 2879 + 560.
    EXPECT_EQ(list.GetTotalBitRate().GetUnits(), 3439u);
    EXPECT_EQ(list.GetMPEGRevision(), 2u);
    EXPECT_TRUE(list.IsConstrainedParameters());
    EXPECT_FALSE(list.IsPackage(KSCMPEGStreamSettings::kePackageVideoCD, 1));

    // A rate beyond the 18 bits of a video bit_rate is a rate all the same; the marker is not.
    list.Add(VideoSettings(200'000'000, 0xE1));
    EXPECT_EQ(list.GetTotalBitRate().GetUnits(), 3439u + 500'000u);
    list.Add(VideoSettings(KSCMPEGBitRate::Variable().bps(), 0xE2));
    EXPECT_EQ(list.GetTotalBitRate().GetUnits(), 0x3FFFFu);
    EXPECT_FALSE(list.IsConstrainedParameters());
}

TEST(SettingsList, IteratorsWalkBothWays) {
    List list;
    list.Add(VideoSettings(2000));
    list.Add(AudioSettings(4000));
    KSCMPEGStreamSettingsListIterator walk(&list);
    EXPECT_FALSE(walk.IsItemAvailable());
    EXPECT_TRUE(walk.Next() && walk.Next());
    EXPECT_FALSE(walk.Next());
    EXPECT_EQ(walk.Item(), nullptr);
    // The failed Next left the cursor past the end, so Prev returns to the last entry. A failed
    // Prev instead stays on the first.
    EXPECT_TRUE(walk.Prev() && walk.Prev());
    EXPECT_FALSE(walk.Prev());
    EXPECT_EQ(walk.Item(), list.GetNth(0));
    walk.Reset();
    EXPECT_EQ(walk.Item(), nullptr);

    KSCMPEGStreamSettingsListIterator none(nullptr);
    EXPECT_FALSE(none.Next() || none.Prev() || none.Item());
}

}  // namespace
