/*
 * Runs a depacketizer over packets built in memory or left by a demultiplexer, and checks the
 * payload, the packet descriptors and the errors that come out. DepackBench supplies the bytes in
 * small buffers, a test attaches an output where it wants the payload, and Run then drives the
 * input to its end or to a failure. Descriptors collect in the bench's log, payload in Received.
 */
#include "common/ksdepack.h"

#include "mpegparse/routing.h"
#include "support/locations.h"

namespace {

using namespace routing;

struct DepackBench : Bench {
    // Three bytes are fewer than a start code has, so by default every packet header is split
    // between buffers.
    explicit DepackBench(Bytes bytes, uint32_t bufferSize = 3,
                         KSCMPEGStream::teType type = KSCMPEGStream::keTypeVideo)
        : Bench(std::make_unique<KSCMPEGDepacketizer>(), type, std::move(bytes), bufferSize) {}
};

TEST(Depacketizer, UndoesWhatADemultiplexerLeavesPacketized) {
    for (const auto& [name, type] : {std::pair{"tiny.m1s", KSCMPEGStream::keTypeMPEG1System},
                                     {"tiny.m2p", KSCMPEGStream::keTypeMPEG2Program}}) {
        SCOPED_TRACE(name);
        Bench first(type, ReadFile(Fixture(name)));
        first.AddOutput(gknVideo, 0, true);
        ASSERT_OK(first.Run());
        DepackBench second(first.Received(0));
        second.AddOutput(gknVideo);
        ASSERT_OK(second.Run());
        EXPECT_TRUE(second.Received(0) == ReadFile(Fixture("tiny.mpv")));

        for (uint32_t seed = 0; seed < 40; ++seed) {
            // Buffers of 100 to 139 bytes shift the buffer ends along with the damage.
            DepackBench damaged(Damaged(first.Received(0), seed), 100 + seed);
            damaged.AddOutput(gknVideo);
            ResetError();
            const bool succeeded = damaged.Run();
            // Damage may pass unnoticed or give a syntax error, but no other error may appear, and
            // a run that succeeds may not leave one behind.
            EXPECT_EQ(LastError(), succeeded ? keErrorNone : keErrorSyntax) << seed;
        }
    }
}

TEST(Depacketizer, DescribesEachKindOfPacket) {
    constexpr uint32_t configured = 20 * 1024;
    const struct {
        Bytes packet;
        Bytes payload;
        // A PTS without a DTS stands for both, and 0 in this table means that the packet has no
        // time stamp.
        uint64_t pts, dts;
        // An MPEG-2 header without a size gives 0, while an MPEG-1 header without one takes the
        // configured size. 0x60 0x2E states 46 units of 1024 bytes, which is 47104.
        uint32_t bufferSize;
    } cases[] = {
        {PESPacket(0xE5, 0xC0, Join({Stamp(3, 9), Stamp(1, 8), {0xFF}}), {1, 2}), {1, 2}, 9, 8, 0},
        {PESPacket(gknVideo, 0x80, Stamp(2, 9), {1}), {1}, 9, 9, 0},
        {PESPacket(gknVideo, 0x40, Stamp(1, 9), {1}), {1}, 9, 9, 0},
        {PESPacket(gknVideo, 0, {}, {}), {}, 0, 0, 0},
        {Packet(gknVideo, {0xFF, 0x60, 0x2E, 0x0F, 1}), {1}, 0, 0, 47104},
        {Packet(gknVideo, Join({Stamp(3, 9), Stamp(1, 8)})), {}, 9, 8, configured},
        {Packet(gknVideo, Join({Stamp(1, 9), {1}})), {1}, 9, 9, configured},
        {Packet(0xBF, {0xFF, 0x21}), {0xFF, 0x21}, 0, 0, configured},
    };
    for (const auto& [bytes, payload, pts, dts, bufferSize] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        // The padding packet in front carries a copy of the same packet, which would be logged as
        // a second one if padding were parsed and not skipped.
        DepackBench bench(Join({Packet(0xBE, bytes), bytes}));
        bench.AddOutput(gknVideo).GetElementarySettings().SetSTDBufferSize(configured);
        ASSERT_OK(bench.Run());
        EXPECT_EQ(bench.Received(0), payload);
        ASSERT_EQ(bench.log.packets.size(), 1u);
        const KSCMPEGPacketDescriptor& packet = bench.log.packets[0];
        // Counts the padding header, both copies and then back over the payload: 11 bytes with 1
        // of payload give 6 + 22 - 1 = 27.
        EXPECT_EQ(packet.GetOffset(), 6 + 2 * bytes.size() - payload.size());
        EXPECT_EQ(packet.HasTimeStamps(), pts != 0);
        EXPECT_EQ(packet.GetPTS().GetTicks(), pts);
        EXPECT_EQ(packet.GetDTS().GetTicks(), dts);
        EXPECT_EQ(packet.GetSTDBufferSize(), bufferSize);
    }
}

TEST(Depacketizer, RefusesAHeaderThatDoesNotFit) {
    for (const Bytes& packet : {
             Packet(gknVideo, {}),
             Packet(gknVideo, Bytes(5, 0xFF)),
             Packet(gknVideo, Join({Bytes(20000, 0xFF), {0x0F}})),
             Packet(gknVideo, {0x80, 0, 2, 0xFF}),
             PESPacket(gknVideo, 0x80, {0x21}, Bytes(9, 1)),
             PESPacket(gknVideo, 0x40, {0x21}, Bytes(9, 1)),
         }) {
        // The 0x0F bytes behind the packet would pass for the end of an MPEG-1 header, so reading
        // on past the packet's length would hide the fault.
        EXPECT_FAILS(DepackBench(Join({packet, Bytes(9, 0x0F)}), 100).Run(), keErrorSyntax);
    }
}

TEST(Depacketizer, NeedsAnElementaryInputButNoOutput) {
    EXPECT_FAILS(DepackBench({}, 3, KSCMPEGStream::keTypeMPEG2Program).Run(), keErrorRange);
    EXPECT_FAILS(DepackBench({}, 3, KSCMPEGStream::keTypePrivate2).Run(), keErrorRange);

    DepackBench bench(Packet(gknAudio, {0x0F, 1, 2}));
    ASSERT_OK(bench.Run());
    ASSERT_EQ(bench.log.packets.size(), 1u);
    EXPECT_EQ(bench.log.packets[0].GetStream(), nullptr);
}

}  // namespace
