#include "common/kspoolseq.h"

#include "support/errors.h"
#include "support/pools.h"

namespace {

TEST(PoolSequencer, JoinsThePiecesInTheirOrderAsSpaceBecomesFree) {
    KSCBufferPool odd(2, 4);
    KSCBufferPool even(1, 4);
    KSCBufferPool target(1, 2);
    PutBuffer(odd, {1, 3, 5});
    PutBuffer(odd, {7, 9});
    PutBuffer(even, {2, 4, 6});

    KSCBufferPoolSequencer sequencer(target);
    PoolDrainer drainer(target, 1);
    ASSERT_OK(sequencer.Start() && sequencer.Sequence(&odd, 0) && sequencer.Sequence(nullptr, 1));
    EXPECT_TRUE(sequencer.IsEmpty());
    ASSERT_OK(sequencer.Sequence(&odd, 1) && sequencer.Sequence(&even, 3) &&
              sequencer.Sequence(&odd, 3));
    sequencer.Flush(TRUE);

    ASSERT_OK(RunToEnd({&sequencer, &drainer}));
    EXPECT_EQ(drainer.bytes, (Bytes{1, 2, 4, 6, 3, 5, 7}));
    EXPECT_EQ(TakeAll(odd), Bytes{9});
}

TEST(PoolSequencer, FailsWithoutSourceDataOrWithoutATarget) {
    KSCBufferPool source(1, 4);
    KSCBufferPool target(1, 8);
    PutBuffer(source, {1, 2, 3});

    KSCBufferPoolSequencer aimless(nullptr);
    ASSERT_OK(aimless.Sequence(&source, 1));
    EXPECT_FAILS(aimless.Go(), keErrorWrite);

    KSCBufferPoolSequencer greedy(target);
    ASSERT_OK(greedy.Sequence(&source, 5));
    EXPECT_FAILS(greedy.Go(), keErrorRead);
    EXPECT_EQ(target.In(nullptr)->GetFullness(), 3U);
}

}  // namespace
