#include "mpeg2dec/ksdecfeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <numeric>
#include <utility>
#include <vector>

#include "sim/kssimclock.h"
#include "support/files.h"

namespace {

using Announcement = std::pair<teDecoderMessage, uint32_t>;

// A feed on a board whose FIFO takes every write at once, or none while it is blocked, for a
// device that plays.
class RecordingFeed : public KSCDecoderFeed {
public:
    ~RecordingFeed() override { End(); }
    RecordingFeed() = default;
    RecordingFeed(const RecordingFeed&) = delete;
    RecordingFeed& operator=(const RecordingFeed&) = delete;

    // Under the feed's lock, like everything the hooks record.
    std::vector<Bytes> writes;
    std::vector<Announcement> announcements;

    std::atomic<bool> blocked = false;
    tkeTransportState transport = KSCTransportControllable::keTransportStateRunning;

protected:
    bool IsFIFOEmpty() override { return !blocked; }
    bool WriteFIFO(const uint8_t* bytes, uint32_t count) override {
        writes.emplace_back(bytes, bytes + count);
        return count > 0;
    }
    void Announce(teMsg message, uint32_t count) override {
        announcements.emplace_back(message, count);
    }
    void ExpectReply() override {}
    bool ReadReplies() override { return false; }
    teDecoderState GetState() const override { return keDecoderPlaying; }
    tkeTransportState GetTransportState() const override { return transport; }
    void StartPlaying() override {}
    bool HasSeparateInputs() const override { return false; }
    bool PausesByItself() const override { return false; }
    bool IsRunning() override { return true; }
};

class DecoderFeed : public testing::Test {
protected:
    // Queues a pending buffer of so many bytes, numbered on from the last.
    void Queue(KSCDecoderFeed::teInput input, uint32_t count) {
        Bytes& bytes = data.emplace_back(count);
        std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(sent.size()));
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        KSCBuffer& buffer = buffers.emplace_back(bytes.data(), count, FALSE);
        buffer.Full(count);
        buffer.MarkReady();
        buffer.Dispatch(TRUE);
        ASSERT_TRUE(feed.Ring(input).PutBuffer(buffer.Struct()));
    }

    void QueueEnd(KSCDecoderFeed::teInput input) {
        ASSERT_TRUE(feed.Ring(input).PutBuffer(KSCDecoderFeed::CRingBuffer::EndOfStream()));
    }

    // Until the feed's thread has ended by itself.
    void AwaitIdle() {
        for (KSCDecoderFeed::Lock lock(feed.GetLock()); feed.IsBusy(); lock.lock()) {
            lock.unlock();
            KSCHostClock::Get().Sleep({});
        }
    }

    // Process steps, as the device's are, until every input has gone to the board.
    void FeedToEnd() {
        for (int steps = 0; steps < 1000; ++steps) {
            AwaitIdle();
            const KSCDecoderFeed::Lock lock(feed.GetLock());
            const KSCDecoderFeed::teStep step = feed.Process();
            ASSERT_NE(step, KSCDecoderFeed::keStepFailed);
            if (step == KSCDecoderFeed::keStepEnded)
                return;
        }
        FAIL() << "the feed does not reach the end";
    }

    bool IsAnyPending() const {
        return std::any_of(buffers.begin(), buffers.end(),
                           [](const KSCBuffer& buffer) { return buffer.IsPending(); });
    }

    KSCSimClock clock;
    std::deque<Bytes> data;
    std::deque<KSCBuffer> buffers;
    Bytes sent;
    RecordingFeed feed;
};

TEST_F(DecoderFeed, UnannouncedWritesAreWholeWordsAndCarryABuffersLastBytesIntoTheNext) {
    constexpr auto multiplexed = KSCDecoderFeed::keInputMultiplexed;
    constexpr auto audio = KSCDecoderFeed::keInputAudio;
    const struct {
        KSCDecoderFeed::teInput input;
        std::vector<uint32_t> buffers;
        std::vector<size_t> writes;
        std::vector<Announcement> announcements;
    } cases[] = {
        // Carries 1, 3 and 2 bytes; the last two go alone, for the FIFO to pad.
        {multiplexed, {5, 6, 3}, {4, 4, 4, 2}, {}},
        // Buffers shorter than a word gather until they make one.
        {multiplexed, {1, 1, 1, 1, 2}, {4, 2}, {}},
        // A whole chunk is announced, even when carried bytes begin it.
        {multiplexed,
         {16386, 16383},
         {16384, 16384, 1},
         {{keDecMsgMultiplexedData, 16384}, {keDecMsgMultiplexedData, 16384}}},
        // Every audio write is announced, so none needs whole words.
        {audio,
         {5, 6, 3},
         {5, 6, 3},
         {{keDecMsgAudioData, 5}, {keDecMsgAudioData, 6}, {keDecMsgAudioData, 3}}},
    };
    for (const auto& [input, sizes, writes, announcements] : cases) {
        SCOPED_TRACE(testing::PrintToString(sizes));
        feed.Drop();
        feed.writes.clear();
        feed.announcements.clear();
        sent.clear();
        feed.Restart(input);
        for (const uint32_t size : sizes)
            Queue(input, size);
        QueueEnd(input);

        FeedToEnd();
        const KSCDecoderFeed::Lock lock(feed.GetLock());
        std::vector<size_t> written;
        Bytes received;
        for (const Bytes& write : feed.writes) {
            written.push_back(write.size());
            received.insert(received.end(), write.begin(), write.end());
        }
        EXPECT_EQ(written, writes);
        EXPECT_EQ(received, sent);
        EXPECT_EQ(feed.announcements, announcements);
        EXPECT_EQ(feed.GetBytesFed(), sent.size());
        EXPECT_FALSE(IsAnyPending()) << "every buffer goes back to its pool";
    }
}

TEST_F(DecoderFeed, EndsWhileItWaitsForTheBoardAndFeedsTheSameBufferLater) {
    // Paused by the user, the board may keep its FIFO full for ever without a stall.
    feed.transport = KSCTransportControllable::keTransportStatePaused;
    feed.blocked = true;
    feed.Restart(KSCDecoderFeed::keInputMultiplexed);
    Queue(KSCDecoderFeed::keInputMultiplexed, 8);
    QueueEnd(KSCDecoderFeed::keInputMultiplexed);
    {
        const KSCDecoderFeed::Lock lock(feed.GetLock());
        ASSERT_EQ(feed.Process(), KSCDecoderFeed::keStepFeeding);
    }

    feed.End();
    {
        const KSCDecoderFeed::Lock lock(feed.GetLock());
        EXPECT_FALSE(feed.IsBusy());
        EXPECT_TRUE(feed.writes.empty());
    }
    EXPECT_TRUE(IsAnyPending()) << "the buffer waits in its ring";

    feed.blocked = false;
    FeedToEnd();
    const KSCDecoderFeed::Lock lock(feed.GetLock());
    EXPECT_EQ(feed.writes, std::vector<Bytes>{sent});
    EXPECT_FALSE(IsAnyPending());
}

TEST_F(DecoderFeed, DroppingReturnsEveryQueuedBufferAndForgetsTheCarry) {
    feed.Restart(KSCDecoderFeed::keInputMultiplexed);
    Queue(KSCDecoderFeed::keInputMultiplexed, 3);
    {
        const KSCDecoderFeed::Lock lock(feed.GetLock());
        ASSERT_EQ(feed.Process(), KSCDecoderFeed::keStepFeeding);
    }
    AwaitIdle();
    Queue(KSCDecoderFeed::keInputAudio, 5);
    Queue(KSCDecoderFeed::keInputVideo, 5);
    feed.Drop();
    EXPECT_FALSE(IsAnyPending());

    // Nothing of the dropped stream's three bytes goes ahead of the next.
    sent.clear();
    Queue(KSCDecoderFeed::keInputMultiplexed, 4);
    QueueEnd(KSCDecoderFeed::keInputMultiplexed);
    FeedToEnd();
    const KSCDecoderFeed::Lock lock(feed.GetLock());
    EXPECT_EQ(feed.writes, std::vector<Bytes>{sent});
}

}  // namespace
