/*
 * Tests the two FIFOs between the host and the DSP: the message FIFO, whose fullness is known only
 * from three flags, and the encode FIFO, which Prefetch() copies into a ring in host memory for
 * Read() to drain. A scripted DSP holds the waiting bytes, so a test decides what each fetch
 * finds. At the end of a stream, Flush() starts a wait of 200 ms, after which Prefetch() takes the
 * rest and adds the trailing bits from the DSP's RAM. IsEOS() becomes true only then.
 */
#include "common/ksaudfifo.h"

#include <functional>
#include <thread>

#include "encoder/audiorig.h"

namespace {

using namespace std::chrono_literals;

// The test fills its encode FIFO, whose half does not divide the ring.
class ScriptedDSP : public WatchedDSP {
public:
    // Half of this is 1500 bytes, the amount that a regular fetch takes.
    static constexpr uint32_t gknSize = 3000;

    uint32_t FIFOSizeGet() override { return gknSize; }
    boolean_t IsEncodeFIFOEmpty() override { return waiting.empty(); }
    boolean_t IsEncodeFIFOHalf() override { return waiting.size() >= gknSize / 2; }
    boolean_t IsEncodeFIFOFull() override { return waiting.size() >= gknSize; }
    void EncodeFIFORead(uint8_t* data, uint32_t words) override {
        // The hook runs while the block still waits, so a test can act in the middle of a fetch.
        duringRead();
        // A word has two bytes, and the library must not ask for more than the flags have
        // promised.
        ASSERT_LE(2 * words, waiting.size());
        std::copy_n(waiting.begin(), 2 * words, data);
        waiting.erase(waiting.begin(), waiting.begin() + 2 * words);
    }

    Bytes waiting;
    std::function<void()> duringRead = [] {};
};

class AudioFIFO : public testing::Test, public AudioRig<ScriptedDSP> {
protected:
    // Asks for the end of a stream of these bytes, after which the running DSP has left that count.
    void End(const Bytes& bytes, uint32_t bitCount) {
        // The RAM may be touched only while the DSP is halted, and the DSP must run again
        // afterwards, as it would at the end of a real stream.
        ASSERT_OK(device.GetProcessor()->Halt());
        dsp.RAMValueSet(gknBitsAddress, 0xA1B2C3D4);
        dsp.RAMValueSet(gknCountAddress, bitCount);
        ASSERT_OK(device.GetProcessor()->Run());
        fifo.Reset();
        fifo.SetTrailingAddresses(gknCountAddress, gknBitsAddress);
        dsp.waiting = bytes;
        // The wait counts from the flush. With these 200 ms gone, the next Prefetch() takes what
        // is left.
        fifo.Flush(TRUE);
        clock.Advance(200ms);
    }

    Bytes Drain() {
        Bytes bytes(fifo.Fullness());
        // An empty FIFO is not read, because Read() fails when it has too little.
        EXPECT_OK(bytes.empty() || fifo.Read(bytes.data(), fifo.Fullness()));
        return bytes;
    }

    KSCMPEGAudioEncoderDevice::CEncodeFIFO& fifo = *device.GetEncodeFIFO();
};

TEST_F(AudioFIFO, TellsTheMessageFIFOsFullnessByItsFlags) {
    KSCOutputFIFO& messages = *device.GetMessageFIFO();
    const Bytes bytes(2047);
    EXPECT_EQ(messages.Fullness(), 0u);
    // 2047 bytes are one short of half, and all that the flags tell is that the FIFO is not empty,
    // hence a fullness of 1. After 4094 bytes the half flag gives 1500.
    ASSERT_OK(messages.Write(bytes.data(), 2047));
    EXPECT_EQ(messages.Fullness(), 1u);
    ASSERT_OK(messages.Write(bytes.data(), 2047));
    EXPECT_EQ(messages.Fullness(), 1500u);
    // Only two of the three bytes fit into the 4096, and no program is running that would take any
    // out.
    EXPECT_FAILS(messages.Write(bytes.data(), 3), keErrorMessageTimeout);
    EXPECT_EQ(dsp.TakeSent().size(), 4096u);
    EXPECT_EQ(messages.Fullness(), 3000u);
    EXPECT_FAILS(messages.Write(bytes.data(), 0), keErrorRead);
}

TEST_F(AudioFIFO, CarriesBlocksAroundTheEndOfTheRing) {
    // The ring has room for 174 of these blocks, so a later one is split between its end and its
    // start.
    for (uint32_t block = 0; block < 200; ++block) {
        const Bytes bytes = dsp.waiting = RandomBytes(1500, block);
        ASSERT_OK(fifo.Prefetch());
        ASSERT_EQ(Drain(), bytes) << block;
    }
    uint8_t byte = 0;
    EXPECT_FAILS(fifo.Read(&byte, 1), keErrorEmpty);
    EXPECT_FAILS(fifo.Read(nullptr, 1), keErrorWrite);
}

TEST_F(AudioFIFO, LetsOnlyOneFetchRunAtATime) {
    dsp.waiting.resize(1500);
    // The nested call must succeed without fetching. If it read as well, the hook would call
    // itself over and over.
    dsp.duringRead = [&] { EXPECT_OK(fifo.Prefetch()); };
    ASSERT_OK(fifo.Prefetch());
    EXPECT_EQ(fifo.Fullness(), 1500u);
}

TEST_F(AudioFIFO, IsDrainedOnOneThreadWhileAnotherFillsIt) {
    const Bytes stream = RandomBytes(400 * 1500);
    std::jthread board([&] {
        for (auto block = stream.begin(); block != stream.end(); block += 1500) {
            // The producer waits until the ring is less than half full, so it does not overrun a
            // slow reader.
            while (fifo.IsHalf())
                std::this_thread::yield();
            dsp.waiting.assign(block, block + 1500);
            EXPECT_TRUE(fifo.Prefetch());
        }
    });
    Bytes drained(stream.size());
    // ReadPartial() takes what is there, up to 777 bytes, a size that does not divide the blocks.
    // A failure on the other thread ends the loop, which would otherwise wait for bytes that do
    // not come.
    for (uint32_t done = 0; done < drained.size() && !HasFailure();)
        done += static_cast<uint32_t>(fifo.ReadPartial(&drained[done], 777));
    EXPECT_TRUE(drained == stream);
}

TEST_F(AudioFIFO, FetchesTheRest200MillisecondsAfterTheFlush) {
    End(Bytes(200, 0xFF), 0xFFFFFFFF);
    // End() has already let its 200 ms pass, and this second flush starts the wait anew.
    fifo.Flush(TRUE);
    clock.Advance(199ms);
    ASSERT_OK(fifo.Prefetch());
    // 200 bytes are less than half, so no flag calls for a fetch and only the end of the wait
    // brings them in.
    EXPECT_EQ(fifo.Fullness(), 0u);
    clock.Advance(1ms);
    ASSERT_OK(fifo.Prefetch());
    EXPECT_EQ(fifo.Fullness(), 200u);

    // The DSP has not left its count yet.
    EXPECT_FALSE(fifo.IsEOS());
    EXPECT_TRUE(device.GetProcessor()->IsRunning());
}

TEST_F(AudioFIFO, AppendsTheTrailingBytes) {
    const struct {
        Bytes stream;
        uint32_t bitCount;
        Bytes trailer;
    } cases[] = {
        {{0xFF, 0xFD}, 0, {}},
        {{0xFF, 0xFD}, 16, {0xA1, 0xB2}},
        {{0xFF, 0xFD}, 32, {0xA1, 0xB2, 0xC3, 0xD4}},
        {{0, 0}, 0, {}},
        {{0, 0}, 16, {0, 0, 1, 0xC0, 0, 10, 255, 255, 255, 255, 255, 255, 255, 0x0F, 0xA1, 0xB2}},
        {{0, 0}, 32, {0, 0, 1, 0xC0, 0, 10, 255, 255, 255, 255, 255, 0x0F, 0xA1, 0xB2, 0xC3, 0xD4}},
    };
    // The rows are copied, since the trailer is appended to the stream below. The bits come from
    // 0xA1B2C3D4, highest byte first, so 16 bits give A1 and B2. A stream that begins with zeros
    // counts as packetized, and its trailer gets a packet filled up to 16 bytes: seven or five
    // stuffing bytes, 0x0F, and two or four bytes of data.
    for (auto [stream, bitCount, trailer] : cases) {
        SCOPED_TRACE(bitCount);
        End(stream, bitCount);
        // The first call fetches the rest and the trailer. The second must not add the trailer
        // again.
        ASSERT_OK(fifo.Prefetch() && fifo.Prefetch());
        EXPECT_TRUE(fifo.IsEOS());
        // Reading the count and the bits needs a halt, which must not last.
        EXPECT_TRUE(device.GetProcessor()->IsRunning());
        stream.insert(stream.end(), trailer.begin(), trailer.end());
        EXPECT_EQ(Drain(), stream);
    }
}

TEST_F(AudioFIFO, KeepsTheBytesAndKeepsFailingWhileTheTrailerIsBad) {
    const Bytes stream(10, 0xFF);
    // 12 bits are no whole number of bytes, and 40 are more than the one word of trailing bits can
    // hold.
    for (const uint32_t bitCount : {12, 40}) {
        End(stream, bitCount);
        EXPECT_FAILS(fifo.Prefetch(), keErrorDevice);
        // The failure leaves the end pending, so a second try meets the same bad count instead of
        // passing for a finished stream.
        EXPECT_FAILS(fifo.Prefetch(), keErrorDevice);
        EXPECT_FALSE(fifo.IsEOS());
        EXPECT_EQ(Drain(), stream);
    }
    End(stream, 8);
    fifo.SetTrailingAddresses(gknCountAddress, 0);
    EXPECT_FAILS(fifo.Prefetch(), keErrorRange);
}

TEST_F(AudioFIFO, StaysOverrunUntilItIsReset) {
    dsp.waiting.resize(3000);
    // A full FIFO may already have lost bytes, so the fetch counts as an overrun and takes
    // nothing.
    EXPECT_FAILS(fifo.Prefetch(), keErrorFull);
    dsp.waiting.resize(1500);
    // The overrun is reported once. Later calls succeed without fetching, and IsFull() goes on
    // telling of it.
    EXPECT_OK(fifo.Prefetch());
    EXPECT_EQ(fifo.Fullness(), 0u);
    EXPECT_TRUE(fifo.IsFull());

    // The ring holds 174 of these blocks.
    fifo.Reset();
    for (int block = 0; block < 174; ++block) {
        ASSERT_OK(fifo.Prefetch());
        dsp.waiting.resize(1500);
    }
    EXPECT_FALSE(fifo.IsFull());
    // The next block would need more room than the ring has left, which is an overrun of the ring
    // although the DSP's FIFO is only half full.
    EXPECT_FAILS(fifo.Prefetch(), keErrorFull);
    EXPECT_TRUE(fifo.IsFull());
}

}  // namespace
