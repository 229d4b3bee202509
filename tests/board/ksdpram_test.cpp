/*
 * Runs both ends of the dual-port RAM mailbox in one process: two handlers share an array of 1024
 * bytes and can see each other only through it. Posting writes a message into a 256-byte ring,
 * moves the tail and sets a signal byte; handling checks each message, moves the head and calls
 * the receiver. Writer and reader each count messages on their own, and the checks depend on these
 * counts staying in step. The Mailbox tests run once for each direction, with the methods and
 * offsets taken from a table.
 */
#include "common/ksdpram.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/ksdpmsg.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

using Handler = KSCDPRAMMessageHandler;
using Message = Handler::CMessage;

struct RAM {
    std::array<uint8_t, 1024> bytes{};
    std::vector<uint32_t> signalsRead;
    // Writes to this offset are dropped, like those to a faulty cell; the default matches no
    // offset.
    uint32_t deadByte = UINT32_MAX;
};

// One of the two processors on the RAM.
class Side : public Handler {
public:
    explicit Side(RAM& ram) : m_ram(ram) {}

    std::vector<Bytes> received;  // the parameters of each message
    bool accepts = true;

protected:
    boolean_t EvMessageReceived(const Message& message) override {
        Bytes params(message.GetParamCount());
        // Get needs a message it can change, hence the copy, and an empty vector may have no
        // pointer to give it.
        if (!params.empty())
            Message(message).Get(params.data(), message.GetParamCount());
        // Stored before the answer is given, so a refused message counts as received too.
        received.push_back(params);
        return accepts;
    }
    void DPRAMWrite(uint32_t offset, uint8_t value) override {
        // at() throws on an offset outside the RAM, so a stray access cannot go unnoticed.
        if (offset != m_ram.deadByte)
            m_ram.bytes.at(offset) = value;
    }
    uint8_t DPRAMRead(uint32_t offset) override {
        if (offset >= 1022)
            m_ram.signalsRead.push_back(offset);
        return m_ram.bytes.at(offset);
    }

private:
    RAM& m_ram;
};

struct Direction {
    const char* name;
    boolean_t (Handler::*post)(const Message&);
    boolean_t (Handler::*handle)();
    uint32_t (Handler::*fullness)();
    // Offsets into the RAM: the writer moves the tail, the reader moves the head, and equal values
    // mean an empty ring.
    uint32_t ring, head, tail, signal;
};

void PrintTo(const Direction& direction, std::ostream* out) {
    *out << direction.name;
}

class Mailbox : public testing::TestWithParam<Direction> {
protected:
    boolean_t Post(const Bytes& params) {
        return (writer.*way.post)(Message(1, params.data(), params.size(), FALSE, 0, FALSE));
    }
    boolean_t Handle() { return (reader.*way.handle)(); }
    uint32_t Fullness() { return (reader.*way.fullness)(); }

    const Direction& way = GetParam();
    RAM ram;
    Side writer{ram}, reader{ram};
};

TEST_P(Mailbox, StoresAMessageInItsRingAndSignals) {
    ASSERT_OK(Post({9, 8, 7, 6}));
    EXPECT_EQ(ram.bytes[way.ring], 16);
    EXPECT_EQ(ram.bytes[way.ring + 7], 1) << "the first message's number";
    EXPECT_EQ(ram.bytes[way.ring + 12], 9);
    EXPECT_EQ(ram.bytes[way.tail], 16);
    EXPECT_EQ(ram.bytes[way.signal], 0xAA);
    // Exactly one direction may be pending, whichever of the two this run uses.
    EXPECT_NE(reader.IsMessageHostToEmbeddedPending(), reader.IsMessageEmbeddedToHostPending());

    ASSERT_OK(Handle());
    EXPECT_EQ(ram.bytes[way.head], 16);
}

TEST_P(Mailbox, MessagesSurviveWrapAroundAndOverflows) {
    std::vector<Bytes> sent;
    uint32_t overflows = 0;
    for (uint32_t number = 0; number < 300; ++number) {
        // Sizes run from 0 to 240 bytes in steps of 4, in an order that puts the wrap at ever
        // different places.
        const Bytes params = RandomBytes(number * 7 % 61 * 4, number);
        const uint32_t before = Fullness();
        // The ring holds at most 255 of its 256 bytes, as a full one would look empty. The first
        // four messages take 12 + 40 + 68 + 96 = 216 bytes, so the fifth, of 124, is the first to
        // overflow.
        if (before + 12 + params.size() > 255) {
            EXPECT_FAILS(Post(params), keErrorFull);
            EXPECT_EQ(LastExtra(), "DPRAM message buffer overflowed");
            EXPECT_EQ(Fullness(), before);
            ++overflows;
            // Handling empties the ring, so the same message now fits. The failed attempt must not
            // have used up a number, or the reader would report a gap.
            ASSERT_OK(Handle());
        }
        ASSERT_OK(Post(params));
        sent.push_back(params);
    }
    ASSERT_OK(Handle());
    EXPECT_EQ(reader.received, sent);
    EXPECT_GT(overflows, 100u);
}

TEST_P(Mailbox, AFailedPostLeavesNoTraceInTheSequence) {
    // One byte more than the largest message that the test above gets through.
    EXPECT_FAILS(Post(Bytes(241)), keErrorFull);
    // The first parameter stays 0 instead of 1, which the writer notices when it reads the message
    // back.
    ram.deadByte = way.ring + 12;
    EXPECT_FAILS(Post({1, 2, 3, 4}), keErrorVerify);
    EXPECT_EQ(Fullness(), 0u);
    EXPECT_EQ(ram.bytes[way.signal], 0);

    // Without parameters the message ends before the dead byte. It must carry number 1, the one
    // the reader still waits for.
    ASSERT_OK(Post({}));
    EXPECT_OK(Handle());
    EXPECT_EQ(reader.received.size(), 1u);
}

TEST_P(Mailbox, TakesOutADamagedMessageAndThenMissesItsNumber) {
    for (int count = 0; count < 3; ++count)
        ASSERT_OK(Post({}));
    // Flips a bit in the tag of the second message; each of the three is 12 bytes long.
    ram.bytes[way.ring + 12 + 9] ^= 0x40;

    EXPECT_FAILS(Handle(), keErrorVerify);
    EXPECT_EQ(LastExtra(), "Checksum mismatch in message header");
    EXPECT_EQ(Fullness(), 12u);

    // The damaged message was removed but not counted, so the reader still expects #2 and does not
    // deliver #3.
    EXPECT_FAILS(Handle(), keErrorVerify);
    EXPECT_EQ(LastExtra(), "Expected message #2, received #3");
    EXPECT_EQ(reader.received.size(), 1u);
}

TEST_P(Mailbox, StaysAtAnImpossibleLength) {
    ASSERT_OK(Post({}));
    // 8 is shorter than a header and 16 is more than the 12 bytes present. Without a usable length
    // the next message cannot be found, so nothing is removed.
    for (const uint8_t length : {8, 16}) {
        ram.bytes[way.ring] = length;
        EXPECT_FAILS(Handle(), keErrorUnknownCode);
        EXPECT_EQ(Fullness(), 12u);
    }
}

TEST_P(Mailbox, StopsAtAMessageThatTheReceiverRefuses) {
    ASSERT_OK(Post({}) && Post({}));
    reader.accepts = false;
    EXPECT_FALSE(Handle());
    EXPECT_EQ(reader.received.size(), 1u);
    reader.accepts = true;
    EXPECT_OK(Handle());
    // Two and not three: the refused message had already left the ring and is not delivered again.
    EXPECT_EQ(reader.received.size(), 2u);
}

TEST_P(Mailbox, ResetClearsAllButTheSignalsAndNumbersAfresh) {
    ASSERT_OK(Post({}) && Handle());
    ram.bytes.fill(0x55);
    writer.Reset();
    EXPECT_EQ(std::count(ram.bytes.begin(), ram.bytes.end(), 0), 1022);
    EXPECT_EQ(ram.bytes[1022] & ram.bytes[1023], 0x55);
    // Reset reads the two signal bytes instead of clearing them; handling the message before it
    // did not read them.
    EXPECT_EQ(ram.signalsRead, (std::vector<uint32_t>{1023, 1022}));

    // The reader has its own count, which still expects #2. This clears the RAM again, so it has
    // to come before the post.
    reader.Reset();
    EXPECT_OK(Post({}) && Handle());
    EXPECT_EQ(ram.bytes[way.ring + 7], 1);
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, Mailbox,
    testing::Values(Direction{"HostToEmbedded", &Handler::PostMessageHostToEmbedded,
                              &Handler::HandleMessagesHostToEmbedded,
                              &Handler::GetMessageBufferHostToEmbeddedFullness, 0, 512, 513, 1023},
                    Direction{"EmbeddedToHost", &Handler::PostMessageEmbeddedToHost,
                              &Handler::HandleMessagesEmbeddedToHost,
                              &Handler::GetMessageBufferEmbeddedToHostFullness, 256, 515, 514,
                              1022}));

TEST(MailboxHandshake, SharesAnAcknowledgeByteAndABusyByte) {
    RAM ram;
    Side host(ram), embedded(ram);
    embedded.AckSet();
    host.SetHostBusy(TRUE);
    EXPECT_EQ(ram.bytes[516], 0xAA);
    EXPECT_EQ(ram.bytes[517], 0xAA);
    EXPECT_TRUE(host.IsAck() && host.IsEmbeddedBusy());

    host.AckClear();
    embedded.SetEmbeddedBusy(FALSE);
    EXPECT_FALSE(host.IsAck() || host.IsHostBusy());

    // The bytes are judged differently: 1 is no acknowledgement, but it does count as busy.
    ram.bytes[516] = ram.bytes[517] = 1;
    EXPECT_FALSE(host.IsAck());
    EXPECT_TRUE(host.IsHostBusy());
}

}  // namespace
