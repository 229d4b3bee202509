/*
 * Checks the system header in its three forms: the bytes in a stream, the six stored words, and
 * the fields derived from a system's settings. Byte bodies are parsed, copied and compared with
 * their expected words and entries, and a header written bit by bit must parse back to the same
 * fields. The stream entries travel with the bytes but are not among the words, so Entries lists
 * them separately.
 */
#include "common/ksmpgsyshdr.h"

#include <gtest/gtest.h>

#include "common/ksmpg1sysset.h"
#include "support/settings.h"

namespace {

using Header = KSCMPEGSystemHeaderSettings;

// Stream id and buffer bound in bytes, for each entry.
SettingsWords Entries(const Header& header) {
    SettingsWords entries;
    // GetStreamSettings answers null past the last entry, which ends the loop.
    for (uint32_t n = 0; const auto* entry = header.GetStreamSettings(n); ++n)
        entries.insert(entries.end(), {entry->GetStreamID(), entry->GetSTDBufferSizeBound()});
    return entries;
}

TEST(SystemHeader, BodiesGiveTheirFieldsAndEntries) {
    // The first two were written by ffmpeg.
    const struct {
        Bytes body;
        uint32_t rateBound;
        SettingsWords words;
        SettingsWords entries;
    } cases[] = {
        {{0x80, 0x1B, 0x91, 0x01, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E},
         3528,
         {1, 0, 0, 1, 1, 1},
         {0xE0, 47104}},
        {{0xA1, 0xA1, 0xAD, 0x04, 0x21, 0xFF, 0xE0, 0xE0, 0xE6, 0xC0, 0xC0, 0x20},
         0x10D0D6,
         {1, 1, 0, 0, 0, 0},
         {0xE0, 235520, 0xC0, 4096}},
        {{0xFF, 0xFF, 0xFF, 0x82, 0xB0, 0xFF, 0xB9, 0xFF, 0xFF, 0xC0, 0xC0},
         0x3FFFFF,
         {16, 32, 1, 0, 0, 1},
         {0xB9, 8191 * 1024}},
    };
    // In the first body, 80 1B 91 is a rate of 3528 between two marker bits, and E0 2E after the
    // id is a scale bit of 1 with the value 46, so 46 * 1024 = 47104. The third body ends in two
    // spare bytes, too few for a three-byte entry, and they are ignored.
    for (const auto& [body, rateBound, words, entries] : cases) {
        const Header parsed(body.data(), body.size());
        Header header(parsed);
        EXPECT_EQ(header.GetRateBound().GetUnits(), rateBound);
        EXPECT_EQ(StoredWords(header), words);
        EXPECT_EQ(Entries(header), entries);
        EXPECT_EQ(header.GetSystemHeaderFlags(), body[3] << 8 | body[4]);

        // Five bytes reach just past the flags. Reading them drops the entries of the earlier
        // parse, yet the headers still compare equal, so equality leaves entries out.
        header.GetFromHeader(body.data(), 5);
        EXPECT_EQ(header.GetNumStreams(), 0u);
        EXPECT_TRUE(header == parsed);

        // A null body gives the defaults whatever the length says: both bounds 0 and all four
        // flags set.
        Header loaded(nullptr, 12);
        EXPECT_EQ(loaded.GetSystemHeaderFlags(), 0x3E0);
        EXPECT_FALSE(LoadWords(loaded, {1, 1, 1, 1, 1}));
        EXPECT_TRUE(LoadWords(loaded, words));
        EXPECT_EQ(StoredWords(loaded), words);
    }
}

TEST(SystemHeader, TakesEntriesFromStreamsAndLimitsTheBounds) {
    const KSCMPEGStreamVideoSettings video;
    const KSCMPEGStreamAudioSettings audio;
    std::vector<const KSCMPEGStreamElementarySettings*> streams(19, &video);
    streams[0] = &audio;
    Header header;
    header.SetStreamSettings(streams.data(), 19);
    EXPECT_EQ(header.GetNumStreams(), 19u);
    EXPECT_EQ(header.GetVideoBound(), 16u);
    EXPECT_EQ(header.GetAudioBound(), 1u);
    // A second call replaces the 19 entries instead of adding to them.
    header.SetStreamSettings(streams.data(), 2);
    EXPECT_EQ(Entries(header), (SettingsWords{0xC0, 4096, 0xE0, 47104}));

    header.SetVideoBound(40);
    header.SetAudioBound(70);
    // The bounds are cut to 16 and 32. 0x83 is 32 << 2 with the fixed and CSPS flags, and 0xF0 is
    // both locks and the marker bit above 16.
    EXPECT_EQ(header.GetSystemHeaderFlags(), 0x83F0);
}

TEST(SystemHeader, FollowsItsSystemSettings) {
    KSCMPEGStreamMPEG1SystemSettings system;
    system.Add(VideoSettings(1'000'000));
    system.Add(AudioSettings(64'000));
    system.Add(AudioSettings(64'000, 0xC1));
    system.SetBitRate(KSCMPEGBitRate::FromUnits(3528));
    system.SetMuxRateBound(KSCMPEGBitRate::FromUnits(5000));
    Header& header = system.GetSystemHeader();
    header.SetSystemVideoLockFlag(FALSE);
    system.UpdateSystemInfo();
    EXPECT_EQ(StoredWords(header), (SettingsWords{1, 2, 1, 1, 0, 1}));
    EXPECT_EQ(header.GetRateBound().GetUnits(), 3528u);

    // A reader has no streams to count, and derives the rest from the words.
    system.SetBitRate(KSCMPEGBitRate::Variable());
    system.SetAudioPacketSize(100);
    KSCMPEGStreamMPEG1SystemSettings loaded;
    ASSERT_TRUE(LoadWords(loaded, StoredWords(system)));
    // The counts are 0 without streams, and fixed_flag is 0 for a variable rate. The rate bound
    // then comes from the mux rate bound of 5000, which the fixed rate of 3528 had overridden
    // above.
    EXPECT_EQ(StoredWords(loaded.GetSystemHeader()), (SettingsWords{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(loaded.GetSystemHeader().GetRateBound().GetUnits(), 5000u);
}

// The bytes are laid out by hand from ISO 13818-1, 2.5.3.5.
TEST(SystemHeader, WritesTheStandardsBytesAndReadsThemBack) {
    Header fields;
    fields.SetRateBound(KSCMPEGBitRate::FromUnits(25000));
    fields.SetAudioBound(1);
    fields.SetVideoBound(1);
    fields.SetFixedFlag(FALSE);
    fields.SetCSPSFlag(FALSE);
    std::vector<uint8_t> bytes(18 + 1, 0xAA);
    KSCBitWriter bits(bytes);
    // The length field is written before the entries, so the count must match the PutEntry calls
    // that follow: 6 + 2 * 3 = 12. The spare 0xAA at the end shows a write past the 18 bytes.
    fields.PutHeader(bits, 2, false);
    Header::PutEntry(bits, 0xE0, true, 232);
    Header::PutEntry(bits, 0xC0, false, 32);
    EXPECT_EQ(bytes,
              (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0xC3, 0x51, 0x04,
                                    0xE1, 0x7F, 0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20, 0xAA}));

    constexpr uint32_t prefix = 6;
    const Header read(&bytes[prefix], static_cast<uint32_t>(bytes.size() - 1 - prefix));
    EXPECT_EQ(read.GetRateBound().GetUnits(), 25000u);
    EXPECT_EQ(read.GetAudioBound(), 1u);
    EXPECT_EQ(read.GetVideoBound(), 1u);
    EXPECT_FALSE(read.GetFixedFlag());
    EXPECT_FALSE(read.GetCSPSFlag());
    EXPECT_TRUE(read.GetSystemAudioLockFlag());
    EXPECT_TRUE(read.GetSystemVideoLockFlag());
    EXPECT_EQ(Entries(read), (SettingsWords{0xE0, 232 * 1024, 0xC0, 32 * 128}));
}

}  // namespace
