/*
 * Runs a channel manager step by step against an in-memory link and checks the messages, bytes and
 * trace it gives back. Two wires stand for the two directions of the link; a test queues incoming
 * messages by hand or lets a second manager answer on crossed wires. Messages and stream bytes
 * travel in separate queues, so a data message announces a count and its bytes have to be queued
 * beside it. The fixture captures the error stream throughout, and tests that check the trace take
 * it from there.
 */
#include "common/kschannelmgr.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "support/errors.h"
#include "support/pools.h"

namespace {

using Message = KSCChannelMgr::KSCChannelMessage;
using Words = std::array<uint32_t, 16>;
using enum Message::teMsg;

constexpr uint32_t gknPeer = 0xAB01;
constexpr uint32_t gknStranger = 0xAB02;
constexpr uint32_t gknRemote = 77;

// One direction of a link.
struct Wire {
    std::deque<std::pair<uint32_t, Words>> messages;  // with the sender's address
    std::deque<uint8_t> bytes;
};

class WireTransport : public KSCTransport {
public:
    WireTransport(Wire& in, Wire& out, uint32_t address)
        : m_in(in), m_out(out), m_uAddress(address) {}

    // Takes at most `most` bytes a call, so the caller has to loop: with 333, a write of 400 bytes
    // goes out as 333 and 67. A broken transport returns -1 although the bytes have been queued.
    int Write(const void* data, uint32_t count) override {
        const auto* from = static_cast<const uint8_t*>(data);
        count = std::min(count, most);
        m_out.bytes.insert(m_out.bytes.end(), from, from + count);
        return broken ? -1 : static_cast<int>(count);
    }

    // Answers -1 when no bytes are queued, so a message that announces more than was queued ends
    // in a failed read.
    int Read(void* data, uint32_t count) override {
        count = std::min<size_t>({count, most, m_in.bytes.size()});
        std::copy_n(m_in.bytes.begin(), count, static_cast<uint8_t*>(data));
        m_in.bytes.erase(m_in.bytes.begin(), m_in.bytes.begin() + count);
        return count > 0 ? static_cast<int>(count) : -1;
    }

    int Send(const void* message, uint32_t size, uint32_t* address) override {
        EXPECT_EQ(*address, 0U);
        Words words;
        std::memcpy(words.data(), message, size);
        // A foreign sender reverses the bytes of each word, so a type of 1 leaves as 0x01000000.
        for (uint32_t& word : words)
            word = foreign ? __builtin_bswap32(word) : word;
        m_out.messages.emplace_back(m_uAddress, words);
        return static_cast<int>(size);
    }

    // Zero stands for no message waiting, and then the address and the buffer are left as they
    // were.
    int Receive(void* message, uint32_t size, uint32_t* address) override {
        if (m_in.messages.empty())
            return 0;
        *address = m_in.messages.front().first;
        std::memcpy(message, m_in.messages.front().second.data(), size);
        m_in.messages.pop_front();
        return static_cast<int>(size);
    }

    uint32_t most = 333;  // bytes in one transfer
    bool foreign = false;
    bool broken = false;

private:
    Wire& m_in;
    Wire& m_out;
    const uint32_t m_uAddress;
};

struct Server : KSCChannelProcessor {
    KSCChannel* GetChannel() const override { return channel; }
    KSCChannel* channel = nullptr;
};

// A manager with one channel, among members that have none.
struct Side {
    // The channel has three buffers, so a size of 4096 gives it room for 12,288 bytes.
    Side(Wire& in, Wire& out, uint32_t address, uint32_t bufferSize)
        : channel(3, bufferSize), transport(new WireTransport(in, out, address)) {
        server.channel = &channel;
        manager.SetTransport(transport);
        // The null entry, the processor that is no server and the server with a null channel have
        // to be passed over.
        for (KSCProcessor* member : Pipeline{nullptr, &plain, &idle, &server})
            manager.Add(member);
    }

    // Members are destroyed from the bottom up, so the manager goes before the processors and the
    // channel it was given.
    KSCChannel channel;
    KSCBufferPoolProcessor plain;
    Server idle;
    Server server;
    WireTransport* transport;
    KSCChannelMgr manager;
};

// Word 0 is the type, words 4 and 5 are the two channel numbers and word 8 is the count or error
// code. Words that are not listed are zero.
Words MessageWords(uint32_t type, uint32_t source, uint32_t destination, uint32_t count) {
    return {type, 0, 64, 0x12345678, source, destination, 0, 0, count};
}

class ChannelManager : public testing::Test {
protected:
    ChannelManager() { local.channel.SetLocalNumber(5); }

    // The trace is long, so it is kept from the test's output.
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { testing::internal::GetCapturedStderr(); }
    // Reading the capture ends it, so a new one is started at once; TearDown needs a running
    // capture to close.
    std::string TakeTrace() {
        const std::string trace = testing::internal::GetCapturedStderr();
        SetUp();
        return trace;
    }

    void Arrive(uint32_t type, uint32_t count = 0, uint32_t from = gknPeer, uint32_t to = 5) {
        in.messages.emplace_back(from, MessageWords(type, gknRemote, to, count));
    }

    void ArriveData(const Bytes& bytes) {
        Arrive(keMsgData, bytes.size());
        in.bytes.insert(in.bytes.end(), bytes.begin(), bytes.end());
    }

    // One step; answers the types and counts of the messages sent.
    using Sent = std::vector<std::pair<uint32_t, uint32_t>>;
    Sent Exchange() {
        EXPECT_OK(Step({&local.manager}));
        Sent sent;
        // Emptying the outgoing queue here means that the next call answers new messages alone.
        for (const auto& [address, words] : std::exchange(out.messages, {}))
            sent.emplace_back(words[0], words[8]);
        return sent;
    }

    // A receiving channel answers a connection by asking for all its room, 3 x 4096 = 12,288
    // bytes.
    void ConnectAsReceiver() {
        local.channel.SetInput(FALSE);
        Arrive(keMsgConnect);
        ASSERT_EQ(Exchange(), (Sent{{keMsgRequest, 12288}}));
    }

    Wire in;
    Wire out;
    Side local{in, out, 0xCD00, 4096};
};

TEST_F(ChannelManager, TwoManagersMoveAStreamOverShortTransfersInEitherByteOrder) {
    // The wires are crossed, so what one side sends the other receives. Buffer size, byte order
    // and transfer length all differ from the local side, so that no boundaries line up.
    Side remote(out, in, gknPeer, 1000);
    remote.channel.SetInput(FALSE);
    remote.transport->foreign = true;
    remote.transport->most = 7;

    const Bytes content = RandomBytes(50021);
    PoolFeeder feeder(local.channel, content);
    PoolDrainer drainer(remote.channel, 601);
    ASSERT_OK(StepUntil({&feeder, &local.manager, &remote.manager, &drainer},
                        [&] { return drainer.bytes.size() >= content.size(); }));

    EXPECT_EQ(drainer.bytes, content);
    // The local channel is now bound to the peer's address, and the remote one can be found by the
    // local number 5.
    EXPECT_EQ(local.channel.GetExclusiveKey(), gknPeer);
    EXPECT_EQ(remote.manager.ChannelServerFind(5), &remote.channel);
    EXPECT_FALSE(remote.channel.IsEOS());
    EXPECT_EQ(TakeTrace().find("error"), std::string::npos);
}

TEST_F(ChannelManager, SuppliesNoMoreThanWasAskedForAndTracesIt) {
    PutBuffer(local.channel, RandomBytes(500));
    local.channel.SetEOS(TRUE);
    Arrive(keMsgAvailable, 0, gknPeer, Message::gknBroadcast);
    Arrive(keMsgAvailable, 0, gknStranger, Message::gknBroadcast);
    Arrive(keMsgRequest, 400);
    // 500 bytes are ready but 400 were asked for, so 100 stay behind. The second announcement gets
    // no answer once the channel has turned to the first.
    EXPECT_EQ(Exchange(), (Sent{{keMsgConnect, 0}, {keMsgData, 400}}));
    EXPECT_EQ(TakeTrace(),
              "#77 (remote [0x0000AB01]) available...connect to #5 (local)\n"
              "#77 (remote [0x0000AB02]) available...ignore\n"
              "Message from #77 (remote [0000AB01]) to #5 (local): request for 400 bytes\n"
              "#5 (local) to #77 (remote): transmit 400 bytes\n"
              "> 333 > 67 \n");
    EXPECT_EQ(Exchange(), Sent{});

    // Added in 32 bits, these two requests would wrap round to 1 byte, yet all of the remaining
    // 100 must go out. The end of the stream follows in a step of its own.
    Arrive(keMsgRequest, 0xFFFFFFFF);
    Arrive(keMsgRequest, 2);
    EXPECT_EQ(Exchange(), (Sent{{keMsgData, 100}}));
    EXPECT_EQ(Exchange(), (Sent{{keMsgEndOfStream, 0}}));
    EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.end()), RandomBytes(500));
}

TEST_F(ChannelManager, AsksForTheRoomThatItHas) {
    ConnectAsReceiver();
    // One buffer fills and 100 bytes go into the second. The 12,288 - 4196 = 8092 bytes still on
    // order match the free room, so nothing more is requested until a buffer is emptied.
    ArriveData(RandomBytes(4196));
    EXPECT_EQ(Exchange(), Sent{});
    local.channel.Out(nullptr)->MarkEmpty();
    EXPECT_EQ(Exchange(), (Sent{{keMsgRequest, 4096}}));

    Arrive(keMsgEndOfStream);
    EXPECT_EQ(Exchange(), Sent{});
    // Before the end came, 8092 + 4096 = 12,188 bytes were on order. The second buffer is passed
    // on with its 100 bytes and its other 3996 are written off, which leaves 8192.
    EXPECT_EQ(local.channel.GetCredit(), 8192U);
    EXPECT_EQ(TakeAll(local.channel).size(), 100U);
}

TEST_F(ChannelManager, AnswersEachMistakeWithItsCode) {
    // The rows depend on their order. The peer's connection in the fourth row is what the stranger
    // then runs into, and after the peer's disconnect the pause that got 7 before gets 2. A reply
    // of 0 means that nothing is sent. Incoming errors get no answer, which keeps two managers
    // from trading errors without end.
    const struct {
        uint32_t type;
        uint32_t from;
        uint32_t to;
        uint32_t reply;
    } script[] = {
        {keMsgRequest, gknPeer, 99, 1},
        {keMsgError, gknPeer, 99, 0},
        {keMsgRequest, 0, 5, 2},
        {keMsgConnect, gknPeer, 5, 0},
        {keMsgConnect, gknStranger, 5, 5},
        {keMsgData, gknStranger, 5, 2},
        {keMsgDisconnect, gknStranger, 5, 2},
        {keMsgPause, gknPeer, 5, 7},
        {keMsgResume, gknPeer, 5, 7},
        {keMsgRestart, gknPeer, 5, 7},
        {keMsgAvailable, gknPeer, 5, 0},
        {keMsgError, gknStranger, 5, 0},
        {0, gknPeer, 5, 8},
        {11, gknPeer, 5, 8},
        {11, gknPeer, Message::gknBroadcast, 0},
        {keMsgDisconnect, gknPeer, 5, 7},
        {keMsgPause, gknPeer, 5, 2},
    };
    for (const auto& [type, from, to, reply] : script) {
        SCOPED_TRACE(testing::Message() << "type " << type << " from " << from << " to " << to);
        Arrive(type, 1, from, to);
        ASSERT_OK(Step({&local.manager}));
        ASSERT_EQ(out.messages.size(), reply ? 1U : 0U);
        // The reply carries the two channel numbers swapped, so even a message for the unknown
        // channel 99 is answered as if from 99.
        for (const auto& [address, words] : std::exchange(out.messages, {}))
            EXPECT_EQ(words, MessageWords(10, to, gknRemote, reply));
    }
}

TEST_F(ChannelManager, ADisconnectedReceiverStartsAfresh) {
    ConnectAsReceiver();
    Arrive(keMsgRequest, 1);
    Arrive(keMsgDisconnect);
    // Both messages are handled in one step and in order: the request gets 3, the disconnect gets
    // 7, and the freed channel then announces itself.
    EXPECT_EQ(Exchange(), (Sent{{keMsgError, 3}, {keMsgError, 7}, {keMsgAvailable, 0}}));
    // Asking for the full 12,288 bytes again shows that the old credit did not survive the
    // disconnect.
    ConnectAsReceiver();
}

TEST_F(ChannelManager, DropsSurplusDataAndSaysSo) {
    ConnectAsReceiver();
    const Bytes bytes = RandomBytes(20000);
    ArriveData(bytes);
    // 12,288 bytes fit and 7712 do not. The surplus is still read from the link, or it would be
    // taken for the bytes of the next data message.
    EXPECT_EQ(Exchange(), (Sent{{keMsgError, 4}}));
    EXPECT_TRUE(in.bytes.empty());
    EXPECT_EQ(local.channel.GetCredit(), 0U);
    EXPECT_EQ(TakeAll(local.channel), Bytes(bytes.begin(), bytes.begin() + 12288));
}

TEST_F(ChannelManager, ASupplyingChannelTakesNoData) {
    Arrive(keMsgConnect);
    Arrive(keMsgRequest, 10);
    ArriveData(RandomBytes(4096));
    // The refused bytes are read away here too, while the free room and the 10 bytes of credit
    // stay as they were.
    EXPECT_EQ(Exchange(), (Sent{{keMsgError, 4}}));
    EXPECT_TRUE(in.bytes.empty());
    EXPECT_EQ(local.channel.GetEmptiness(), 12288U);
    EXPECT_EQ(local.channel.GetCredit(), 10U);
}

TEST_F(ChannelManager, AFailingOrMissingTransportFailsTheStep) {
    Arrive(keMsgConnect);
    // One byte is announced and none is queued, so the read returns -1.
    Arrive(keMsgData, 1);
    EXPECT_FAILS(Step({&local.manager}), keErrorRead);

    PutBuffer(local.channel, {1});
    local.transport->broken = true;
    // The connection from the first step still holds, so this request is served and meets the
    // broken write.
    Arrive(keMsgRequest, 1);
    EXPECT_FAILS(Step({&local.manager}), keErrorWrite);

    local.manager.SetTransport(nullptr);
    EXPECT_FAILS(Step({&local.manager}), keErrorWrongState);
}

TEST_F(ChannelManager, ACopiedMessageHasWordsOfItsOwn) {
    Arrive(keMsgRequest, 9);
    Message received;
    received << *local.transport;
    const Message copy = received;
    // No second message waits, so `received` is no longer whole. A copy that shared its words
    // would change with it.
    received << *local.transport;

    EXPECT_FALSE(received.IsWhole());
    EXPECT_TRUE(copy.IsWhole());
    EXPECT_NE(copy.Pointer(), received.Pointer());
    EXPECT_EQ(copy.GetType(), keMsgRequest);
    EXPECT_EQ(copy.GetPeerAddress(), gknPeer);
}

TEST_F(ChannelManager, AFeedFillsBuffersInTurnAndKeepsAPartOneForMore) {
    local.channel.SetInput(FALSE);
    // The feed is called directly and no request went out before it, so the credit has to be set
    // by hand.
    local.channel.SetCredit(12288);
    const Bytes bytes = RandomBytes(5000);
    in.bytes.assign(bytes.begin(), bytes.end());
    TakeTrace();

    ASSERT_OK(local.manager.ChannelDataFeed(&local.channel, 5000));
    EXPECT_TRUE(in.bytes.empty());
    EXPECT_EQ(local.channel.GetCredit(), 12288U - 5000);
    std::string reads;
    for (int n = 0; n < 12; ++n)
        reads += "< 333 ";
    // Reads stop at the edge of a buffer: 12 x 333 + 100 fills the first 4096 bytes, and 333 + 333
    // + 238 puts the other 904 into the second. Readers see the full buffer alone until the flush.
    EXPECT_EQ(TakeTrace(), reads + "< 100 < 333 < 333 < 238 \n");
    EXPECT_EQ(TakeAll(local.channel), Bytes(bytes.begin(), bytes.begin() + 4096));

    // The rest of the second buffer was asked for and never comes.
    ASSERT_OK(local.manager.ChannelDataFlush(&local.channel));
    EXPECT_EQ(local.channel.GetCredit(), 12288U - 5000 - (4096 - 904));
    EXPECT_EQ(TakeAll(local.channel), Bytes(bytes.begin() + 4096, bytes.end()));
    EXPECT_FALSE(local.channel.IsEOS());

    in.bytes.assign(10, 1);
    // A supplying channel refuses the data, yet the ten bytes are still taken off the link.
    local.channel.SetInput(TRUE);
    EXPECT_FALSE(local.manager.ChannelDataFeed(&local.channel, 10));
    EXPECT_TRUE(in.bytes.empty());
    EXPECT_EQ(local.channel.GetEmptiness(), 12288U);
    EXPECT_FAILS(local.manager.ChannelDataFeed(nullptr, 10), keErrorBadArgument);
    EXPECT_FAILS(local.manager.ChannelDataFlush(nullptr), keErrorBadArgument);
}

// Counts its steps, and fails those it is told to.
struct Restartable : Server {
    boolean_t EvInitialize() override {
        ++initialized;
        return Server::EvInitialize() && !failInitialize;
    }
    boolean_t EvClose() override {
        ++closed;
        return Server::EvClose() && !failClose;
    }

    int initialized = 0;
    int closed = 0;
    bool failInitialize = false;
    bool failClose = false;
};

TEST_F(ChannelManager, ARestartClosesAndInitializesAgain) {
    Restartable processor;
    ASSERT_OK(processor.Start());
    // Start has initialized once, so the restart brings the count to two. It ends in the
    // initialized state and does not start the processor again.
    ASSERT_OK(local.manager.ChannelRestart(&processor));
    EXPECT_TRUE(processor.IsInitialized());
    EXPECT_FALSE(processor.IsStarted());
    EXPECT_EQ(processor.closed, 1);
    EXPECT_EQ(processor.initialized, 2);

    processor.failClose = true;
    EXPECT_FALSE(local.manager.ChannelRestart(&processor));
    EXPECT_EQ(processor.initialized, 2) << "no initializing after a failed close";

    processor.failClose = false;
    processor.failInitialize = true;
    EXPECT_FALSE(local.manager.ChannelRestart(&processor));
    EXPECT_FALSE(processor.IsInitialized());
    EXPECT_FAILS(local.manager.ChannelRestart(nullptr), keErrorBadArgument);
}

}  // namespace
