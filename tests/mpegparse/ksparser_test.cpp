/*
 * Exercises the start-code scanner, the stream parser, the packet descriptor and the demultiplexer
 * sequencer with small hand-made inputs. The parser and sequencer tests run one step at a time,
 * since what is checked is the state between steps: which bytes are consumed, when a buffer is
 * given back and when data is delivered. Later expectations in a test therefore depend on the
 * exact calls before them.
 */
#include "common/ksparser.h"

#include "common/ksdemuxseq.h"
#include "mpegparse/routing.h"

namespace {

class BareParser : public KSCMPEGStreamParser {
public:
    BareParser() { EXPECT_OK(AttachIn(&input, nullptr) && Initialize()); }
    // Closes while input still exists; as a member of this class it is destroyed before the base
    // class.
    ~BareParser() override { Close(); }

    KSCMPEGStreamVideo input{8, 64};
    int endsSeen = 0;

protected:
    void EvEOS() override { ++endsSeen; }
};

TEST(Scanner, FindsWhatABytewiseSearchFindsHoweverTheStreamIsCut) {
    Bytes stream = RandomBytes(3000);
    // Skews the bytes towards 0 and 1 so that 0 0 1 prefixes are frequent, including ones that
    // overlap or straddle a cut.
    for (uint8_t& byte : stream)
        byte = byte < 150 ? 0 : byte < 220 ? 1 : byte;
    std::vector<std::pair<uint64_t, int32_t>> expected;
    for (size_t at = 0; at + 4 <= stream.size(); ++at) {
        if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) {
            expected.emplace_back(at + 4, stream[at + 3]);
            // With the loop's own increment this skips all four bytes, so a code byte of 0 cannot
            // also begin the next prefix.
            at += 3;
        }
    }

    for (const size_t size : {1, 2, 3, 4, 5, 19, 3000}) {
        KSCScanner scanner;
        decltype(expected) found;
        for (size_t at = 0; at < stream.size(); at += size) {
            const Bytes piece(&stream[at], stream.data() + std::min(at + size, stream.size()));
            scanner.SetData(piece);
            for (int32_t code; (code = scanner.FindStartCode()) != KSCScanner::gknNoStartCode;)
                found.emplace_back(scanner.GetOffset(), code);
        }
        EXPECT_EQ(found, expected) << size;
    }
}

TEST(StreamParser, UsesAHeaderInPlaceUnlessItSpansBuffers) {
    BareParser parser;
    PutBuffer(parser.input, {1, 2, 3, 4, 5, 6, 7, 8});
    const uint8_t* data = parser.FetchBuffer()->Pointer();
    EXPECT_EQ(parser.FetchHeader(2), data);
    // The size counts from the start of the header, not from the last call, so asking for 3 after
    // 2 yields the same pointer.
    EXPECT_EQ(parser.FetchHeader(3), data);

    // The first buffer goes back, and is overwritten, while the header is in progress.
    parser.ResetHeader();
    EXPECT_EQ(parser.FetchHeader(5), data + 3);
    EXPECT_EQ(parser.FetchBuffer(), nullptr);
    std::fill_n(const_cast<uint8_t*>(data), 8, 0);
    PutBuffer(parser.input, {9, 10});
    EXPECT_EQ(parser.FetchHeader(8), nullptr);
    PutBuffer(parser.input, {11, 12});
    const uint8_t* header = parser.FetchHeader(8);
    ASSERT_NE(header, nullptr);
    // Five bytes came from the overwritten buffer, so they must have been copied. Only 11 is taken
    // from the last buffer, giving offset 3 + 8 = 11.
    EXPECT_EQ(Bytes(header, header + 8), (Bytes{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(parser.GetOffset(), 11u);

    EXPECT_EQ(parser.FetchHeader(16385), nullptr);
    EXPECT_EQ(parser.GetOffset(), 11u);
}

TEST(StreamParser, ReadsAcrossBuffersAndTellsTheEndFromAWait) {
    BareParser parser;
    PutBuffer(parser.input, {9, 9, 9});
    PutBuffer(parser.input, {0, 0});
    PutBuffer(parser.input, {1, 0xBA, 1});
    PutBuffer(parser.input, {2, 3});
    parser.FetchBuffer();
    parser.FetchNextBuffer();
    EXPECT_EQ(parser.GetOffset(), 3u);
    // The code 0 0 1 0xBA begins in the second buffer and ends in the third.
    EXPECT_EQ(parser.FindNextStartCode(), 0xBA);

    Bytes rest(5);
    // Only three bytes remain, so the read comes up short; without the end-of-stream mark this
    // counts as a wait.
    EXPECT_EQ(parser.GetNextBytes(rest.data(), 5), 3u);
    EXPECT_EQ(rest, (Bytes{1, 2, 3, 0, 0}));
    EXPECT_EQ(parser.endsSeen, 0);
    parser.input.SetEOS(TRUE);
    EXPECT_EQ(parser.FetchBuffer(), nullptr);
    EXPECT_EQ(parser.endsSeen, 1);
    EXPECT_TRUE(parser.input.IsEmpty());
}

TEST(PacketDescriptor, ACopyHasNoLinkAndAResetKeepsIt) {
    KSCMPEGPacketDescriptor packet, other;
    packet.SetPayloadSize(7);
    packet.SetLink(&other);
    other.SetLink(&packet);
    other.Copy(packet);
    EXPECT_EQ(other.GetPayloadSize(), 7u);
    EXPECT_EQ(other.GetLink(), nullptr);
    // Copying onto itself must leave the link alone, as the last check still expects it.
    packet.Copy(packet);
    packet.Reset();
    EXPECT_EQ(packet.GetPayloadSize(), 0u);
    EXPECT_EQ(packet.GetLink(), &other);
}

TEST(DemultiplexerSequencer, WaitsForRoomAndReleasesTheSourceAfterTheCopy) {
    Bytes data = RandomBytes(5010);
    KSCBuffer source(data.data(), data.size(), FALSE);
    source.Full(data.size());
    source.MarkReady();
    KSCBufferPool pool(2, 2048);
    KSCDemultiplexerSequencer sequencer;
    ASSERT_OK(sequencer.Sequence(&pool, &source, 10, 5000));
    // Queued behind the copy, this entry carries no data and releases the source when its turn
    // comes.
    ASSERT_OK(sequencer.Sequence(nullptr, &source, 0, 0));

    ASSERT_OK(Step({&sequencer}, 5));
    EXPECT_TRUE(source.IsReady());
    // Two buffers of 2048 hold 4096 of the 5000 bytes, leaving 904 and the source still held.
    EXPECT_EQ(TakeAll(pool), Bytes(data.begin() + 10, data.end() - 904));
    ASSERT_OK(Step({&sequencer}, 5));
    EXPECT_FALSE(source.IsReady());
    // The last 904 bytes are copied but only part-fill a buffer, which is held until the flush.
    EXPECT_EQ(TakeAll(pool), Bytes{});

    sequencer.Flush(TRUE);
    ASSERT_OK(sequencer.Process());
    EXPECT_FALSE(sequencer.IsMore());
    EXPECT_EQ(TakeAll(pool), Bytes(data.end() - 904, data.end()));

    ASSERT_OK(sequencer.Stop() && sequencer.Start() && sequencer.Sequence(&pool, nullptr, 0, 1));
    EXPECT_FAILS(sequencer.Process(), keErrorRead);
}

}  // namespace
