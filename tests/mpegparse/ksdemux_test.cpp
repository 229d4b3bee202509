/*
 * Runs a demultiplexer over MPEG-1 system, MPEG-2 program and MPEG-2 transport streams and checks
 * the elementary streams that come out, the packets it announces, the damage it records and the
 * errors it reports. Most tests go through Bench: it takes a stream type, the input bytes and
 * often a buffer size, outputs are added next, then Run is called once and Received(n) gives the
 * bytes of the nth output added. Others wire pools and a demultiplexer by hand, where buffer
 * counts, stalls or the order of Start, Process, Rewind and Close matter. The last two run the
 * demux example as a separate process and compare its files, exit status and messages.
 */
#include "common/ksdemux.h"

#include <algorithm>
#include <filesystem>

#include "mpegparse/routing.h"
#include "support/demux.h"
#include "support/locations.h"

namespace {

using namespace routing;

constexpr auto gknSystem = KSCMPEGStream::keTypeMPEG1System;
constexpr auto gknProgram = KSCMPEGStream::keTypeMPEG2Program;
constexpr auto gknTransport = KSCMPEGStream::keTypeMPEG2Transport;

// The three files carry the same two streams, tiny.mpv and 32k.mpa, in a different system layer
// each, so a test can loop over them with a single expected result.
const std::pair<const char*, KSCMPEGStream::teType> gkaTinyFiles[] = {
    {"tiny.m1s", gknSystem}, {"tiny.m2p", gknProgram}, {"tiny.m2t", gknTransport}};

Bytes Sample(const std::string& name) {
    return ReadFile(Fixture(name));
}

// ---- Streams from another multiplexer ----

TEST(Demultiplexer, ReturnsTheElementaryStreamsWhateverTheBufferSize) {
    for (const auto& [name, type] : gkaTinyFiles) {
        // Small buffers split headers and start codes at many points. 187 is one less than a
        // transport packet's 188 bytes, so the cut moves by one byte from packet to packet; 32768
        // takes in many packets at once.
        for (const uint32_t size : {1, 3, 187, 32768}) {
            SCOPED_TRACE(testing::Message() << name << " in buffers of " << size);
            Bench bench(type, Sample(name), size);
            // Outputs get both a stream ID and a PID, because the same loop covers program
            // streams, which are routed by the ID, and transport streams, which are routed by the
            // PID.
            bench.AddOutput(gknVideo, gknVideoPID);
            bench.readSize = 7;
            bench.AddOutput(gknAudio, gknAudioPID);
            ASSERT_OK(bench.Run());
            EXPECT_TRUE(bench.Received(0) == Sample("tiny.mpv"));
            EXPECT_TRUE(bench.Received(1) == Sample("32k.mpa"));
        }
    }
}

// The stream type is not passed in here, unlike with Bench: Demultiplex gets only a path. Its
// result is keyed by stream ID for the first three files and by PID for the transport stream.
TEST(Demultiplexer, TakesApartWhatDetectionFindsInDiscAndBroadcastStreams) {
    const std::map<std::string, std::map<uint32_t, std::string>> files = {
        {"vcd.m1s", {{0xE0, "mpeg1.mpv"}, {0xC0, "44k.mpa"}}},
        {"svcd.m2p", {{0xE0, "mpeg2-svcd.mpv"}, {0xC0, "44k.mpa"}}},
        {"dvd.m2p", {{0xE0, "mpeg2-vbr.mpv"}, {0xC0, "48k.mpa"}}},
        {"two-audio.m2t", {{0x100, "mpeg2.mpv"}, {0x101, "48k.mpa"}, {0x102, "32k.mpa"}}},
    };
    for (const auto& [name, sources] : files) {
        StreamBytes expected;
        for (const auto& [index, source] : sources)
            expected[index] = Sample(source);
        // Comparing whole maps also catches a stream too many or one filed under a wrong key, not
        // just wrong bytes.
        EXPECT_TRUE(Demultiplex(Fixture(name)) == expected) << name;
    }
}

// Damage may or may not make a run fail, so both results are accepted. What is fixed is that the
// run ends, and that a failure is a syntax error and a success leaves no error behind.
TEST(Demultiplexer, EndsOnAnyDamagedStreamAndReportsWhyItFailed) {
    for (const auto& [name, type] : gkaTinyFiles) {
        const Bytes whole = Sample(name);
        for (uint32_t seed = 0; seed < 60; ++seed) {
            SCOPED_TRACE(testing::Message() << name << " seed " << seed);
            // The seed picks the damage and the buffer size together, from 100 bytes for seed 0 to
            // 1929 for seed 59, so a failing seed can be repeated exactly.
            Bench bench(type, Damaged(whole, seed), 100 + seed * 31);
            // Odd seeds ask for whole packets with their headers, even ones for the payload alone,
            // so that damage meets both ways of writing an output.
            bench.AddOutput(gknVideo, gknVideoPID, seed % 2);
            bench.AddOutput(gknAudio, gknAudioPID);
            // The last error outlives a run. Without this reset, a failure under an earlier seed
            // would still be there after a run that succeeds.
            ResetError();
            const bool succeeded = bench.Run();
            EXPECT_EQ(LastError(), succeeded ? keErrorNone : keErrorSyntax);
        }
    }
}

// ---- Hand-made system and program streams ----

TEST(Demultiplexer, AnnouncesEveryMPEG1PacketWithItsTimesAndItsBufferSize) {
    // This is 2 to the 32nd, so the times need the 33rd bit of their fields and would come out as
    // small numbers if cut to 32 bits.
    const uint64_t late = 0x1'0000'0000;
    // The second payload begins 2000 bytes into the pack.
    Bench bench(gknSystem,
                Join({Pack1(late, 2000), Packet(0xC1, Join({{0x0F}, Bytes(1961, 1)})),
                      Packet(gknVideo, Join({{0xFF, 0xFF, 0x60, 0x2E},
                                             Stamp(3, late + 9000),
                                             Stamp(1, late + 5400),
                                             {7, 8}})),
                      Packet(gknVideo, Join({Stamp(2, 77), {9}})), Packet(0xBF, {0xFF, 0x21, 3})}),
                5);
    auto& video = bench.AddOutput(gknVideo);
    // This is the size to fall back on when a packet declares none. The second video packet gets
    // it, which shows that the 46 kB declared by the first one does not carry over.
    video.GetElementarySettings().SetSTDBufferSize(20 * 1024);
    bench.AddOutput(0xBF);
    ASSERT_OK(bench.Run());
    EXPECT_EQ(bench.Received(0), (Bytes{7, 8, 9}));
    // A packet of stream 0xBF has no header after its length, so bytes that look like stuffing and
    // a time stamp are payload and come out unchanged.
    EXPECT_EQ(bench.Received(1), (Bytes{0xFF, 0x21, 3}));

    const auto& packets = bench.log.packets;
    ASSERT_EQ(packets.size(), 4u);
    // No output takes stream 0xC1, yet its packet is announced, with a null stream. In an MPEG-1
    // stream a dependent hears of unrouted packets too.
    EXPECT_EQ(packets[0].GetStream(), nullptr);
    EXPECT_EQ(packets[0].GetPayloadSize(), 1961u);
    EXPECT_FALSE(packets[0].HasTimeStamps());
    EXPECT_EQ(packets[1].GetStream(), &video);
    EXPECT_EQ(packets[1].GetOffset(), 2000u);
    // The rate of 2000 counts units of 50 bytes a second, which makes 100,000 bytes or 0.9 ticks a
    // byte. The SCR holds for byte 8 of the pack, where its last bits lie: (2000 - 8) * 0.9 =
    // 1792.8, cut to 1792.
    EXPECT_EQ(packets[1].GetSCR().GetTicks(), late + 1792);
    EXPECT_EQ(packets[1].GetPTS().GetTicks(), late + 9000);
    EXPECT_EQ(packets[1].GetDTS().GetTicks(), late + 5400);
    EXPECT_EQ(packets[1].GetSTDBufferSize(), 46u * 1024);
    // A packet with only a PTS reports the same value as its DTS.
    EXPECT_EQ(packets[2].GetDTS().GetTicks(), 77u);
    EXPECT_EQ(packets[2].GetSTDBufferSize(), 20u * 1024);
}

TEST(Demultiplexer, TimesAPacketMegabytesAfterItsPackAndAnnouncesOnlyRoutedOnes) {
    // The 100 zero bytes lie before the pack and must not count towards the time, which runs from
    // the pack's own start. The last argument adds 3 stuffing bytes to the pack header's 14.
    Bytes stream = Join({Bytes(100, 0), Pack2(0x1'2345'6789, 1800, 3)});
    for (int count = 0; count < 50; ++count) {
        // Each of these packets is 6 + 3 + 59,991 = 60,000 bytes long, so the 50 put 3,000,000
        // bytes between the pack and the video packet. None has an output, and in a program stream
        // none is announced.
        const Bytes other = PESPacket(count % 2 ? 0xE1 : 0xBE, 0, {}, Bytes(59991, 1));
        stream.insert(stream.end(), other.begin(), other.end());
    }
    Bench bench(gknProgram, Join({stream, PESPacket(gknVideo, 0, {}, {5})}));
    bench.AddOutput(gknVideo);
    ASSERT_OK(bench.Run());
    ASSERT_EQ(bench.log.packets.size(), 1u);
    // At this rate a byte takes a tick.
    EXPECT_EQ(bench.log.packets[0].GetSCR().GetTicks(), 0x1'2345'6789u + 17 + 3'000'000 + 9 - 8);
}

// The P-STD field comes after the other optional fields of the header and of its extension.
TEST(Demultiplexer, ReadsTheBufferSizeThatAPESHeaderDeclares) {
    const Bytes privateData(16, 0x33);
    // In flags, 0x80 stands for a PTS, 0x02 for a CRC and 0x01 for an extension. The extension's
    // first byte then tells what follows: 0x80 private data, 0x40 a pack header with its length,
    // 0x20 a two-byte counter and 0x10 the buffer size. A reader has to step over the earlier
    // ones: in the fourth case, 0x70 is followed by 2, two bytes of pack header and two of counter
    // before 0x7F 0xFF.
    const struct {
        const char* what;
        uint8_t flags;
        Bytes headerData;
        uint32_t size;  // 0: none declared, and the settings' 20 kB
    } cases[] = {
        {"after a PTS", 0x81, Join({Stamp(2, 100), {0x10, 0x60, 0xE6}}), 230 * 1024},
        {"in units of 128 bytes", 0x01, {0x10, 0x40, 0x20}, 32 * 128},
        {"after a CRC and private data", 0x83,
         Join({Stamp(2, 100), {0xAB, 0xCD, 0x80 | 0x10}, privateData, {0x60, 0x03}}), 3 * 1024},
        {"after a pack header and a counter",
         0x01,
         {0x70, 2, 0xAA, 0xBB, 0x81, 0x01, 0x7F, 0xFF},
         0x1FFF * 1024},
        {"without its prefix", 0x01, {0x10, 0xC0, 0x20}, 0},
        {"beyond the header", 0x01, {0x10, 0x60}, 0},
        {"without the flag", 0x01, {0x00, 0x60, 0xE6}, 0},
        {"without an extension", 0x80, Stamp(2, 100), 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Bench bench(gknProgram,
                    Join({Pack2(0, 1000), PESPacket(gknVideo, each.flags, each.headerData, {5})}));
        bench.AddOutput(gknVideo).GetElementarySettings().SetSTDBufferSize(20 * 1024);
        ASSERT_OK(bench.Run());
        EXPECT_EQ(bench.Received(0), Bytes{5});
        ASSERT_EQ(bench.log.packets.size(), 1u);
        const KSCMPEGPacketDescriptor& packet = bench.log.packets[0];
        // A malformed or cut field does not fail the run: the packet counts as declaring nothing,
        // its payload still arrives, and the size comes from the output's settings.
        EXPECT_EQ(packet.IsSTDBufferSizeDeclared(), each.size != 0);
        EXPECT_EQ(packet.GetSTDBufferSize(), each.size != 0 ? each.size : 20 * 1024);
    }
}

// What is refused is named with its place, which is the input's first byte, the stray byte aside.
TEST(Demultiplexer, PassesOverWhatIsNotForItAndRefusesWhatIsMalformed) {
    const Bytes good1 = Packet(gknVideo, {0x0F, 1, 2});
    const Bytes good2 = PESPacket(gknVideo, 0, {}, {1, 2});
    // The 11 bytes of good2 end the 188-byte packet, at 177 to 187, after an adaptation field that
    // fills the rest. Byte 185 is thus the PES header's length, and a 3 there asks for more than
    // the 2 bytes that are left. Byte 4 is the adaptation field's length, and 184 there reaches
    // past the packet's end.
    const Bytes good = TransportPacket(gknVideoPID, true, good2);
    // The bytes are taken by value, so the good packets stay as they are for the other cases.
    const auto changed = [](Bytes bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // A case that names no error is to be passed over without one. The two header cases lie on
    // either side of a limit: 6 bytes of code and length, 1017 of stuffing and the 0x0F make 1024,
    // which is accepted, and one more stuffing byte is refused. Packets hidden in a map, a
    // directory, private data or a system header would show up as extra output if their contents
    // were searched.
    const struct {
        const char* what;
        KSCMPEGStream::teType type;
        Bytes before;
        teError error = keErrorNone;
        const char* place = "";
    } cases[] = {
        {"an empty packet", gknSystem, Packet(gknVideo, {})},
        {"a packet of stuffing", gknSystem, Packet(gknVideo, Bytes(30, 0xFF))},
        {"a cut time stamp", gknSystem, Packet(gknVideo, {0x21, 0})},
        {"padding of stuffing", gknSystem, Packet(0xBE, Bytes(60000, 0xFF))},
        {"the longest header", gknSystem, Packet(gknVideo, Join({Bytes(1017, 0xFF), {0x0F}}))},
        {"a longer header", gknSystem, Packet(gknVideo, Join({Bytes(1018, 0xFF), {0x0F}})),
         keErrorSyntax, "in the packet of stream 0xE0 at byte 0"},
        {"a huge system header", gknSystem, Packet(0xBB, Join({Bytes(20000, 1), good1}))},
        {"many other codes", gknSystem, Join({Bytes(99, 0), {1, 0xB9, 0, 0, 1, 0xB3}})},
        {"a packet inside a map", gknProgram, Packet(0xBC, good2)},
        {"a packet inside a directory", gknProgram, Packet(0xFF, good2)},
        {"a packet inside private data", gknProgram, Packet(0xBF, good2)},
        {"a pack of MPEG-1", gknProgram, Pack1(0, 1), keErrorSyntax, "in the pack at byte 0"},
        {"a missing marker", gknProgram, changed(Pack2(0, 1), 8, 0), keErrorSyntax,
         "in the pack at byte 0"},
        {"a wrong prefix", gknProgram, PESPacket(gknVideo, 0x80, Stamp(3, 0), {}), keErrorSyntax,
         "in the packet of stream 0xE0 at byte 0"},
        {"no room for the DTS", gknProgram, PESPacket(gknVideo, 0xC0, Stamp(3, 0), {}),
         keErrorSyntax, "in the packet of stream 0xE0 at byte 0"},
        {"a packet in error", gknTransport, changed(good, 1, 0xC1)},
        {"no payload", gknTransport, changed(good, 3, 0x20)},
        {"another PID's bad field", gknTransport, changed(TransportPacket(99, false, {}), 4, 184)},
        {"a bad field", gknTransport, changed(good, 4, 184), keErrorSyntax,
         "in the packet of PID 0x100 at byte 0"},
        {"a stray byte", gknTransport, Join({good, {0}}), keErrorSyntax, "at byte 188"},
        {"a short PES header", gknTransport, TransportPacket(gknVideoPID, true, Bytes(8, 0)),
         keErrorSyntax, "in the packet of PID 0x100 at byte 0"},
        {"a long PES header", gknTransport, changed(good, 185, 3), keErrorSyntax,
         "in the packet of PID 0x100 at byte 0"},
    };
    for (const auto& [what, type, before, error, place] : cases) {
        SCOPED_TRACE(what);
        // A good packet of the same type follows the bytes under test, so a case that passes also
        // shows that reading resumes at the right place.
        const Bytes& last = type == gknSystem ? good1 : type == gknProgram ? good2 : good;
        Bench bench(type, Join({before, last}), 500);
        bench.AddOutput(gknVideo, gknVideoPID);
        if (error != keErrorNone) {
            EXPECT_FAILS(bench.Run(), error);
            // The place is only looked for within the message, so the rest of its wording may
            // change.
            EXPECT_PRED_FORMAT2(testing::IsSubstring, place, LastExtra());
        } else {
            EXPECT_OK(bench.Run());
            // Exactly one payload must arrive. More would mean that something in the passed-over
            // bytes was delivered, and less that the good packet was lost with them.
            EXPECT_EQ(bench.Received(0), (Bytes{1, 2}));
        }
    }
}

// A start code of the system layer follows each packet, after any zero bytes. A length that runs
// past one ends the packet there and the stream is read on from it; a length that ends before none
// passes over what comes before the next. Either is named, whatever the buffers.
TEST(Demultiplexer, EndsAPacketWhereItsLengthLiesAndReadsOn) {
    // Only the length field in bytes 4 and 5 changes, high byte first; the contents stay. The
    // packet then claims to end at 6 + length bytes from its start.
    const auto withLength = [](Bytes packet, uint16_t length) {
        packet[4] = static_cast<uint8_t>(length >> 8);
        packet[5] = static_cast<uint8_t>(length);
        return packet;
    };
    const Bytes pack = Pack1(0, 1);
    const Bytes audioPacket = Packet(gknAudio, {0x0F, 7, 8});
    // Offsets count from the start of the stream, and end is where the packet was taken to end,
    // not where its length put it. In the third case a length of 5 reaches byte 11 and takes in
    // the two zeros of the pack's code at 9, so the packet ends at 9. In the fifth a length of 2
    // ends it at 8, and the one byte before the pack is passed over.
    const struct {
        const char* what;
        Bytes stream;
        Bytes video;
        std::vector<trDamagedPacket> damaged;
        Bytes audio = {7, 8};
    } cases[] = {
        // The first video packet, at 12, reaches to the 4 in the last one, 32 bytes after its
        // length field: the pack at 21 begins in it.
        {"a length that runs past a pack and an audio packet",
         Join({pack, withLength(Packet(gknVideo, {0x0F, 1, 2}), 32), pack, audioPacket,
               Packet(gknVideo, {0x0F, 3, 4, 5, 6})}),
         {1, 2, 3, 4, 5, 6},
         {{.streamID = gknVideo, .offset = 12, .end = 21, .runsPast = true}}},
        // The same, and the audio packet that is read again holds a pack's code of its own.
        {"a length that runs past a packet that holds a pack's code",
         Join({pack, withLength(Packet(gknVideo, {0x0F, 1, 2}), 36), pack,
               Packet(gknAudio, {0x0F, 0, 0, 1, 0xBA, 7, 8}),
               Packet(gknVideo, {0x0F, 3, 4, 5, 6})}),
         {1, 2, 3, 4, 5, 6},
         {{.streamID = gknVideo, .offset = 12, .end = 21, .runsPast = true}},
         {0, 0, 1, 0xBA, 7, 8}},
        {"a length that runs past a prefix that the next pack ends",
         Join({withLength(Packet(gknVideo, {0x0F, 1, 2}), 5), pack, audioPacket}),
         {1, 2},
         {{.streamID = gknVideo, .offset = 0, .end = 9, .runsPast = true}}},
        {"a length that ends before two stray bytes",
         Join({Packet(gknVideo, {0x0F, 1, 2}), {0x55, 0x66}, audioPacket}),
         {1, 2},
         {{.streamID = gknVideo, .offset = 0, .end = 9, .passedOver = 2}}},
        {"a length one short of its packet",
         Join({withLength(Packet(gknVideo, {0x0F, 1, 2}), 2), pack, audioPacket}),
         {1},
         {{.streamID = gknVideo, .offset = 0, .end = 8, .passedOver = 1}}},
        {"a pack's code in a payload, and zero bytes between packets",
         Join({Packet(gknVideo, {0x0F, 0, 0, 1, 0xBA, 0}), Bytes(5, 0), pack, audioPacket}),
         {0, 0, 1, 0xBA, 0},
         {}},
        {"zero bytes that end a payload before the next pack",
         Join({Packet(gknVideo, {0x0F, 1, 0, 0}), pack, audioPacket}),
         {1, 0, 0},
         {}},
    };
    const auto same = [](const trDamagedPacket& a, const trDamagedPacket& b) {
        return a.streamID == b.streamID && a.offset == b.offset && a.end == b.end &&
               a.runsPast == b.runsPast && a.passedOver == b.passedOver;
    };
    for (const auto& [what, stream, video, damaged, audio] : cases) {
        // Buffers of 1 and 2 bytes split every four-byte start code, so a code has to be
        // recognised across buffers, and a packet that ran too far has to be read again after its
        // buffers have gone by.
        for (const uint32_t size : {1, 2, 5, 500}) {
            SCOPED_TRACE(testing::Message() << what << " in buffers of " << size);
            Bench bench(gknSystem, stream, size);
            bench.AddOutput(gknVideo);
            bench.AddOutput(gknAudio);
            ASSERT_OK(bench.Run());
            EXPECT_EQ(bench.Received(0), video);
            EXPECT_EQ(bench.Received(1), audio);
            const auto& found =
                static_cast<const KSCMPEGDemultiplexer&>(*bench.router).GetDamagedPackets();
            // Given both ends of both ranges, std::equal also fails when the number of records
            // differs, so the cases with an empty list prove that nothing was reported.
            EXPECT_TRUE(
                std::equal(found.begin(), found.end(), damaged.begin(), damaged.end(), same))
                << found.size() << " damaged";
        }
    }
}

TEST(Demultiplexer, KeepsWholePacketsInOrderBehindASlowReader) {
    Bytes packets;
    // The count serves as time stamp, payload length and payload value, so a lost, repeated or
    // swapped packet changes the output. The first packet has no payload and must still come out;
    // the last has 9 + 5 + 39 = 53 bytes and spans several output buffers of 16.
    for (uint8_t count = 0; count < 40; ++count)
        packets = Join({packets, PESPacket(gknAudio, 0x80, Stamp(2, count), Bytes(count, count))});
    Bench bench(gknProgram, Join({Pack2(0, 1), packets}));
    bench.readSize = 1;
    bench.outputBufferSize = 16;
    // The third argument asks for whole packets, headers included, which is why the output is
    // compared with the packets and not with their payloads.
    bench.AddOutput(gknAudio, 0, true);
    ASSERT_OK(bench.Run());
    EXPECT_EQ(bench.Received(0), packets);
}

// The stream itself is well formed, so the error can only come from the dependent's refusal, which
// has to stop the run and not just drop the packet.
TEST(Demultiplexer, FailsWhenADependentRefusesAPacket) {
    Bench bench(gknSystem, Packet(gknVideo, {0x0F, 1}));
    bench.log.refuses = true;
    EXPECT_FAILS(bench.Run(), keErrorVerify);
}

// ---- Hand-made transport streams ----

TEST(Demultiplexer, ServesManyPIDsWhileMostOfThemAreSilent) {
    constexpr uint32_t count = 11;
    const Bytes first = PESPacket(0xC7, 0, {}, {1});
    Bytes stream;
    // The PIDs run from 15 to 25, and each gets one short unit. After that only PID 20, the output
    // at index 5, gets more: 100 packets of 184 bytes, 18,400 in all. The run must finish although
    // the other ten outputs receive nothing further.
    for (uint32_t index = 0; index < count; ++index)
        stream = Join({stream, TransportPacket(15 + index, true, first)});
    for (int more = 0; more < 100; ++more)
        stream = Join({stream, TransportPacket(20, false, Bytes(184, 1))});

    Bench bench(gknTransport, stream);
    for (uint32_t index = 0; index < count; ++index)
        bench.AddOutput(gknAudio, 15 + index, index == 1);
    ASSERT_OK(bench.Run());
    EXPECT_EQ(bench.Received(0), Bytes{}) << "PID 15 is reserved";
    EXPECT_EQ(bench.Received(1), first);
    EXPECT_EQ(bench.Received(5), Bytes(1 + 18400, 1));
    EXPECT_EQ(bench.Received(10), Bytes{1});
    // The output was added as gknAudio, but in a transport stream the PID routes it, and the
    // stream ID found in its PES header ends up in its settings.
    EXPECT_EQ(bench.outputs[10]->GetElementarySettings().GetStreamID(), 0xC7u);
    EXPECT_TRUE(bench.log.packets.empty());
}

// A reader that falls behind sends payloads through the queue for a while, and one that keeps up
// has them copied at once; neither may overtake the other.
TEST(Demultiplexer, KeepsTransportPayloadsInOrderWhileOneReaderFallsBehind) {
    Bytes stream;
    Bytes expected[2];
    for (uint32_t index = 0; index < 300; ++index) {
        // Every third packet goes to PID 0x100 and the others to 0x101, so the slower reader's
        // stream has two thirds of the payloads.
        const uint32_t pid = index % 3 == 0 ? 0 : 1;
        const Bytes payload(184, static_cast<uint8_t>(index));
        const bool first = index < 2;
        // The first unit of each PID opens with a PES header of 9 bytes, and 175 more fill the 184
        // of the packet. Only those 175 are expected in the output. Later payloads repeat their
        // index, so an exchange of neighbours shows.
        const Bytes unit = first ? Join({PESPacket(0xC0, 0, {}, {}), Bytes(175, 0xAB)}) : payload;
        stream = Join({stream, TransportPacket(0x100 + pid, first, unit)});
        expected[pid] = Join({expected[pid], first ? Bytes(175, 0xAB) : payload});
    }
    for (const size_t slowRead : {1, 5, 300}) {
        SCOPED_TRACE(slowRead);
        Bench bench(gknTransport, stream, 188 * 7);
        bench.AddOutput(gknAudio, 0x100);
        bench.readSize = slowRead;
        bench.AddOutput(gknAudio, 0x101);
        ASSERT_OK(bench.Run());
        EXPECT_EQ(bench.Received(0), expected[0]);
        EXPECT_EQ(bench.Received(1), expected[1]);
    }
}

// ---- Setting it up and taking it down ----

TEST(Demultiplexer, RefusesStreamsThatDoNotFit) {
    KSCMPEGDemultiplexer bare;
    EXPECT_FAILS(bare.Parse(), keErrorWrongState);
    EXPECT_FAILS(bare.Initialize(), keErrorWrongState);
    // The type of an elementary stream is no system layer to take apart, so it is refused as out
    // of range even with no input.
    EXPECT_FAILS(Bench(KSCMPEGStream::keTypeVideo, {}).Run(), keErrorRange);

    for (const uint32_t packetSize : {0, 5, 16385}) {
        Bench bench(gknTransport, {});
        static_cast<KSCMPEGStreamSystem&>(*bench.input).GetSystemSettings().SetPackSize(packetSize);
        EXPECT_FAILS(bench.Run(), keErrorRange);
    }

    Bench farPID(gknTransport, {});
    // PIDs have 13 bits, so 8191 is the highest and 8192 the first that cannot occur.
    farPID.AddOutput(gknVideo, 8192);
    EXPECT_FAILS(farPID.Run(), keErrorRange);

    Bench twice(gknProgram, {});
    twice.AddOutput(gknVideo);
    // Both outputs ask for the same stream ID, and a program stream has nothing else to tell them
    // apart.
    twice.AddOutput(gknVideo);
    EXPECT_FAILS(twice.Run(), keErrorUnsupported);

    KSCBufferPool plain(1, 16);
    Bench notElementary(gknProgram, {});
    // Attaching a plain pool succeeds; it is only the run that refuses it. Code that attaches
    // outputs cannot take that success as proof that they fit.
    ASSERT_OK(notElementary.router->AttachOut(&plain, nullptr));
    EXPECT_FAILS(notElementary.Run(), keErrorUnsupported);
}

TEST(Demultiplexer, FailsRatherThanWaitForAStreamWithoutBuffers) {
    KSCMPEGStreamMPEG2Program input(0, 0);
    KSCMPEGStreamVideo output(0, 0);
    KSCMPEGDemultiplexer demultiplexer;
    ASSERT_OK(demultiplexer.AttachIn(&input, new KSCFileBinary(Fixture("tiny.m2p").c_str())));
    ASSERT_OK(demultiplexer.AttachOut(&output, nullptr));

    // A failed Start leaves the demultiplexer usable: each missing pool is filled in turn and the
    // same object tried again. The input is checked before the outputs, which are counted from 1
    // in the message.
    EXPECT_FAILS(demultiplexer.Start(), keErrorWrongState);
    EXPECT_EQ(LastExtra(), "the input has no buffers");
    ASSERT_OK(input.Add(4096));
    EXPECT_FAILS(demultiplexer.Start(), keErrorWrongState);
    EXPECT_EQ(LastExtra(), "output 1 has no buffers");
    ASSERT_OK(output.Add(1 << 20));
    ASSERT_OK(StepUntil({&demultiplexer}, [&] { return output.IsEOS(); }));
    EXPECT_TRUE(TakeAll(output) == Sample("tiny.mpv"));
}

TEST(Demultiplexer, HandsOnWhatItHasWhileAnOutputIsFullAndFailsWhenNothingReadsThatOne) {
    for (const auto& [name, type] : gkaTinyFiles) {
        SCOPED_TRACE(name);
        std::unique_ptr<KSCMPEGStream> input(KSCMPEGStream::NewByType(type, 2, 2048));
        KSCMPEGStreamVideo video(1, 8192);
        video.GetSettings().SetPID(gknVideoPID);
        KSCMPEGStreamAudio audio(1, 1 << 20);
        audio.GetSettings().SetPID(gknAudioPID);
        KSCMPEGDemultiplexer demultiplexer;
        ASSERT_OK(demultiplexer.AttachIn(input.get(), new KSCFileBinary(Fixture(name).c_str())));
        ASSERT_OK(demultiplexer.AttachOut(&video, nullptr));
        ASSERT_OK(demultiplexer.AttachOut(&audio, nullptr));

        // A reader that waits for the video before it reads on gets the audio that came before.
        PoolDrainer reader(audio);
        {
            PoolDrainer waiting(video);
            // The drainer on the video is attached but never stepped, so its single buffer of 8192
            // bytes fills up and stays full. Because a reader exists, the demultiplexer waits
            // without an error, and these steps succeed.
            ASSERT_OK(Step({&demultiplexer, &reader}, 5000));
            EXPECT_FALSE(audio.IsEOS());
            const Bytes all = Sample("32k.mpa");
            ASSERT_GT(reader.bytes.size(), 0u);
            // How much audio gets through depends on where the video stalled, so only the part
            // that arrived is compared, as the beginning of the expected file.
            EXPECT_TRUE(Bytes(all.begin(), all.begin() + reader.bytes.size()) == reader.bytes);
        }

        // With no reader at all, the video will never be read.
        int steps = 0;
        ResetError();
        // The drainer on the video was destroyed with its block, so the full output no longer has
        // a reader. The step limit tells a failure from an endless wait.
        while (steps < 5000 && demultiplexer.Process() && reader.Process())
            ++steps;
        EXPECT_LT(steps, 5000);
        EXPECT_EQ(LastError(), keErrorFull);
        EXPECT_EQ(LastExtra(),
                  "output 1 is full and nothing reads it: attach a reader or a file to it, or "
                  "detach it");
    }
}

TEST(Demultiplexer, KeepsGoingForACallerWhoEmptiesItsOutputsBetweenSteps) {
    for (const auto& [name, type] : gkaTinyFiles) {
        SCOPED_TRACE(name);
        const Bytes whole = Sample(name);
        std::unique_ptr<KSCMPEGStream> input(KSCMPEGStream::NewByType(type, 1, 65536));
        // With one buffer of 3 bytes for each output, a step can hand on very little, and the
        // demultiplexer has to resume in mid-payload again and again.
        KSCMPEGStreamVideo video(1, 3);
        video.GetSettings().SetPID(gknVideoPID);
        KSCMPEGStreamAudio audio(1, 3);
        audio.GetSettings().SetPID(gknAudioPID);
        KSCMPEGDemultiplexer demultiplexer;
        ASSERT_OK(demultiplexer.AttachIn(input.get(), nullptr));
        ASSERT_OK(demultiplexer.AttachOut(&video, nullptr));
        ASSERT_OK(demultiplexer.AttachOut(&audio, nullptr));

        // One input buffer holds the whole file, and no reader is attached: the outputs are
        // emptied by hand after each step, as a program that polls its pools would.
        KSCBuffer* in = input->In(nullptr);
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(in->CopyFrom(whole.data(), static_cast<uint32_t>(whole.size())), whole.size());
        in->MarkReady();
        // The end is marked only after the one buffer is ready, and by hand, since no file is
        // attached that could signal it.
        input->SetEOS(TRUE);
        std::map<KSCMPEGStream*, Bytes> received;
        ASSERT_OK(demultiplexer.Start());
        for (int steps = 0; demultiplexer.IsMore(); ++steps) {
            ASSERT_LT(steps, 1 << 20);
            // A full output without a reader must not fail at once here, because the caller
            // empties it before the next step.
            ASSERT_OK(demultiplexer.Process());
            for (KSCMPEGStream* output :
                 {static_cast<KSCMPEGStream*>(&video), static_cast<KSCMPEGStream*>(&audio)}) {
                while (KSCBuffer* buffer = output->Out(nullptr)) {
                    received[output].insert(received[output].end(), buffer->Cursor(),
                                            buffer->Cursor() + buffer->GetFullness());
                    // The buffer goes back only after its bytes are copied, since Cursor points
                    // into it and the demultiplexer may fill it again.
                    buffer->MarkEmpty();
                }
            }
        }
        static_cast<void>(demultiplexer.Close());
        EXPECT_TRUE(received[&video] == Sample("tiny.mpv"));
        EXPECT_TRUE(received[&audio] == Sample("32k.mpa"));
    }
}

TEST(Demultiplexer, FailsWhenItsFileShrinks) {
    const TempDir dir;
    const std::string path = dir.Write("file", Sample("tiny.m2p"));
    KSCMPEGStreamMPEG2Program input(1, 2048);
    KSCMPEGDemultiplexer demultiplexer;
    ASSERT_OK(demultiplexer.AttachIn(&input, new KSCFileBinary(path.c_str())));
    // The first step happens while the file still has its full length. Cutting it afterwards makes
    // the data end too early in the middle of a run, which has to be a read error and not a normal
    // end.
    ASSERT_OK(Step({&demultiplexer}));
    std::filesystem::resize_file(path, 4096);
    EXPECT_FAILS(RunToEnd({&demultiplexer}), keErrorRead);
}

TEST(Demultiplexer, SurvivesARewindAndTheLossOfItsStreamsInMidRun) {
    for (const auto& [name, type] : gkaTinyFiles) {
        SCOPED_TRACE(name);
        std::unique_ptr<KSCMPEGStream> input(KSCMPEGStream::NewByType(type, 2, 4096));
        // The audio stream is held by pointer so that it can be destroyed in mid-run, while the
        // demultiplexer it is attached to lives on.
        auto unread = std::make_unique<KSCMPEGStreamAudio>(1, 16);
        unread->GetSettings().SetPID(gknAudioPID);
        PoolDrainer idle(*unread);  // attached, but never stepped
        KSCMPEGStreamVideo video(1, 1 << 20);
        video.GetSettings().SetPID(gknVideoPID);
        KSCMPEGDemultiplexer demultiplexer;
        ASSERT_OK(demultiplexer.AttachIn(input.get(), new KSCFileBinary(Fixture(name).c_str())));
        ASSERT_OK(demultiplexer.AttachOut(unread.get(), nullptr));
        ASSERT_OK(demultiplexer.AttachOut(&video, nullptr));

        // The full audio stream has stalled everything by now.
        ASSERT_OK(Step({&demultiplexer}, 2000));
        EXPECT_FALSE(video.IsEOS());
        // Destroying the stream takes away the output that blocked the others, so the following
        // steps and the rewind have to work with the video alone.
        unread.reset();
        ASSERT_OK(Step({&demultiplexer}, 10));
        ASSERT_OK(demultiplexer.Rewind());
        // The video pool still holds bytes from before the rewind. They are thrown away, or the
        // start of the stream would appear twice.
        video.Clear();
        ASSERT_OK(StepUntil({&demultiplexer}, [&] { return video.IsEOS(); }));
        // Reaching the end of the input is not the end of the work: there is more until the last
        // filled output buffer has been taken.
        EXPECT_TRUE(demultiplexer.IsMore());
        EXPECT_TRUE(TakeAll(video) == Sample("tiny.mpv"));
        EXPECT_FALSE(demultiplexer.IsMore());

        // Stepping after Close is allowed as long as the input exists. Once the input is
        // destroyed, Process reports a wrong state.
        ASSERT_OK(demultiplexer.Close() && Step({&demultiplexer}, 20));
        input.reset();
        EXPECT_FAILS(demultiplexer.Process(), keErrorWrongState);
    }
}

// ffmpeg's Video CD with the length of its first video packet set to 65,535, which runs past the
// pack after it and some of the audio: what is written is what ffmpeg put in, as from the whole
// file, and the packet is named.
TEST(DemuxExample, EndsAVideoCDPacketWhoseLengthRunsPastTheNextPack) {
    Bytes vcd = Sample("vcd.m1s");
    const Bytes videoCode = {0, 0, 1, 0xE0};
    const Bytes packCode = {0, 0, 1, 0xBA};
    const auto packet = std::search(vcd.begin(), vcd.end(), videoCode.begin(), videoCode.end());
    ASSERT_NE(packet, vcd.end());
    // The pack is looked up before the length is overwritten, and only from the video packet on,
    // so next is the start code at which the packet has to be ended.
    const auto next = std::search(packet, vcd.end(), packCode.begin(), packCode.end());
    packet[4] = packet[5] = 0xFF;
    const TempDir dir;
    const CommandResult result = RunCommand(BuildPath("examples/demux") + " " +
                                            dir.Write("lying.m1s", vcd) + " " + dir.Path("out"));
    // Damage that could be repaired is reported in the output but does not change the exit status,
    // so a script sees a success.
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ReadFile(dir.Path("out/e0.mpv")) == Sample("mpeg1.mpv"));
    EXPECT_TRUE(ReadFile(dir.Path("out/c0.mpa")) == Sample("44k.mpa"));
    EXPECT_EQ(result.output,
              "demux: " + dir.Path("lying.m1s") + ": stream 0xE0: the packet at byte " +
                  std::to_string(packet - vcd.begin()) + " runs past the start code at byte " +
                  std::to_string(next - vcd.begin()) + ", and ends there\n");
}

TEST(DemuxExample, WritesAFileForEachStreamAndReportsFailures) {
    const TempDir dir;
    const auto run = [&](const std::string& file, const std::string& folder) {
        return RunCommand(BuildPath("examples/demux") + " " + file + " " + folder);
    };
    EXPECT_EQ(run(Fixture("program.m2p"), dir.Path()).status, 0);
    // Files are named in hexadecimal, after the stream ID for a program stream and after the PID
    // for a transport stream, as with 101.mpa below.
    EXPECT_TRUE(ReadFile(dir.Path("e0.mpv")) == Sample("mpeg2.mpv"));
    EXPECT_TRUE(ReadFile(dir.Path("c0.mpa")) == Sample("48k.mpa"));
    // The folder "new" does not exist yet, so the example has to create it.
    EXPECT_EQ(run(Fixture("variable.m2t"), dir.Path("new")).status, 0);
    EXPECT_TRUE(ReadFile(dir.Path("new/101.mpa")) == Sample("44k.mpa"));

    // Writing to /dev/full fails for lack of space, so the program.m2p that worked above now fails
    // on its audio file. The other inputs fail by themselves: two are not system streams and one
    // does not exist.
    ASSERT_EQ(RunCommand("ln -sf /dev/full " + dir.Path("c0.mpa")).status, 0);
    for (const char* name : {"program.m2p", "tone.wav", "44k.mpa", "absent"}) {
        const CommandResult result = run(Fixture(name), dir.Path());
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_NE(result.output, "") << name;
    }
}

}  // namespace
