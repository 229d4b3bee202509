/*
 * Checks the order kept by KSCBufferQueue and then drives KSCBufferPool from both sides. In offers
 * a buffer to fill, Out offers a reader its next ready one, and a buffer returns to the writer's
 * side once the readers are done with it. A null caller is served beside the attached processors,
 * which lets a test fill or drain a pool by hand. Small pools make it quick to run out of buffers
 * on either side.
 */
#include "common/ksbufpool.h"

#include <unistd.h>

#include <deque>
#include <random>

#include "support/errors.h"
#include "support/pools.h"

namespace {

TEST(BufferQueue, KeepsItsOrderWhileItWrapsAndGrows) {
    std::vector<KSCBuffer> buffers(100);
    KSCBufferQueue queue;
    size_t added = 0;
    size_t removed = 0;
    while (added < buffers.size()) {
        ASSERT_TRUE(queue.Add(&buffers[added++]));
        // Removing one after every third addition moves the front along while the queue grows. At
        // the end 100 were added and 33 removed, so 67 are left.
        if (added % 3 == 0) {
            EXPECT_EQ(queue.Remove(), &buffers[removed++]);
        }
    }

    // The iterator starts before the first item, so Next has to come before Item.
    KSCBufferQueueIterator items(queue);
    EXPECT_EQ(items.Item(), nullptr);
    for (size_t index = removed; items.Next(); ++index, ++removed)
        EXPECT_EQ(items.Item(), &buffers[index]);
    EXPECT_EQ(removed, buffers.size());
    EXPECT_FALSE(items.Next());
}

TEST(BufferPool, CarvesAnyCountAndSizeFromOneAlignedBlock) {
    KSCBufferPool pool;
    EXPECT_OK(pool.I_KSCBufferPool(0, 1000));
    EXPECT_OK(pool.I_KSCBufferPool(3, 0));
    // The product is 0x100010000, which in 32 bits would shrink to 65,536 and pass for a small
    // block.
    EXPECT_FAILS(pool.I_KSCBufferPool(0x10001, 0x10000), keErrorNoMemory);
    EXPECT_EQ(pool.GetBufferCount(), 0U);
    // Fullness is in hundredths of a percent; a pool without capacity reports the same 10000 as a
    // full one.
    EXPECT_EQ(pool.GetFullnessPercentage(), 10000);

    ASSERT_OK(pool.I_KSCBufferPool(3, 1000));
    EXPECT_EQ(pool.GetCapacity(), 3000U);
    const uint8_t* block = pool.In(nullptr)->Pointer();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % getpagesize(), 0U);
    // This uses up the first buffer, so In goes on to the next one, 1000 bytes further into the
    // block.
    PutBuffer(pool, {1});
    EXPECT_EQ(pool.In(nullptr)->Pointer(), block + 1000);
    EXPECT_FAILS(pool.I_KSCBufferPool(3, 1000), keErrorWrongState);
}

TEST(BufferPool, CountsWhatIsOnEachSide) {
    KSCBufferPool pool(2, 0x40000);
    KSCBuffer* buffer = pool.In(nullptr);
    buffer->MarkReady();
    EXPECT_EQ(pool.In(nullptr), buffer) << "an empty buffer is filled again";
    buffer->Full(100);
    EXPECT_EQ(pool.In(nullptr), buffer);
    // The room left in a partly filled buffer counts, while the pool is still empty for its
    // readers.
    EXPECT_EQ(pool.GetEmptiness(), 0x80000U - 100);
    EXPECT_TRUE(pool.IsEmpty());

    buffer->Full(0);
    PutBuffer(pool, Bytes(0x40000));
    PutBuffer(pool, Bytes(0x40000));
    EXPECT_EQ(pool.In(nullptr), nullptr);
    EXPECT_EQ(pool.GetEmptiness(), 0U);
    // 0x80000 bytes times 10000 is 5,242,880,000, more than 32 bits hold, so the percentage needs
    // a wider product at this size.
    EXPECT_EQ(pool.GetFullnessPercentage(), 10000);

    // Leaves one byte of the first buffer, which still counts with its whole size.
    pool.Out(nullptr)->Consume(0x3FFFF);
    pool.Update();
    EXPECT_EQ(pool.GetFullness(), 0x80000U) << "a buffer counts until its last byte has gone";
    TakeAll(pool);
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(pool.GetBytesOut(), 0x80000U);
}

TEST(BufferPool, AnAddedReadyBufferReachesTheReadersAndIsCounted) {
    KSCBufferPool pool;
    PoolDrainer first(pool);
    PoolDrainer second(pool);
    auto* buffer = new KSCBuffer(3);
    buffer->CopyFrom(Bytes{1, 2, 3}.data(), 3);
    ASSERT_OK(pool.Add(buffer));
    EXPECT_FALSE(pool.Add(nullptr));
    ASSERT_OK(pool.Add(5));

    EXPECT_EQ(pool.GetFullness(), 3U);
    EXPECT_EQ(TakeAll(pool, &first), (Bytes{1, 2, 3}));
    EXPECT_EQ(TakeAll(pool, &second), (Bytes{1, 2, 3}));
    EXPECT_TRUE(pool.IsEmpty());
    // The added buffers of 3 and 5 bytes are both empty again.
    EXPECT_EQ(pool.GetEmptiness(), 8U);
}

TEST(BufferPool, NothingOvertakesAPendingBuffer) {
    KSCBufferPool pool(3, 4);
    KSCBuffer* slow = pool.In(nullptr);
    slow->Dispatch(TRUE);
    PutBuffer(pool, {2});
    // The second buffer is filled but waits behind the pending one, so neither side is offered
    // anything.
    EXPECT_EQ(pool.In(nullptr), nullptr);
    EXPECT_EQ(pool.Out(nullptr), nullptr);
    EXPECT_EQ(pool.GetEmptiness(), 8U);

    slow->CopyFrom(Bytes{1}.data(), 1);
    slow->MarkReady();
    EXPECT_EQ(TakeAll(pool), (Bytes{1, 2}));
}

TEST(BufferPool, ServesNullCallersButNotStrangers) {
    KSCBufferPool pool(2, 4);
    KSCBufferPoolProcessor stranger;
    PutBuffer(pool, {1});
    // While no processor is attached, any caller is served; once a writer and a reader are, a
    // stranger gets null.
    EXPECT_NE(pool.In(&stranger), nullptr);
    EXPECT_NE(pool.Out(&stranger), nullptr);

    PoolFeeder writer(pool, {});
    PoolDrainer reader(pool);
    EXPECT_EQ(pool.In(&stranger), nullptr);
    EXPECT_EQ(pool.Out(&stranger), nullptr);
    EXPECT_NE(pool.In(nullptr), nullptr);
    EXPECT_EQ(TakeAll(pool), Bytes{1});
}

TEST(BufferPool, AFastReaderGoesOnWhileASlowOneKeepsTheBuffers) {
    KSCBufferPool pool(3, 4);
    PoolDrainer slow(pool);
    PoolDrainer fast(pool);
    for (const uint8_t value : {1, 2, 3})
        PutBuffer(pool, {value});

    EXPECT_EQ(pool.Out(&fast)->Pointer(), pool.Out(&slow)->Pointer());
    EXPECT_EQ(TakeAll(pool, &fast), (Bytes{1, 2, 3}));
    // The fast reader has finished, but the slow one still needs all three buffers.
    EXPECT_EQ(pool.In(nullptr), nullptr);
    EXPECT_EQ(TakeAll(pool, &slow), (Bytes{1, 2, 3}));
    // Each byte counts once, however many readers took it.
    EXPECT_EQ(pool.GetBytesOut(), 3U);
}

TEST(BufferPool, ABufferThatAReaderHoldsSurvivesTheFirstReadersLeaving) {
    KSCBufferPool pool(2, 4);
    PoolDrainer leaving(pool);
    PoolDrainer staying(pool);
    PutBuffer(pool, {1});
    PutBuffer(pool, {2});
    pool.Out(&leaving)->Dispatch(TRUE);
    KSCBuffer* held = pool.Out(&staying);
    held->Dispatch(TRUE);

    ASSERT_TRUE(pool.DetachReader(&leaving));
    // The held buffer is passed over and the next one read. That one cannot return to the writer
    // before the held one, so In has nothing to offer.
    EXPECT_EQ(TakeAll(pool), Bytes{2});
    EXPECT_EQ(pool.In(nullptr), nullptr);
    held->MarkEmpty();
    pool.Update();
    EXPECT_EQ(pool.GetEmptiness(), 8U);
}

// Each reader must see an unbroken count, from wherever it joined.
TEST(BufferPool, ReadersComeAndGoWithoutDisturbingEachOther) {
    struct Reader {
        KSCBufferPoolProcessor processor;
        uint8_t expected = 0;
        bool attached = false;
    };
    KSCBufferPool pool(5, 1);
    std::deque<Reader> readers(KSCBufferPool::gknMaxReaders);
    // The fixed seed repeats the same sequence of steps in each run.
    std::mt19937 random(7);
    // Wraps from 255 to 0, as does each reader's expected value, so the comparison holds beyond
    // 256 buffers.
    uint8_t next = 0;
    readers[0].attached = pool.AttachReader(&readers[0].processor);

    for (int step = 0; step < 40000; ++step) {
        Reader& reader = readers[random() % readers.size()];
        // About one step in twenty attaches or detaches the chosen reader. The last one attached
        // stays, since a pool without readers would serve the detached ones too.
        if (random() % 20 == 0 && !(reader.attached && pool.GetReaderCount() == 1)) {
            ASSERT_TRUE(reader.attached ? pool.DetachReader(&reader.processor)
                                        : pool.AttachReader(&reader.processor));
            reader.attached = !reader.attached;
            // A reader that joins sees only what is put in from now on, not what is already
            // waiting.
            reader.expected = next;
        } else if (KSCBuffer* buffer = pool.Out(&reader.processor)) {
            ASSERT_EQ((*buffer)[0], reader.expected++);
            buffer->MarkEmpty();
        } else if (pool.In(nullptr)) {
            PutBuffer(pool, {next++});
        }
    }
    // Shows that the random steps really moved data and did not get stuck.
    EXPECT_GT(pool.GetBytesOut(), 2000U);
}

TEST(BufferPool, ClearTakesBackEveryBufferAndTheEndOfTheStream) {
    KSCBufferPool pool(3, 4);
    PoolDrainer first(pool);
    PoolDrainer second(pool);
    PutBuffer(pool, {1});
    PutBuffer(pool, {2});
    // Clear has to take back pending buffers too, one on each side here.
    pool.Out(&second)->Dispatch(TRUE);
    pool.In(nullptr)->Dispatch(TRUE);
    pool.SetEOS(TRUE);

    pool.Clear();
    EXPECT_FALSE(pool.IsEOS());
    EXPECT_EQ(pool.GetBytesIn(), 0U);
    EXPECT_EQ(pool.GetEmptiness(), 12U);
    PutBuffer(pool, {3});
    // The readers stay attached through Clear and go on with the new content.
    EXPECT_EQ(TakeAll(pool, &second), Bytes{3});
}

TEST(BufferPool, ProcessStepsTheWriterAndThenTheReaders) {
    KSCBufferPool pool(2, 4);
    PoolDrainer reader(pool);
    PoolFeeder writer(pool, {1, 2, 3, 4, 5});
    // Process fails until both processors have been started.
    EXPECT_FAILS(pool.Process(), keErrorWrongState);
    ASSERT_OK(writer.Start() && reader.Start() && pool.Process());
    // One call moves one buffer of 4 bytes, so the fifth byte stays with the writer.
    EXPECT_EQ(reader.bytes, (Bytes{1, 2, 3, 4}));
}

TEST(BufferPool, PreparingStopsAtARefusalAndUnpreparingDoesNot) {
    struct Device : KSCBufferPoolProcessor {
        // The comma counts the call before it answers, so refused calls are counted too.
        boolean_t EvPrepare(KSCBuffer*) override { return ++calls, accepts; }
        boolean_t EvUnprepare(KSCBuffer* buffer) override { return EvPrepare(buffer); }
        int calls = 0;
        bool accepts = true;
    };
    KSCBufferPool pool(3, 4);
    Device reader;
    Device writer;
    ASSERT_TRUE(pool.AttachReader(&reader) && pool.AttachWriter(&writer));
    PutBuffer(pool, {1});
    pool.Update();

    EXPECT_TRUE(pool.Prepare());
    // Each processor is shown all three buffers, whichever side they are on.
    EXPECT_EQ(std::pair(reader.calls, writer.calls), std::pair(3, 3));
    reader.accepts = false;
    EXPECT_FALSE(pool.Prepare());
    // The reader refuses its first buffer, and nothing further is prepared, for the writer either.
    EXPECT_EQ(std::pair(reader.calls, writer.calls), std::pair(4, 3));
    EXPECT_FALSE(pool.Unprepare());
    // Each processor gets two more calls, although the reader refuses both of its own.
    EXPECT_EQ(std::pair(reader.calls, writer.calls), std::pair(6, 5)) << "one buffer of each side";
}

}  // namespace
