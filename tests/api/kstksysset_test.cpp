/*
 * Checks the MPEG-1, MPEG-II program and MPEG-II transport settings at three levels: through their
 * public getters, in the internal object behind the handle, and in the bytes that a multiplexer
 * writes from them. The field tests change one value and compare all stored words, so a setter
 * that also disturbs a neighbour is caught. The internal headers are included because flags and
 * words are read and changed behind the public interface. The last two tests multiplex an audio
 * sample and find their way through the result by packet or pack size.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <functional>
#include <memory>
#include <string>

#include "common/ksmpg1sysset.h"
#include "common/ksmpg2sysset.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/settings.h"
#include "support/toolkit.h"

namespace {

using testing::HasSubstr;
using System = KSTKCMPEGStreamSystemSettings;
using MPEG1 = KSTKCMPEGStreamMPEG1SystemSettings;
using Program = KSTKCMPEGStreamMPEG2ProgramSettings;
using Transport = KSTKCMPEGStreamMPEG2TransportSettings;

const KSCMPEGStreamSettings& Inside(const KSTKCMPEGStreamSettings& settings) {
    return *settings.Handle();
}

// The cast is not checked at run time: it relies on settings of this type holding the matching
// internal object.
KSCMPEGSystemHeaderSettings& HeaderOf(const MPEG1& settings) {
    return static_cast<KSCMPEGStreamMPEG1SystemSettings*>(settings.Handle())->GetSystemHeader();
}

// This gives the object itself and not a copy, so changes made through it are changes to the
// settings.
KSCMPEGStreamMPEG2ProgramSettings& Internal(const Program& settings) {
    return *static_cast<KSCMPEGStreamMPEG2ProgramSettings*>(settings.Handle());
}

// The stored words of system settings, counted from 0: the common ones come first.
enum teWord : size_t {
    // The names without a number count on from here: packets per pack is word 7 and the audio
    // packet header size word 11. Putting a name in between would shift the ones after it.
    keWordPackSize = 6,
    keWordPacketsPerPack,
    keWordVideoPacketSize,
    keWordAudioPacketSize,
    keWordVideoPacketHeaderSize,
    keWordAudioPacketHeaderSize,
    keWordInsertionPeriod = 14,
    keWordInsertionPreceding,
    // The tests look these two up in transport settings only.
    keWordPrograms = 24,
    keWordProgramNumber,
};

TEST(ToolkitSystemSettings, EachSizeReachesItsOwnFieldAndPrintLine) {
    const struct {
        const char* line;  // null where the settings do not print it
        // The index of the one word that set may change.
        size_t word;
        uint32_t value;
        std::function<void(System&)> set;
        // Where two answers must agree, get folds them into one number. For the variable pack
        // size, GetPackSize() + !IsPackSizeVariable() is 0 only if the size is 0 and the flag is
        // true.
        std::function<uint32_t(const System&)> get;
    } fields[] = {
        {"Pack Size: ", keWordPackSize, 2048, [](System& s) { s.SetPackSize(2048); },
         [](const System& s) { return s.GetPackSize(); }},
        {"Pack Size: ", keWordPackSize, 0, [](System& s) { s.SetPackSizeVariable(); },
         [](const System& s) { return s.GetPackSize() + !s.IsPackSizeVariable(); }},
        {"Packets/Pack: ", keWordPacketsPerPack, 3, [](System& s) { s.SetPacketsPerPack(3); },
         [](const System& s) {
             // The count comes back both through the reference and as the result. If they differ,
             // the lambda returns 0, which cannot match the expected 3.
             unsigned int count = 0;
             return s.GetPacketsPerPack(count) == count ? count : 0;
         }},
        {"Video Packet Size: ", keWordVideoPacketSize, 1000,
         [](System& s) { s.SetVideoPacketSize(1000); },
         [](const System& s) { return s.GetVideoPacketSize(); }},
        {"Video Packet Size: ", keWordVideoPacketSize, 0,
         [](System& s) {
             // A nonzero size is stored first, so that the next call has something to clear and
             // cannot pass on a word that was 0 already.
             s.SetVideoPacketSize(1000);
             s.SetVideoPacketSizeVariable();
         },
         [](const System& s) { return s.GetVideoPacketSize(); }},
        {"Audio Packet Size: ", keWordAudioPacketSize, 500,
         [](System& s) { s.SetAudioPacketSize(500); },
         [](const System& s) { return s.GetAudioPacketSize(); }},
        {"Audio Packet Size: ", keWordAudioPacketSize, 0,
         [](System& s) {
             s.SetAudioPacketSize(500);
             s.SetAudioPacketSizeVariable();
         },
         [](const System& s) { return s.GetAudioPacketSize(); }},
        {"Video Packet Header Size: ", keWordVideoPacketHeaderSize, 21,
         [](System& s) { s.SetVideoPacketHeaderSize(21); },
         [](const System& s) { return s.GetVideoPacketHeaderSize(); }},
        {"Audio Packet Header Size: ", keWordAudioPacketHeaderSize, 15,
         [](System& s) { s.SetAudioPacketHeaderSize(15); },
         [](const System& s) { return s.GetAudioPacketHeaderSize(); }},
        {nullptr, keWordInsertionPeriod, 7, [](System& s) { s.SetSystemInfoInsertionPeriod(7); },
         [](const System& s) { return s.GetSystemInfoInsertionPeriod(); }},
        {nullptr, keWordInsertionPreceding, 0x211,
         [](System& s) { s.SetSystemInfoInsertionPreceding(KSTKCMPEGAUType(0x211)); },
         [](const System& s) { return s.GetSystemInfoInsertionPreceding().GetMask(); }},
    };
    const std::function<std::unique_ptr<System>()> kinds[] = {
        [] { return std::make_unique<MPEG1>(); }, [] { return std::make_unique<Program>(); },
        [] { return std::make_unique<Transport>(); }};
    for (const auto& make : kinds) {
        for (const auto& [line, word, value, set, get] : fields) {
            const auto settings = make();
            SCOPED_TRACE(testing::Message() << settings->StreamType() << ", word " << word);
            // The words are taken before the change and only one of them is replaced, so the
            // comparison below also covers the words that must stay as they were.
            SettingsWords expected = StoredWords(Inside(*settings));
            // Without this check, a list that is too short would be written past its end.
            ASSERT_GT(expected.size(), word);
            expected[word] = value;
            set(*settings);
            EXPECT_EQ(get(*settings), value);
            EXPECT_EQ(StoredWords(Inside(*settings)), expected);
            if (line) {
                // The line breaks on both sides tie the match to a whole line, so that 1000 is not
                // found in 10000.
                EXPECT_THAT(Printed(Inside(*settings)),
                            HasSubstr("\n" + std::string(line) + std::to_string(value) + "\n"));
            }
        }
    }
    // The kinds start out differently: only program settings begin with a variable pack size.
    EXPECT_FALSE(MPEG1().IsPackSizeVariable() || Transport().IsPackSizeVariable());
    EXPECT_TRUE(Program().IsPackSizeVariable());
}

TEST(ToolkitSystemSettings, EachMPEG1FlagSetsAndClearsItsOwnBitOfTheSystemHeader) {
    using Step = void (MPEG1::*)();
    const struct {
        const char* name;
        Step set;
        Step clear;
        uint32_t bit;
    } flags[] = {
        {"fixed_flag", &MPEG1::SetFixedFlag, &MPEG1::ClearFixedFlag, 1 << 9},
        {"CSPS_flag", &MPEG1::SetCSPSFlag, &MPEG1::ClearCSPSFlag, 1 << 8},
        {"system_audio_lock_flag", &MPEG1::SetSystemAudioLockFlag, &MPEG1::ClearSystemAudioLockFlag,
         1 << 7},
        {"system_video_lock_flag", &MPEG1::SetSystemVideoLockFlag, &MPEG1::ClearSystemVideoLockFlag,
         1 << 6},
    };
    // This is 0x200 + 0x100 + 0x80 + 0x40 for the four flags, plus 0x20 for the marker, which no
    // setter here touches.
    constexpr uint32_t gknDefaultFlags = 0x3E0;  // every flag and the marker
    for (const auto& [name, set, clear, bit] : flags) {
        SCOPED_TRACE(name);
        MPEG1 settings;
        (settings.*clear)();
        // Clearing the CSPS flag, for example, must leave 0x3E0 & ~0x100 = 0x2E0.
        EXPECT_EQ(HeaderOf(settings).GetSystemHeaderFlags(), gknDefaultFlags & ~bit);
        EXPECT_THAT(Printed(Inside(settings)), HasSubstr(std::string("\n") + name + "=0\n"));
        // The flags take part in the comparison: one cleared flag makes the settings differ from
        // new ones, and setting it again makes them equal.
        EXPECT_FALSE(settings == MPEG1());
        (settings.*set)();
        EXPECT_EQ(HeaderOf(settings).GetSystemHeaderFlags(), gknDefaultFlags);
        EXPECT_THAT(Printed(Inside(settings)), HasSubstr(std::string("\n") + name + "=1\n"));
        EXPECT_TRUE(settings == MPEG1());
    }

    MPEG1 settings;
    settings.SetAudioBound(32);
    settings.SetVideoBound(16);
    unsigned int audio = 0;
    unsigned int video = 0;
    // Each bound can be had through a reference and as the result, and both ways must agree.
    EXPECT_EQ(settings.GetAudioBound(audio), 32u);
    EXPECT_EQ(settings.GetVideoBound(video), 16u);
    EXPECT_EQ(audio + video, 48u);
    EXPECT_EQ(settings.GetAudioBound() + settings.GetVideoBound(), 48u);
    // The audio bound lies above the flags and the video bound in the five bits below the marker:
    // 0x8000 | 0x3E0 | 0x10 = 0x83F0.
    EXPECT_EQ(HeaderOf(settings).GetSystemHeaderFlags(), 32u << 10 | gknDefaultFlags | 16);
    EXPECT_THAT(Printed(Inside(settings)), HasSubstr("\nvideo_bound=16\naudio_bound=32\n"));
}

TEST(ToolkitSystemSettings, ProgramSettingsCopyEverythingButCompareWithoutTheirStreams) {
    const KSTKCMPEGStreamVideoSettings video;
    const KSTKCMPEGStreamAudioSettings audio;
    Program original(video, audio);
    original.SetPackSize(2324);
    original.SetVideoPacketSize(2308);
    Internal(original).SetDirectoryFlag(TRUE);
    Internal(original).GetSystemHeader().SetSystemAudioLockFlag(FALSE);

    const Program copy(original);
    EXPECT_TRUE(copy == original);
    EXPECT_EQ(StoredWords(Inside(copy)), StoredWords(Inside(original)));
    EXPECT_TRUE(Own(copy.GetVideoSettings()) && Own(copy.GetAudioSettings()));

    // Each change touches a single value, in the public settings, the internal ones or the system
    // header, and is applied to a fresh copy. Each has to be enough to make the settings unequal.
    const std::function<void(Program&)> changes[] = {
        [](Program& s) { s.SetAudioPacketSize(1); },
        [](Program& s) { Internal(s).SetDirectoryFlag(FALSE); },
        [](Program& s) { Internal(s).GetSystemHeader().SetSystemAudioLockFlag(TRUE); },
        [](Program& s) { s.SetBitRate(2'000'000ul); },
    };
    for (const auto& change : changes) {
        Program changed(original);
        change(changed);
        EXPECT_FALSE(changed == original) << Inside(changed);
    }
    Program fewer(original);
    EXPECT_TRUE(fewer.Remove(&audio));
    EXPECT_TRUE(fewer == original) << "the streams are not compared";

    Program assigned;
    // The iterator is made before the assignment, which replaces the list that it walks.
    // Afterwards it has to report the end instead of going through entries that are gone.
    KSTKCMPEGStreamElementarySettingsIterator each(assigned);
    assigned = original;
    EXPECT_TRUE(assigned == original);
    EXPECT_EQ(StoredWords(Inside(assigned)), StoredWords(Inside(original)));
    EXPECT_TRUE(Own(assigned.GetAudioSettings()));
    EXPECT_FALSE(each.Next()) << "an iterator over the old list";
    // The two share nothing after the assignment, so a change to one must not show in the other.
    assigned.SetPackSize(188);
    EXPECT_EQ(original.GetPackSize(), 2324u);
}

TEST(ToolkitSystemSettings, TransportSettingsCarryOneProgramWhoseNumberIsTheirOwn) {
    Transport settings;
    EXPECT_EQ(settings.GetPrograms(), 1u);
    EXPECT_EQ(settings.GetFirstProgramNumber(), 771u);
    SettingsWords expected = StoredWords(Inside(settings));
    EXPECT_EQ(expected.at(keWordPrograms), 1u);
    // Only this word may change. The at() calls throw if the list is too short to hold it.
    expected.at(keWordProgramNumber) = 0x1234;
    settings.SetFirstProgramNumber(0x1234);
    EXPECT_EQ(settings.GetFirstProgramNumber(), 0x1234u);
    EXPECT_EQ(StoredWords(Inside(settings)), expected);

    const Transport copy(settings);
    EXPECT_TRUE(copy == settings);
    EXPECT_EQ(copy.GetPrograms(), 1u);
    EXPECT_EQ(copy.GetFirstProgramNumber(), 0x1234u);
    EXPECT_FALSE(copy == Transport());
}

// ---- What the multiplexer makes of them ----

// The section that starts in the first packet of that PID, from its table_id on.
Bytes SectionOf(const Bytes& stream, uint32_t pid) {
    // Steps through whole packets of 188 bytes and leaves out an incomplete one at the end.
    for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
        const uint8_t* packet = stream.data() + at;
        // This bit is set in a packet where a section starts. The PID has 13 bits, the low five of
        // byte 1 and all of byte 2: 0x41 0x23 is a start on PID 0x123.
        const bool start = (packet[1] & 0x40) != 0;
        if (packet[0] != 0x47 || !start || ((packet[1] & 0x1F) << 8 | packet[2]) != pid)
            continue;
        size_t payload = 4;
        // The value 3 means that an adaptation field comes before the payload. Its first byte
        // gives its length without counting itself, hence the extra 1.
        if ((packet[3] >> 4 & 3) == 3)
            payload += 1 + packet[4];
        payload += 1 + packet[payload];  // pointer_field
        // The result runs to the end of the packet, so it may hold padding after the section, and
        // a longer section is cut off.
        return Bytes(packet + payload, packet + 188);
    }
    // No such packet gives an empty result, so callers check the size before they index into it.
    return {};
}

// The high byte comes first: 0x12 0x34 gives 0x1234. Reading past the end throws.
uint32_t Word16(const Bytes& bytes, size_t at) {
    return bytes.at(at) << 8 | bytes.at(at + 1);
}

Bytes Multiplexed(const KSTKCMPEGStreamSystemSettings& settings, const std::string& path) {
    KSTKCMPEGMultiplexer mux(settings.GetStreamType());
    KSTKCFileMethods& files = mux;
    EXPECT_OK(mux.Open(Fixture("44k.mpa").c_str(), 4, 4096) &&
              files.CreateBySettings(path.c_str(), &settings, 4, 4096) && mux.Run());
    // The multiplexer still exists at this point, so Run itself must have brought everything into
    // the file.
    return ReadFile(path);
}

TEST(ToolkitSystemSettings, TheTransportMultiplexerAnnouncesTheProgramNumberAndMapPID) {
    const TempDir folder;
    Transport settings;
    settings.SetFirstProgramNumber(0x1234);
    settings.SetFirstPMT_PID(0x123);
    const Bytes stream = Multiplexed(settings, folder.Path("out.m2t"));

    // PAT: table_id, section_length, transport_stream_id, version, section numbers, programs
    const Bytes pat = SectionOf(stream, 0);
    ASSERT_GE(pat.size(), 12u);
    EXPECT_EQ(pat[0], 0x00);
    // The program list starts after 1 byte of table_id, 2 of section_length, 2 of
    // transport_stream_id, 1 of version and 2 of section numbers.
    size_t entry = 8;
    // Program number 0 marks the network's entry, which is 4 bytes long like the others and may
    // come first.
    if (Word16(pat, entry) == 0)  // the network's entry
        entry += 4;
    EXPECT_EQ(Word16(pat, entry), 0x1234u);
    // The mask drops the three reserved bits above the 13-bit PID.
    EXPECT_EQ(Word16(pat, entry + 2) & 0x1FFF, 0x123u);

    // The map has to be on the PID that the PAT announces, and it must carry the same program
    // number.
    const Bytes pmt = SectionOf(stream, 0x123);
    ASSERT_GE(pmt.size(), 5u);
    EXPECT_EQ(pmt[0], 0x02);
    EXPECT_EQ(Word16(pmt, 3), 0x1234u);
}

TEST(ToolkitSystemSettings, TheMPEG1MultiplexerWritesPacksOfTheSizeSet) {
    const TempDir folder;
    MPEG1 settings;
    settings.SetPackSize(2048);
    // With both packet sizes left open, the pack size is the only size that is fixed.
    settings.SetVideoPacketSizeVariable();
    settings.SetAudioPacketSizeVariable();
    const Bytes stream = Multiplexed(settings, folder.Path("out.m1s"));
    // Makes sure that the loop sees at least five places, so that it cannot pass on the first pack
    // alone.
    ASSERT_GT(stream.size(), 4 * 2048u);
    for (size_t at = 0; at + 4 <= stream.size(); at += 2048) {
        SCOPED_TRACE(at);
        // This is the pack start code. One pack of another length would shift the ones after it,
        // and they would no longer start at a multiple of 2048.
        EXPECT_EQ(Bytes(stream.begin() + at, stream.begin() + at + 4),
                  (Bytes{0x00, 0x00, 0x01, 0xBA}));
    }
}

}  // namespace
