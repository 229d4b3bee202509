// The video collector, and through it what all collectors do.
#include "common/ksvidcollector.h"

#include "common/ksbuffer.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/join.h"
#include "support/siminterfaces.h"

namespace {

// Both codes share the prefix 0, 0, 1, so only the fourth byte tells a sequence header from a
// sequence end.
const Bytes gkHeader{0, 0, 1, 0xB3};
const Bytes gkEndCode{0, 0, 1, 0xB7};

// A FIFO over the simulated board that can be told to report the end of the stream or to fail.
// While broken it takes nothing from the hardware, so the bytes stay there for the next attempt.
class FaultyFIFO : public KSCMPEGVideoEncoderDevice::CEncodeFIFO {
public:
    using CEncodeFIFO::CEncodeFIFO;

    boolean_t IsEOS() override { return ended; }
    boolean_t Read(void* data, uint32_t count) override {
        return !broken && CEncodeFIFO::Read(data, count);
    }
    int ReadPartial(void* data, uint32_t count) override {
        // One byte more than was asked for is an impossible count, which the collector must treat
        // as a read error.
        return broken ? static_cast<int>(count + 1) : CEncodeFIFO::ReadPartial(data, count);
    }

    bool ended = false;
    bool broken = false;
};

// The members are declared in the order they depend on each other: the board uses the hardware,
// the FIFO the board and the collector the FIFO. The buffer's 32 bytes hold two chunks of 16 or
// four of 8.
struct CollectorBench {
    explicit CollectorBench(uint32_t chunk) : collector(nullptr, &fifo, chunk) {}

    Bytes Content() const { return {buffer.Content().begin(), buffer.Content().end()}; }

    KSCSimVideoHardware hardware{std::span<const uint32_t>()};
    KSCSimVideoInterface board{hardware};
    FaultyFIFO fifo{&board};
    KSCMPEGVideoEncoderCollector collector;
    KSCBuffer buffer{32};
};

TEST(VideoCollector, MovesWholeChunksUntilPostrollAndHandsOnFullBuffers) {
    CollectorBench bench(16);
    // Of these 43 bytes two chunks fill the buffer and 11 remain. They are less than a chunk, so
    // they stay in the FIFO until postroll allows a partial read.
    bench.hardware.FIFOWrite(Join({gkHeader, Bytes(39, 7)}));
    for (const bool completed : {false, true}) {
        ASSERT_OK(bench.collector.Collect(bench.buffer));
        EXPECT_EQ(bench.collector.GetBytesCollected(), 16U);
        EXPECT_EQ(bench.collector.IsBufferCompleted(), completed);
        EXPECT_EQ(bench.buffer.IsReady(), completed);
    }

    bench.buffer.MarkEmpty();
    ASSERT_OK(bench.collector.Collect(bench.buffer));
    EXPECT_EQ(bench.buffer.GetFullness(), 0U);
    bench.collector.BeginPostroll();
    ASSERT_OK(bench.collector.Collect(bench.buffer));
    EXPECT_EQ(bench.Content(), Bytes(11, 7));
    EXPECT_FALSE(bench.buffer.IsReady());

    // A FIFO may also know the end itself.
    bench.fifo.ended = true;
    ASSERT_OK(bench.collector.Collect(bench.buffer));
    EXPECT_TRUE(bench.collector.IsEOS() && bench.buffer.IsReady());
}

TEST(VideoCollector, DropsWholeWordsBeforeTheSequenceHeader) {
    for (const size_t offset : {0, 1, 6, 12}) {
        SCOPED_TRACE(offset);
        CollectorBench bench(16);
        const Bytes rest = Join({gkHeader, Bytes(12 - offset, 7)});
        bench.hardware.FIFOWrite(Join({Bytes(offset, 9), rest}));
        ASSERT_OK(bench.collector.Collect(bench.buffer));
        // Leading bytes go only in whole words, and what is left before the header becomes zero:
        // at offset 6 four bytes are dropped and two are zeroed.
        EXPECT_EQ(bench.Content(), Join({Bytes(offset % 4, 0), rest}));

        bench.collector.Reset();
        // These 16 bytes hold an end code and just the first three bytes of another code, so the
        // chunk has no complete sequence header and is refused.
        bench.hardware.FIFOWrite(Join({gkEndCode, Bytes(9, 7), {0, 0, 1}}));
        EXPECT_FAILS(bench.collector.Collect(bench.buffer), keErrorSyntax);
    }
}

TEST(VideoCollector, EndsRightAfterTheEndCodeWhereverTheChunksDivideIt) {
    for (size_t filler = 0; filler < 12; ++filler) {
        SCOPED_TRACE(filler);
        CollectorBench bench(8);
        // The filler repeats the end code's last byte, so that byte alone must not end the stream.
        // With chunks of 8, a filler of 2 puts the code at bytes 6 to 9, across two chunks.
        const Bytes stream = Join({gkHeader, Bytes(filler, 0xB7), gkEndCode});
        bench.hardware.FIFOWrite(Join({stream, Bytes(9, 7)}));
        bench.collector.BeginPostroll();
        // At most 28 bytes are waiting, so four chunks take them all; collecting again after the
        // end must succeed and add nothing.
        for (int chunk = 0; chunk < 5; ++chunk)
            ASSERT_OK(bench.collector.Collect(bench.buffer));
        EXPECT_TRUE(bench.collector.IsEOS() && bench.buffer.IsReady());
        EXPECT_EQ(bench.Content(), stream);
    }
}

TEST(VideoCollector, TakesOnlyAnEndCodeOfThePostrollEvenByteByByte) {
    CollectorBench bench(8);
    // This end code arrives before postroll and must not count, not even when postroll begins
    // right after it.
    bench.hardware.FIFOWrite(Join({gkHeader, gkEndCode}));
    ASSERT_OK(bench.collector.Collect(bench.buffer));
    bench.collector.BeginPostroll();
    for (const uint8_t& byte : gkEndCode) {
        EXPECT_FALSE(bench.collector.IsEOS());
        bench.hardware.FIFOWrite({&byte, 1});
        ASSERT_OK(bench.collector.Collect(bench.buffer));
    }
    EXPECT_TRUE(bench.collector.IsEOS());
}

TEST(VideoCollector, ReportsAFIFOThatFailsOrOverruns) {
    CollectorBench bench(8);
    bench.fifo.broken = true;
    bench.collector.BeginPostroll();
    // The first header is half a chunk and needs a partial read; it stays in the FIFO, so the
    // second completes a chunk of 8. Both ways of reading must report the failure.
    for (int word = 0; word < 2; ++word) {
        bench.hardware.FIFOWrite(gkHeader);
        EXPECT_FAILS(bench.collector.Collect(bench.buffer), keErrorRead);
    }
    // A full FIFO's worth on top of the eight bytes still waiting overruns it, and that is
    // reported ahead of the read error.
    bench.hardware.FIFOWrite(Bytes(KSCSimVideoHardware::gknFIFOSize));
    EXPECT_FAILS(bench.collector.Collect(bench.buffer), keErrorFull);
    EXPECT_EQ(bench.buffer.GetFullness(), 0U);
}

}  // namespace
