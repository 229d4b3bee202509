/*
 * Holds the six kinds of stream settings to the same rules, driven by one table of class IDs and
 * stored words. The tests create each kind by its type, load and store it word by word, cut its
 * stream short and fill it with ones. The package tests then cover the static lists of names and
 * speeds and the parsing of package names.
 */
#include "common/ksmpgset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "support/settings.h"

namespace {

using Settings = KSCMPEGStreamSettings;
using Owned = std::unique_ptr<Settings>;

struct Kind {
    Settings::tkeType type;
    // The class IDs that IsA must accept, the kind's own and those it derives from; the test
    // expects a refusal for the others.
    std::set<int> classes;
    SettingsWords defaults;

    // Every field away from its default, as far as the class lets it.
    SettingsWords changed;
};

// The stream ID of private stream 2 is BF in both lists, since its class allows no other.
const Kind gkaKinds[] = {
    {Settings::keTypeVideo,
     {87, 92, 109},
     {0, 1, 0, 0, 4640, 46, 46, 0xE0, 482, 0, 0, 0, 29970, 40960, 12},
     {11, 0, 2, 3, 900, 50, 49, 0xE2, 33, 1, 352, 288, 25000, 20480, 0xFFFFFFFF}},
    {Settings::keTypeAudio,
     {87, 92, 89},
     {0, 1, 0, 0, 560, 32, 32, 0xC0, 481, 0, 2, 0, 0, 0},
     {0xFFFFFFFF, 0, 2, 3, 900, 50, 49, 0xC2, 33, 1, 3, 1, 2, 3}},
    {Settings::keTypePrivate2,
     {87, 92, 103},
     {0, 1, 0, 0, 250, 32, 32, 0xBF, 483, 0},
     {11, 0, 1, 3, 900, 50, 49, 0xBF, 33, 1}},
    {Settings::keTypeMPEG1System,
     {87, 106, 94},
     {0, 1, 0, 0, 0, 0, 2324, 1, 2312, 2312, 18, 13, 0, 0, 0, 0, 0, 0, 1, 1, 0},
     {11, 0, 2, 3, 900, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 1, 32, 0, 0, 1}},
    {Settings::keTypeMPEG2Program,
     {87, 106, 107, 96},
     {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 28, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0x207, 1, 1, 0},
     {11, 0, 2, 3, 900, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 1, 32, 33, 1, 34, 0, 0, 1}},
    {Settings::keTypeMPEG2Transport,
     {87, 106, 107, 98},
     {0, 1, 0, 0, 0, 0, 188,   1,   0,    0, 28, 28,  0,   0,
      0, 0, 0, 0, 0, 0, 0x207, 999, 0x47, 0, 1,  771, 464, 0},
     {11, 0,  2, 3,  900, 21, 22, 23, 24, 25, 26, 27, 28, 29,
      30, 31, 1, 32, 33,  1,  34, 35, 36, 37, 1,  38, 39, 40}},
};

// A failed load is reported but the settings are still returned, so the test goes on with them.
Owned Loaded(Settings::tkeType type, const SettingsWords& words) {
    Owned settings(Settings::NewByType(type));
    EXPECT_TRUE(LoadWords(*settings, words));
    return settings;
}

TEST(Settings, EveryTypeHasItsClassesAndDefaultWords) {
    for (const Kind& kind : gkaKinds) {
        SCOPED_TRACE(kind.type);
        const Owned settings(Settings::NewByType(kind.type));
        EXPECT_EQ(settings->GetType(), kind.type);
        EXPECT_EQ(StoredWords(*settings), kind.defaults);
        EXPECT_TRUE(settings->IsA(settings->GetClassID()));
        // Going through the whole range of IDs also catches a class that claims to be something it
        // is not.
        for (int id = 0; id < keClassNone; ++id)
            EXPECT_EQ(settings->IsA(static_cast<teKSClassID>(id)), kind.classes.count(id)) << id;
        // Settings of different types must differ even where their common fields agree; each kind
        // equals only a fresh object of its own type.
        for (const Kind& other : gkaKinds)
            EXPECT_EQ(settings->IsEqualTo(*Owned(Settings::NewByType(other.type))),
                      &other == &kind);
    }
    for (const int type : {-1, 0, 6, 8})
        EXPECT_EQ(Settings::NewByType(static_cast<Settings::tkeType>(type)), nullptr);
}

TEST(Settings, EveryWordIsReadCopiedComparedAndWritten) {
    for (const Kind& kind : gkaKinds) {
        const Owned defaults = Loaded(kind.type, kind.defaults);
        // Changing one word at a time shows which one is lost, swapped or left out of the
        // comparison.
        for (size_t i = 0; i < kind.changed.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "type " << kind.type << ", word " << i + 1);
            SettingsWords words = kind.defaults;
            words[i] = kind.changed[i];
            const Owned settings = Loaded(kind.type, words);
            const Owned copy(settings->Dup());
            EXPECT_EQ(StoredWords(*copy), words);
            EXPECT_TRUE(copy->IsEqualTo(*settings));
            // A word that cannot change, such as the BF of private stream 2, leaves the settings
            // equal to the defaults.
            EXPECT_EQ(copy->IsEqualTo(*defaults), words == kind.defaults);
        }
    }
}

TEST(Settings, AShortStreamFailsAtAnyWord) {
    for (const Kind& kind : gkaKinds) {
        const Owned settings(Settings::NewByType(kind.type));
        // Each word takes four bytes, and the count stops one short of the full list, so both
        // writing and reading must fail at every length tried.
        for (size_t count = 0; count < kind.defaults.size(); ++count) {
            MemoryStream stream;
            stream.capacity = count * 4;
            EXPECT_FALSE(settings->PutTo(stream)) << kind.type << " " << count;
            EXPECT_FALSE(settings->GetFrom(stream)) << kind.type << " " << count;
        }
    }
}

TEST(Settings, WordsOfAllOnesAreSafeToUse) {
    for (const Kind& kind : gkaKinds) {
        const Owned settings = Loaded(kind.type, SettingsWords(kind.defaults.size(), 0xFFFFFFFF));
        // The getter returns 31 bits, although the stored word keeps all 32, as the audio row of
        // the table shows.
        EXPECT_EQ(settings->GetCopyrightNumber(), 0x7FFFFFFFu);
        // The second word is a flag, so the ones are reduced to 1 when it is stored again.
        EXPECT_EQ(StoredWords(*settings)[1], 1u);
        EXPECT_NE(Printed(*settings).find("Bit Rate: variable\n"), std::string::npos);
        EXPECT_FALSE(settings->IsPackage(Settings::kePackageVideoCD, 1));
        EXPECT_TRUE(settings->SetPackage(Settings::kePackageCDROM, 1));
    }
}

TEST(Packages, AreListedWithTheirSpeeds) {
    std::string list(200, '?');
    // A buffer below 159 bytes is refused with 0, although the list itself ends after 153. The
    // result of 152 counts the names with their terminators but not the extra zero that closes the
    // list.
    EXPECT_EQ(Settings::GetPackageStrings(list.data(), 158), 0u);
    ASSERT_EQ(Settings::GetPackageStrings(list.data(), 159), 152u);
    // Zeros become bars so that the double terminator can be compared; the question mark behind it
    // proves that nothing more was written.
    std::replace(list.begin(), list.end(), '\0', '|');
    EXPECT_EQ(list.substr(0, 154),
              "Custom|CD-ROM 1x|CD-ROM 2x|CD-ROM 3x|CD-ROM 4x|CD-ROM 6x|CD-ROM 8x|CD-ROM 10x|"
              "CD-ROM 12x|CD-ROM 14x|CD-ROM 16x|CD-I 1x|CD-I 2x|CD-I 3x|CD-I 4x|Video-CD||?");

    SettingsWords speeds(4);
    // CD-ROM has ten speeds, too many for four places: the first four are stored and the result is
    // FFFFFFFF instead of a count.
    EXPECT_EQ(Settings::GetPackageSpeeds(speeds.data(), 4, Settings::kePackageCDROM), 0xFFFFFFFFu);
    EXPECT_EQ(speeds, (SettingsWords{1, 2, 3, 4}));
    EXPECT_EQ(Settings::GetPackageSpeeds(speeds.data(), 4, Settings::kePackageCDI), 4u);
    EXPECT_EQ(Settings::GetPackageSpeeds(nullptr, 0, Settings::kePackageUnknown), 0u);
}

TEST(Packages, AreSetFromText) {
    KSCMPEGStreamVideoSettings video;
    // Case does not matter, an empty text means Custom, and a missing speed means 1x.
    const std::pair<const char*, const char*> cases[] = {
        {"video-cd", "Video-CD"}, {"", "Custom"}, {"CD-ROM", "CD-ROM 1x"}, {"cd-i 3x", "CD-I 3x"}};
    for (const auto& [text, written] : cases) {
        EXPECT_TRUE(video.SetPackageByString(text));
        char buffer[32];
        video.GetPackageString(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, written);
    }
    // The package also sets the bit rate: 3 * 1,151,600 bit/s for the CD-I 3x of the last row.
    EXPECT_EQ(video.GetBitRate().bps(), 3'454'800u);

    const KSCMPEGStreamVideoSettings before(video);
    EXPECT_FALSE(video.SetPackageByString(nullptr));
    // Each refusal must leave the settings as they were. 4294967297 is 2^32 + 1 and would pass as
    // speed 1 if it wrapped to 32 bits.
    for (const char* text :
         {"Tape 1x", "CD-ROM-with-a-very-long-name", "CD-I 5x", "CD-I -1", "CD-I 4294967297x"})
        EXPECT_FALSE(video.SetPackageByString(text)) << text;
    EXPECT_TRUE(video == before);
}

}  // namespace
