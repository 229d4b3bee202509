/*
 * Checks the settings classes that describe streams, alone and gathered in a multiplex, and the
 * iterator that walks a multiplex's elementary entries. A multiplex keeps copies of what is added
 * and hands out copies, while the iterator stays tied to the live list: it sees additions,
 * replacements and removals, and turns invalid when the whole object is assigned or deleted. Where
 * the toolkit does not show a value, the tests look at the engine's settings underneath.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <cmath>
#include <vector>

#include "common/ksmpg1sysset.h"
#include "common/ksmpgpriv2set.h"
#include "support/errors.h"
#include "support/toolkit.h"

namespace {

using Iterator = KSTKCMPEGStreamElementarySettingsIterator;
using IDs = std::vector<unsigned int>;

KSTKCMPEGStreamAudioSettings Audio(unsigned int id) {
    KSTKCMPEGStreamAudioSettings audio;
    audio.SetStreamID(id);
    return audio;
}

// The audio object lives for one round of the loop, so this works only because Add stores a copy.
void AddAudio(KSTKCMPEGStreamSystemSettings& settings, const IDs& ids) {
    for (const unsigned int id : ids) {
        const auto audio = Audio(id);
        EXPECT_TRUE(settings.Add(&audio));
    }
}

// Collects from the iterator's present position onwards and does not reset it, so a caller can ask
// for just the entries that it has not yet seen.
IDs Rest(Iterator& each) {
    IDs ids;
    while (each.Next())
        ids.push_back(each.Item()->GetStreamID());
    return ids;
}

// Reaches the engine's object behind the toolkit's. The cast fits because the parameter allows
// only MPEG-1 system settings.
KSCMPEGStreamMPEG1SystemSettings& Inside(const KSTKCMPEGStreamMPEG1SystemSettings& settings) {
    return static_cast<KSCMPEGStreamMPEG1SystemSettings&>(*settings.Handle());
}

TEST(ToolkitSettings, TakeABitRateInAnyForm) {
    KSTKCMPEGStreamVideoSettings settings;
    // Generic, so each argument keeps its own type and selects the matching form of SetBitRate.
    const auto after = [&](auto rate) {
        settings.SetBitRate(rate);
        return settings.GetBitRate();
    };
    EXPECT_EQ(after(1'000'000), 1'000'000u);
    // Rates are kept in units of 400 bit/s and rounded up: 1000001 needs 2501 units, which is
    // 1000400.
    EXPECT_EQ(after(1'000'001u), 1'000'400u);
    EXPECT_EQ(after(-5), 0u);
    // Cutting this value to 32 bits would give 0. It has to end near the upper limit instead.
    EXPECT_GT(after(1UL << 32), 4'000'000'000u);
    EXPECT_EQ(after("224k"), 224'000u);
    // In MPEG-1 video, a rate field of 18 set bits means variable: 262143 * 400 = 104857200.
    EXPECT_EQ(after("variable"), 104'857'200u);
    // A floating-point rate counts in megabits, unlike the integers above.
    EXPECT_EQ(after(1.5), 1'500'000u);
    EXPECT_DOUBLE_EQ(settings.GetMegaBitRate(), 1.5);
}

TEST(ToolkitSettings, APictureRateThatMPEGDoesNotKnowIs29_97) {
    const struct {
        double given;
        int code;
        double read;
    } cases[] = {{23.976, 1, 23.976}, {24, 2, 24},     {25, 3, 25},       {29.97, 4, 29.97},
                 {30, 5, 30},         {50, 6, 50},     {59.94, 7, 59.94}, {60, 8, 60},
                 {12.5, 4, 29.97},    {-25, 4, 29.97}, {1e30, 4, 29.97},  {NAN, 4, 29.97}};
    for (const auto& [given, code, read] : cases) {
        SCOPED_TRACE(given);
        KSTKCMPEGStreamVideoSettings video;
        // Starts from 25, so a setter that merely ignored an unknown rate would leave code 3 and
        // be noticed, where 4 is expected.
        video.PictureRatePAL();
        video.SetPictureRate(given);
        double rate = 0;
        EXPECT_EQ(video.GetPictureRate(), code);
        EXPECT_EQ(video.GetPictureRate(rate), read);
        // The frame rate is the same value in thousandths, 23976 for 23.976. Rounding keeps the
        // product from falling just below the whole number.
        EXPECT_EQ(video.GetFrameRate(), std::lround(read * 1000));
    }
}

TEST(ToolkitSettings, OnlyNamedPictureSizesFollowTheRate) {
    KSTKCMPEGStreamVideoSettings video;
    video.SetResolution(kePictureSizeSIF);
    // The size was set by name, so switching to PAL changes its height to 288 lines.
    video.PictureRatePAL();
    EXPECT_EQ(video.GetVerticalSize(), 288u);
    EXPECT_EQ(video.GetResolution(), kePictureSizeSIF);

    video.SetHorizontalSize(720);
    video.SetVerticalSize(576);
    // A size given in numbers counts as kePictureSizeOther, even a common one like 720 by 576.
    // Setting that name afterwards clears both numbers to 0.
    EXPECT_EQ(video.GetResolution(), kePictureSizeOther);
    video.SetResolution(kePictureSizeOther);
    EXPECT_EQ(video.GetHorizontalSize() + video.GetVerticalSize(), 0u);
}

TEST(ToolkitSettings, DescribeAudio) {
    auto audio = Audio(0xC3);
    // The index is the distance from 0xC0, the first audio stream ID.
    EXPECT_EQ(audio.GetStreamIndex(), 3u);
    audio.SetStreamIndex(2);
    EXPECT_EQ(audio.GetStreamID(), 0xC2u);

    audio.SetLayerIII();
    audio.SetAudioModeDualChannel();
    audio.SetSamplingFrequency_48kHz();
    audio.SetBitRate("128k");
    EXPECT_STREQ(audio.Layer(), "Layer III");
    EXPECT_STREQ(audio.AudioMode(), "Dual Channel");
    EXPECT_STREQ(audio.SamplingFrequency(), "48 kHz");
    // 144 * 128 / 48 = 384 bytes, and TRUE adds the padding byte, so 385.
    EXPECT_EQ(audio.GetFrameSize(TRUE), 144u * 128 / 48 + 1);

    // Values outside the enumerations must still give a text: layer 0 reads as Layer I, the other
    // two as unknown or undefined.
    audio.SetLayer(tkeLayer(0));
    audio.SetAudioMode(tkeAudioMode(4));
    audio.SetSamplingFrequency(tkeSamplingFrequency(3));
    EXPECT_STREQ(audio.Layer(), "Layer I");
    EXPECT_STREQ(audio.AudioMode(), "<Unknown>");
    EXPECT_STREQ(audio.SamplingFrequency(), "Undefined");
}

TEST(ToolkitSettings, AMultiplexHoldsAndHandsOutCopies) {
    KSTKCMPEGStreamVideoSettings video;
    video.SetPID(0x44);
    KSTKCMPEGStreamMPEG2TransportSettings settings(video, Audio(0xC1));
    // Changes only the copy handed out, so the next line still finds the original PID inside.
    Own(settings.GetVideoSettings())->SetPID(0x55);
    EXPECT_TRUE(*Own(settings.GetVideoSettings()) == video);

    KSTKCMPEGStreamMPEG2TransportSettings copy(settings);
    EXPECT_TRUE(copy == settings);
    copy.SetFirstPMT_PID(0x100);
    copy.SetFirstPCR_PID(0x101);
    copy.SetNIT_PID(0x10);
    copy.SetVariableMuxRate(2'000'000);
    // The argument is the test's own object and not the entry stored, so Remove cannot be going by
    // address.
    EXPECT_TRUE(copy.Remove(&video));
    EXPECT_TRUE(copy != settings);
    EXPECT_TRUE(Own(settings.GetVideoSettings()));

    // Assignment replaces the list of streams as well as the numbers, so the video that `copy` had
    // lost disappears here too.
    settings = copy;
    EXPECT_FALSE(Own(settings.GetVideoSettings()));
    EXPECT_EQ(Own(settings.GetAudioSettings())->GetStreamID(), 0xC1u);
    EXPECT_EQ(settings.GetFirstProgramMapPID(), 0x100u);
    EXPECT_EQ(settings.GetFirstProgramClockReferencePID(), 0x101u);
    EXPECT_EQ(settings.GetNetworkPID(), 0x10u);
    EXPECT_TRUE(settings.IsVariableMuxRate());
    EXPECT_EQ(settings.GetMuxRateBound(), 2'000'000u);
    EXPECT_FALSE(settings.Add(nullptr) || settings.Remove(nullptr));
}

TEST(ToolkitSettings, ReachTheSystemHeaderAndDropUnknownKindsOfUnit) {
    KSTKCMPEGStreamMPEG1SystemSettings settings;
    settings.SetAudioBound(3);
    settings.SetVideoBound(2);
    settings.ClearFixedFlag();
    settings.ClearSystemVideoLockFlag();
    // audio_bound, fixed, CSPS, audio lock, video lock, marker, video_bound
    EXPECT_EQ(Inside(settings).GetSystemHeader().GetSystemHeaderFlags(), 0b000011'0'1'1'0'1'00010);

    settings.SetSystemInfoInsertionPreceding(KSTKCMPEGAUType(1 << 12 | 1 << 9 | 1));
    // Of bits 12, 9 and 0, bit 12 is dropped, which leaves 513.
    EXPECT_EQ(Inside(settings).GetSystemInfoInsertionPreceding().GetMask(), 1u << 9 | 1);
}

TEST(ToolkitSettingsIterator, SeesAdditionsToAnEmptyListAndTheReplacementOfItsOnlyEntry) {
    KSTKCMPEGStreamMPEG2ProgramSettings settings;
    Iterator each(settings);
    EXPECT_EQ(Rest(each), IDs{});

    auto audio = Audio(0xC0);
    for (const unsigned int pid : {100u, 200u, 300u}) {
        audio.SetPID(pid);
        // The stream ID stays 0xC0, so each Add after the first replaces the entry instead of
        // adding another.
        settings.Add(&audio);
        ASSERT_TRUE(each.Reset() && each.Next());
        EXPECT_EQ(each.Item()->GetPID(), pid);
        // Asking twice without moving must give the same object, not a new one each time.
        EXPECT_EQ(each.Item(), each.Item());
    }

    IDs more;
    for (unsigned int id = 0xC1; id <= 0xDF; ++id)
        more.push_back(id);
    AddAudio(settings, more);
    // The iterator stands on 0xC0, so the rest is the 31 entries added since, 0xC1 to 0xDF.
    EXPECT_EQ(Rest(each), more);
    // The walk has run past the end, and one step back lands on the last entry.
    ASSERT_TRUE(each.Prev());
    EXPECT_EQ(each.Item()->GetStreamID(), 0xDFu);
}

TEST(ToolkitSettingsIterator, AWalkThatRemovesEntriesMissesNone) {
    KSTKCMPEGStreamMPEG2ProgramSettings settings;
    AddAudio(settings, {0xC0, 0xC1, 0xC2, 0xC3, 0xC4});
    Iterator each(&settings);
    while (each.Next()) {
        // Removes the entry the iterator stands on. The following Next must go to its neighbour
        // and not skip it, or one of the four would survive.
        if (each.Item()->GetStreamID() != 0xC2)
            settings.Remove(each.Item());
    }
    each.Reset();
    EXPECT_EQ(Rest(each), IDs{0xC2});
}

TEST(ToolkitSettingsIterator, IsInvalidOnceTheSettingsAreAssignedOrDeleted) {
    for (const bool assign : {true, false}) {
        auto settings = std::make_unique<KSTKCMPEGStreamMPEG1SystemSettings>();
        AddAudio(*settings, {0xC0, 0xC1});
        Iterator each(*settings);
        ASSERT_TRUE(each.Next() && each.Item());
        if (assign)
            *settings = KSTKCMPEGStreamMPEG1SystemSettings(*settings);
        else
            settings.reset();

        // The iterator outlives its settings here, so these calls must notice that and return
        // FALSE.
        EXPECT_FALSE(each.IsItemAvailable() || each.Next() || each.Prev() || each.Reset());
        EXPECT_FAILS(each.Item(), keErrorWrongState);
        EXPECT_EQ(LastExtra(), "Iterator is no longer valid");
    }
    EXPECT_FALSE(Iterator(nullptr).Next());
}

TEST(ToolkitSettingsIterator, PassesEntriesThatHaveNoToolkitClass) {
    KSTKCMPEGStreamMPEG1SystemSettings settings;
    // Goes straight into the engine's list, to place a muxed stream where an elementary one
    // belongs.
    Inside(settings).GetSettingsList().Add(KSCMPEGStreamMPEG1SystemSettings());
    Inside(settings).Add(KSCMPEGStreamPrivate2Settings());
    AddAudio(settings, {0xC5});

    Iterator each(settings);
    for (const char* why :
         {"muxed stream in elem settings list", "unsupported private stream setting"}) {
        // Next moves onto such an entry as usual and only Item fails, so a walk can go on to the
        // audio behind it.
        ASSERT_TRUE(each.Next());
        EXPECT_FAILS(each.Item(), keErrorStreamType);
        EXPECT_EQ(LastExtra(), why);
    }
    EXPECT_EQ(Rest(each), IDs{0xC5});
}

}  // namespace
