#include "common/ksaudcollector.h"

#include "common/ksbuffer.h"
#include "common/ksstrenc.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

// Holds a whole stream, and never says that it has ended.
class FilledFIFO : public KSCMPEGStreamEncoderFIFO {
public:
    uint32_t Size() override { return 1 << 20; }
    uint32_t Fullness() override { return static_cast<uint32_t>(rest.size()); }
    boolean_t Read(void* data, uint32_t count) override { return ReadPartial(data, count) >= 0; }
    int ReadPartial(void* data, uint32_t count) override {
        count = std::min(count, Fullness());
        std::copy_n(rest.begin(), count, static_cast<uint8_t*>(data));
        rest = rest.subspan(count);
        return static_cast<int>(count);
    }

    std::span<const uint8_t> rest;
};

struct Collected {
    bool succeeded = true;
    bool ended = false;
    Bytes bytes;
};

// Outside postroll the last incomplete chunk stays behind.
Collected Collect(const Bytes& stream, uint32_t chunk, bool postroll) {
    FilledFIFO fifo;
    fifo.rest = stream;
    KSCMPEGAudioEncoderCollector collector(nullptr, &fifo, chunk);
    if (postroll)
        collector.BeginPostroll();
    KSCBuffer buffer(4096);
    Collected result;
    do {
        result.succeeded = collector.Collect(buffer);
    } while (result.succeeded && collector.GetBytesCollected() > 0);
    result.ended = collector.IsEOS();
    result.bytes.assign(buffer.Content().begin(), buffer.Content().end());
    return result;
}

// Layer II at 32 kbit/s and 44.1 kHz, without and with padding, and Layer I at 32 kbit/s and 48
// kHz: 241 bytes, and then these.
Bytes FramesAnd(const Bytes& tail) {
    const std::pair<Bytes, size_t> frames[] = {
        {{0xFF, 0xFD, 0x10, 0xC0}, 104}, {{0xFF, 0xFD, 0x12, 0xC0}, 105}, {{0xFF, 0xFF, 0x14}, 32}};
    Bytes stream;
    for (auto [frame, size] : frames) {
        frame.resize(size, 0x55);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    stream.insert(stream.end(), tail.begin(), tail.end());
    return stream;
}

Bytes Padded(Bytes bytes) {
    bytes.resize(bytes.size() + 600);
    return bytes;
}

TEST(AudioCollector, FollowsTheFramesToTheLostSyncWhateverTheChunkSize) {
    const Bytes frames = FramesAnd({});
    for (uint32_t chunk = 1; chunk <= 300; ++chunk) {
        SCOPED_TRACE(chunk);
        const Collected whole = Collect(frames, chunk, true);
        EXPECT_TRUE(whole.succeeded && !whole.ended);
        EXPECT_EQ(whole.bytes, frames);

        for (const Bytes& broken : {Bytes{0x7F}, Bytes{0xFF, 0xF5}}) {
            const Bytes stream = Padded(FramesAnd(broken));
            EXPECT_FAILS(Collect(stream, chunk, false).succeeded, keErrorSyntax);
            EXPECT_EQ(LastExtra(), "Audio frame sync is missing");

            // A byte that ended the chunk before has been kept already.
            const bool split = broken.size() == 2 && (frames.size() + 1) % chunk == 0;
            const Collected cut = Collect(stream, chunk, true);
            EXPECT_TRUE(cut.succeeded && cut.ended);
            EXPECT_EQ(cut.bytes, split ? FramesAnd({0xFF}) : frames);
        }
    }
}

TEST(AudioCollector, PassesPacketsUnexamined) {
    const Bytes stream = Padded({0, 0, 1, 0xC0, 0xFF, 0x12});
    for (uint32_t chunk = 1; chunk <= 8; ++chunk)
        EXPECT_EQ(Collect(stream, chunk, true).bytes, stream) << chunk;
}

TEST(AudioCollector, RefusesBadHeadersEvenInPostroll) {
    EXPECT_FAILS(Collect({0, 0, 2, 0xC0}, 3, true).succeeded, keErrorSyntax);
    EXPECT_EQ(LastExtra(), "");

    // The free format, the forbidden bit rate, and the reserved frequency and layer
    const Bytes headers[] = {
        {0xFF, 0xFD, 0x00, 0}, {0xFF, 0xFD, 0xF0, 0}, {0xFF, 0xFD, 0x1C, 0}, {0xFF, 0xF9, 0x10, 0}};
    for (const Bytes& header : headers) {
        EXPECT_FAILS(Collect(FramesAnd(header), 2, true).succeeded, keErrorSyntax);
        EXPECT_EQ(LastExtra(), "Audio frame header is corrupt");
    }
}

}  // namespace
