/*
 * Feeds synthetic and damaged streams to the settings extractor and checks which settings it
 * derives, where it stops and which errors it reports. Extraction does the whole run in its
 * constructor: a feeder fills a buffer pool, the extractor drains it, and the two are stepped in
 * turn until the extractor wants no more or a step fails. Tests then read the settings through As,
 * or the error state that the last run left behind.
 */
#include "common/ksextract.h"

#include <gtest/gtest.h>

#include "mpegparse/routing.h"
#include "support/locations.h"

namespace {

using namespace routing;
using Extractor = KSCMPEGStreamSettingsExtractor;

// A run of the extractor over the bytes, through a pool of four buffers unless told otherwise.
struct Extraction {
    // The error state outlives a run, so it is cleared first and LastError afterwards speaks of
    // this run alone. Strictness is set before the pool is attached and any byte is read.
    explicit Extraction(const Bytes& bytes, bool strict = false, uint32_t bufferSize = 4096,
                        uint32_t buffers = 4)
        : pool(buffers, bufferSize), feeder(pool, bytes) {
        ResetError();
        extractor.SetStrict(strict);
        extractor.AttachIn(&pool, nullptr);
        // Becomes true only if the extractor finishes by itself. A run that fails leaves it false,
        // while a run that finds no settings still ends with true.
        ended = StepUntil({&feeder, &extractor}, [&] { return !extractor.IsMore(); });
    }

    template <class Settings>
    const Settings& As() const {
        // Needs settings to be there, so callers check GetSettings first where it may be null.
        // Settings of another type make the cast to a reference throw.
        return dynamic_cast<const Settings&>(*extractor.GetSettings());
    }

    // The pool is declared first because the feeder is built on it and the extractor is attached
    // to it, so it has to be destroyed after both.
    KSCBufferPool pool;
    PoolFeeder feeder;
    Extractor extractor;
    bool ended = false;
};

// Twelve packs in a row let the bytes be recognised as an MPEG-2 program stream before the part
// under test begins. They state clock 900 and a rate of 5000 units.
Bytes Program(const Bytes& rest) {
    return Join({Repeated(Pack2(900, 5000, 3), 12), rest});
}

TEST(SettingsExtractor, LooksForAFirstSequenceHeaderThroughAPoolOfAnyCount) {
    // The 96 bytes of filler take six buffers of 16, more than the largest pool of four holds, so
    // buffers must be given back while the search goes on.
    const Bytes cut = Join({Bytes(96, 0x34), SequenceHeader()});
    const Bytes none(200, 0x34);
    for (const uint32_t buffers : {1, 2, 4}) {
        SCOPED_TRACE(buffers);
        const Extraction found(cut, false, 16, buffers);
        ASSERT_TRUE(found.ended);
        ASSERT_OK(found.extractor.GetSettings() != nullptr);
        EXPECT_EQ(found.As<KSCMPEGStreamVideoSettings>().GetFrameRate(), 25000u);
        const Extraction missing(none, false, 16, buffers);
        // Finding no header is a normal end without settings, not an error.
        EXPECT_TRUE(missing.ended);
        EXPECT_EQ(missing.extractor.GetSettings(), nullptr);
    }
}

TEST(SettingsExtractor, ReadsHeadersWhereverTheBuffersEnd) {
    // The rate bound is 0x4E << 7 | 0x21 >> 1 = 9984 + 16 = 10000. Entry 0xB9 covers all video
    // streams, and 0xC1 has a buffer bound of 16 units of 128 bytes, the 2048 expected below.
    const Bytes systemHeader = {0x80, 0x4E, 0x21, 0x04, 0xE1, 0xFF,
                                0xB9, 0xE0, 0xE8, 0xC1, 0xC0, 16};
    // Only the video and the 0xC1 audio may count as streams. The frame in private stream 1 and
    // the packet of 0xE5 inside the directory must not add any. The last pack states 5001 units
    // where the others state 5000, so the rate comes out as variable.
    const Bytes stream =
        Program(Join({Packet(keCodeSystemHeader, systemHeader), Packet(keCodePadding, {}),
                      Packet(keCodePrivate2, {1}), PESPacket(keCodePrivate1, 0, {}, Frame()),
                      Packet(keCodeProgramStreamDirectory, Packet(0xE5, {})),
                      PESPacket(gknVideo, 0, {}, SequenceHeader()), Pack2(1800, 5001),
                      PESPacket(0xC1, 0, {}, Join({Frame(), Frame()}))}));
    // Stepping the size by one moves the buffer ends through the headers, and strict mode turns
    // any misreading at such a cut into a failure.
    for (uint32_t size = 17; size < 60; ++size) {
        SCOPED_TRACE(size);
        const Extraction run(stream, true, size);
        ASSERT_OK(run.ended && run.extractor.GetSettings());
        const auto& settings = run.As<KSCMPEGStreamMPEG2ProgramSettings>();
        EXPECT_TRUE(settings.GetBitRate().IsVariable());
        EXPECT_EQ(settings.GetSystemHeader().GetRateBound().GetUnits(), 10000u);
        EXPECT_FALSE(settings.GetSystemHeader().GetFixedFlag());
        // The start time is that of the first pack, not the 1800 of the later one.
        EXPECT_EQ(settings.GetStartTime().GetTicks(), 900u);
        EXPECT_TRUE(settings.GetDirectoryFlag());
        ASSERT_EQ(settings.GetSettingsList().GetNumItems(), 2u);
        EXPECT_EQ(settings.GetNthVideoSettings(0)->GetFrameRate(), 25000u);
        EXPECT_EQ(settings.GetNthAudioSettings(0)->GetFrameSize(FALSE), 96u);
        EXPECT_EQ(settings.GetNthAudioSettings(0)->GetSTDBufferSizeBound(), 2048u);
    }
}

// 22 bits of mux rate and rate bound hold more than the 18 of a video bit_rate, whose all-ones
// value alone means variable.
TEST(SettingsExtractor, ReadsAMuxRateAboveTheVideoMarkerAsItIs) {
    constexpr uint32_t rate = 1102038;  // what ffmpeg writes for a VOB of unknown rate
    // rate_bound 1102038 with its markers; one video stream.
    const Bytes systemHeader = {0x80 | rate >> 15,
                                static_cast<uint8_t>(rate >> 7),
                                static_cast<uint8_t>(rate << 1 | 1),
                                0x04,
                                0xE1,
                                0xFF,
                                0xE0,
                                0xE8,
                                0x00};
    // The rate bytes come out as 0xA1, 0xA1 and 0xAD. Read back, 0x21 << 15 | 0xA1 << 7 | 0xAD >>
    // 1 is 1081344 + 20608 + 86 = 1102038.
    const Bytes header = Packet(keCodeSystemHeader, systemHeader);
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"program", Join({Repeated(Pack2(900, rate), 12), header,
                          PESPacket(gknVideo, 0, {}, SequenceHeader())})},
        {"MPEG-1", Join({Repeated(Pack1(900, rate), 12), header,
                         Packet(gknVideo, Join({{0x0F}, SequenceHeader()}))})},
    };
    for (const auto& [name, stream] : cases) {
        SCOPED_TRACE(name);
        const Extraction run(stream, true, 4096);
        ASSERT_OK(run.ended && run.extractor.GetSettings());
        // Both kinds of stream are read through the system settings that they have in common.
        const auto& settings = run.As<KSCMPEGStreamSystemSettings>();
        EXPECT_FALSE(settings.GetBitRate().IsVariable());
        EXPECT_EQ(settings.GetBitRate().GetUnits(), rate);
        EXPECT_EQ(settings.GetMuxRateBound().GetUnits(), rate);
    }
}

TEST(SettingsExtractor, RefusesImpossibleLengthsAndInStrictModeAnyFault) {
    const struct {
        // A PES header needs three bytes, so a packet of two fails in either mode. The largest
        // 16-bit length, 65535, is accepted. A header length of 9 with nothing behind it, a
        // sequence header outside a packet and zeros after the last audio frame fail in strict
        // mode only.
        Bytes stream;
        teError lenient;
        teError strict;
    } cases[] = {
        {Program(Packet(gknVideo, {0x80, 0})), keErrorSyntax, keErrorSyntax},
        {Program(Packet(keCodePadding, Bytes(65535))), keErrorNone, keErrorNone},
        {Program(Packet(keCodeSystemHeader, Bytes(65535))), keErrorNone, keErrorNone},
        {Program(Packet(gknVideo, {0x80, 0, 9})), keErrorNone, keErrorSyntax},
        {Program(SequenceHeader()), keErrorNone, keErrorSyntax},
        {Join({Pack1(0, 1), Packet(gknVideo, {})}), keErrorNone, keErrorSyntax},
        {Join({Repeated(Frame(), 3), Bytes(9)}), keErrorNone, keErrorSyntax},
    };
    for (const auto& [stream, lenient, strict] : cases) {
        SCOPED_TRACE(stream.size());
        EXPECT_EQ(Extraction(stream).ended, lenient == keErrorNone);
        // Has to be read before the strict run below, whose constructor clears the error.
        EXPECT_EQ(LastError(), lenient);
        EXPECT_EQ(Extraction(stream, true).ended, strict == keErrorNone);
        EXPECT_EQ(LastError(), strict);
    }
}

TEST(SettingsExtractor, DescribesBarePacketsUnlessTheyArePrivate) {
    // No pack surrounds these packets, so the result is audio settings marked as PES that keep the
    // stream id, not system settings.
    const Extraction audio(Repeated(PESPacket(0xC3, 0, {}, Frame()), 20));
    ASSERT_OK(audio.extractor.GetSettings());
    EXPECT_TRUE(audio.As<KSCMPEGStreamAudioSettings>().IsPES());
    EXPECT_EQ(audio.As<KSCMPEGStreamAudioSettings>().GetStreamID(), 0xC3u);

    const Extraction other(Repeated(PESPacket(keCodePrivate1, 0, {}, {1}), 20));
    EXPECT_TRUE(other.ended);
    // With nothing to describe, both calls give null and still set no error.
    EXPECT_FAILS(other.extractor.CreateSettings(), keErrorNone);
    EXPECT_FAILS(other.extractor.CreateStream(), keErrorNone);
}

TEST(SettingsExtractor, StopsAfterTwoSecondsOrFourMebibytes) {
    // Holds no start code and is longer than the limit of 4 MiB, so the end of the input cannot be
    // what stops the extractor.
    const Bytes filler(5 << 20, 7);
    // From 900 to 180900 are 180000 ticks of the 90 kHz clock, exactly two seconds, which end the
    // run long before the byte limit.
    EXPECT_LT(Extraction(Program(Join({Pack2(180900, 5000), filler}))).feeder.Fed(), 30000u);
    // The feeder may be ahead of the extractor by what the pool holds, four buffers of 4096 bytes.
    EXPECT_NEAR(Extraction(Program(filler)).feeder.Fed(), 4 << 20, 4 * 4096);
}

TEST(SettingsExtractor, ReadsTheTablesAndPrivateDataOfATransportStream) {
    // The leading 0 is the pointer field. Program 0 gives the network PID 0x10, and programs 5 and
    // 6 have their maps on PIDs 0x20 and 0x30. Only the map of program 5 is supplied.
    const Bytes association =
        Join({{0}, WithSectionCRC({0, 0xB0, 21,   0,    7, 0xC1, 0,    0,    0, 0, 0xE0, 0x10,
                                   0, 5,    0xE0, 0x20, 0, 6,    0xE0, 0x30, 0, 0, 0,    0})});
    // Lists types 0x06, 0x81 and 0x02 on PIDs 0x102, 0x103 and 0x100. Only the last, MPEG video,
    // may yield settings, so one item is expected.
    const Bytes map =
        Join({{0}, WithSectionCRC({2, 0xB0, 28,   0,    5,    0xC1, 0,    0,    0xE1, 0,    0xF0,
                                   0, 6,    0xE1, 2,    0xF0, 0,    0x81, 0xE1, 3,    0xF0, 0,
                                   2, 0xE1, 0,    0xF0, 0,    0,    0,    0,    0})});
    // Looks like a table for transport stream 99, but its packet does not start a section, so the
    // id has to stay 7.
    const Bytes continuation = {0, 0, 0xB0, 9, 0, 99};
    // The same trap for the map: reading it would change the PCR PID from 0x100 to 0x199.
    const Bytes mapContinuation = {0, 2, 0xB0, 13, 0, 5, 0xC1, 0, 0, 0xE1, 0x99, 0xF0, 0};
    // Private data in a null packet. After the tag comes the length 16, a header of 6 bytes and 10
    // of content: 0x80 0x4E 0x21 is a rate of 10000 units, and the five bytes from the second 0x21
    // on are a clock of 201 >> 1 = 100.
    const Bytes own = Join({{'K', 'S', 'Q', '+', 0, 16},
                            Packet(keCodePrivate2, {0, 0, 0x80, 0x4E, 0x21, 0x21, 0, 1, 0, 201})});
    for (const size_t packetSize : {188, 204}) {
        SCOPED_TRACE(packetSize);
        // Packets of 204 bytes have 16 more after the usual 188. They are zeros here and belong to
        // the packet size that is measured.
        const Bytes parity(packetSize - 188);
        const Extraction run(Repeated(
            Join({TransportPacket(0, true, association), parity, TransportPacket(0x20, true, map),
                  parity, TransportPacket(0, false, continuation), parity,
                  TransportPacket(0x20, false, mapContinuation), parity,
                  TransportPacket(kePIDNull, false, own), parity,
                  TransportPacket(gknVideoPID, true, PESPacket(0xE2, 0, {}, SequenceHeader())),
                  parity}),
            20));
        ASSERT_OK(run.extractor.GetSettings());
        const auto& settings = run.As<KSCMPEGStreamMPEG2TransportSettings>();
        EXPECT_EQ(settings.GetPackSize(), packetSize);
        EXPECT_EQ(settings.GetTransportStreamID(), 7u);
        EXPECT_EQ(settings.GetNetworkPID(), 0x10u);
        EXPECT_EQ(settings.GetProgramNumber(), 5u);
        EXPECT_EQ(settings.GetPCRPID(), gknVideoPID);
        EXPECT_EQ(settings.GetBitRate().GetUnits(), 10000u);
        EXPECT_EQ(settings.GetStartTime().GetTicks(), 100u);
        ASSERT_EQ(settings.GetSettingsList().GetNumItems(), 1u);
        EXPECT_EQ(settings.GetNthVideoSettings(0)->GetStreamID(), 0xE2u);
    }
}

// A packet shorter than its header, whatever the mode; an association table of another id, or one
// whose CRC_32 fails, in strict mode. Twelve packs of 17 bytes, or three packets, come first.
TEST(SettingsExtractor, NamesWhereASyntaxErrorLies) {
    const Bytes null = TransportPacket(kePIDNull, false, {});
    const auto transport = [&](const Bytes& section) {
        return Join({Repeated(null, 3), TransportPacket(0, true, Join({{0}, section})),
                     Repeated(null, 20)});
    };
    const Bytes association = {0, 0xB0, 13, 0, 1, 0xC1, 0, 0, 0, 1, 0xF0, 0, 0, 0, 0, 0};
    Bytes otherTable = WithSectionCRC(association);
    otherTable[0] = 5;
    // The CRC_32 is computed again after the table id has changed, so that the id is the only
    // fault left.
    otherTable = WithSectionCRC(otherTable);
    const struct {
        const char* name;
        Bytes stream;
        bool strict;
        const char* place;
    } cases[] = {
        {"a packet too short",
         Program(Join({Packet(gknVideo, {1}), Repeated(Pack2(900, 5000), 9)})), false,
         "in the packet of stream 0xE0 at byte 204"},
        {"another table", transport(otherTable), true, "in the packet of PID 0x0 at byte 564"},
        {"a CRC_32 that fails", transport(association), true,
         "in the packet of PID 0x0 at byte 564"},
    };
    for (const auto& [name, stream, strict, place] : cases) {
        SCOPED_TRACE(name);
        const Extraction run(stream, strict);
        EXPECT_FALSE(run.ended);
        EXPECT_EQ(LastError(), keErrorSyntax);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, place, LastExtra());
    }
}

TEST(SettingsExtractor, ReadsNothingBeyondACutPacketHeader) {
    KSCMPEGStreamSettingsExtractorParserVideo parser{KSCMPEGStreamVideoSettings()};
    for (const Bytes& packet : {PESPacket(gknVideo, 0, {1, 2}, {}),
                                Packet(gknVideo, {0xFF, 0x60, 0x2E, 0x21, 0, 1, 0, 1})}) {
        for (uint32_t size = 0; size <= packet.size(); ++size) {
            // Each prefix is copied to a buffer of its own size, so a read past the cut leaves the
            // allocation and does not find the rest of the header.
            const Bytes cut(packet.begin(), packet.begin() + size);
            EXPECT_EQ(Extractor::ParsePESPacket(&parser, cut.data(), size, TRUE, TRUE, TRUE),
                      size == packet.size());
        }
    }
    // Comes from the second packet, where 0x60 0x2E means 46 units of 1024 bytes.
    EXPECT_EQ(parser.GetSettings().GetSTDBufferSizeBound(), 46u * 1024);
}

TEST(SettingsExtractor, EndsOnDamagedFiles) {
    for (const char* name : {"vcd.m1s", "dvd.m2p", "two-audio.m2t", "mpeg1.mpv", "tagged.mp3"}) {
        Bytes start = ReadFile(Fixture(name));
        start.resize(20000);
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            // Every fourth seed runs in strict mode. What the damage leads to is left open, but a
            // run must stop, and it must report an error exactly when it did not end by itself.
            const Extraction run(Damaged(start, seed), seed % 4 == 0);
            EXPECT_EQ(run.ended, LastError() == keErrorNone) << name << " " << seed;
        }
    }
}

}  // namespace
