#include "common/kspoolsplit.h"

#include "common/ksfilpro.h"
#include "support/errors.h"
#include "support/iogate.h"
#include "support/pools.h"

namespace {

// A 3 x 1000-byte input, split into pools of smaller and of larger buffers.
class Splitter : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(splitter.AttachOut(&small, nullptr) && splitter.AttachOut(&large, nullptr));
    }

    KSCBufferPool input{3, 1000};
    KSCBufferPool small{2, 333};
    KSCBufferPool large{3, 4096};
    KSCBufferPoolSplitter splitter;
};

TEST_F(Splitter, CopiesAFileIntoTwoWhateverTheLengthAndTheTiming) {
    enum class IO { Plain, Synchronous, Asynchronous, Reversed };
    TempDir dir;
    ASSERT_TRUE(splitter.AttachIn(&input, nullptr));
    for (const IO io : {IO::Plain, IO::Synchronous, IO::Asynchronous, IO::Reversed}) {
        IOGate gate;
        std::optional<SynchronousIO> synchronous;
        if (io == IO::Synchronous)
            synchronous.emplace();
        if (io == IO::Reversed)
            gate.Reverse();

        for (const size_t length : {0, 1, 1000, 3000, 20011}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(io) << ", " << length << " bytes");
            const Bytes content = RandomBytes(length);
            KSCFileProcessor files[3];
            for (KSCFileProcessor& file : files)
                file.EnableAsyncIO(io != IO::Plain);
            ASSERT_OK(files[0].OpenFile(dir.Write("in", content).c_str()));
            ASSERT_OK(files[1].CreateFile(dir.Path("small").c_str()));
            ASSERT_OK(files[2].CreateFile(dir.Path("large").c_str()));
            ASSERT_TRUE(input.AttachWriter(&files[0]) && small.AttachReader(&files[1]) &&
                        large.AttachReader(&files[2]));

            ASSERT_OK(RunToEnd({&files[0], &splitter, &files[1], &files[2]}));
            EXPECT_EQ(ReadFile(dir.Path("small")), content);
            EXPECT_EQ(ReadFile(dir.Path("large")), content);
        }
    }
}

TEST_F(Splitter, SharesItsInputWithAFirstReaderOfAnySpeed) {
    const Bytes content = RandomBytes(20011);
    for (const size_t chunk : {size_t{7}, gknNoLimit}) {
        for (const bool firstLeaves : {false, true}) {
            PoolFeeder feeder(input, content);
            PoolDrainer first(input, chunk);
            ASSERT_TRUE(splitter.AttachIn(&input, nullptr));
            PoolDrainer fromSmall(small);
            PoolDrainer fromLarge(large);
            const Pipeline all = {&feeder, &first, &splitter, &fromSmall, &fromLarge};

            ASSERT_OK(StepUntil(all, [&] { return first.bytes.size() > 9500; }));
            if (firstLeaves) {
                ASSERT_TRUE(first.DetachIn(&input));
            }
            ASSERT_OK(RunToEnd(all));

            const size_t count = firstLeaves ? first.bytes.size() : content.size();
            EXPECT_EQ(first.bytes, Bytes(content.begin(), content.begin() + count));
            EXPECT_EQ(fromSmall.bytes, content);
            EXPECT_EQ(fromLarge.bytes, content);
            ASSERT_TRUE(splitter.DetachIn(&input));
        }
    }
}

TEST_F(Splitter, AStalledOutputHoldsTheInputUntilItIsDetached) {
    ASSERT_TRUE(splitter.AttachIn(&input, nullptr));
    PutBuffer(input, RandomBytes(1000));
    ASSERT_OK(Step({&splitter}, 2));
    EXPECT_EQ(large.In(nullptr)->GetFullness(), 0U) << "the outputs take turns";
    ASSERT_OK(Step({&splitter}, 20));
    EXPECT_EQ(large.In(nullptr)->GetFullness(), 1000U);
    EXPECT_NE(input.Out(nullptr), nullptr);

    ASSERT_TRUE(splitter.DetachOut(&small));
    EXPECT_EQ(input.Out(nullptr), nullptr);
}

TEST_F(Splitter, ForgetsAnInputThatIsDestroyedInMidCopy) {
    auto doomed = std::make_unique<KSCBufferPool>(1, 1000);
    ASSERT_TRUE(splitter.AttachIn(doomed.get(), nullptr));
    PutBuffer(*doomed, RandomBytes(1000));
    ASSERT_OK(Step({&splitter}, 2));
    doomed.reset();
    EXPECT_FAILS(Step({&splitter}, 2), keErrorWrongState);
    EXPECT_EQ(large.In(nullptr)->GetFullness(), 0U);
}

TEST_F(Splitter, DropsTheStreamWithoutOutputs) {
    PoolFeeder feeder(input, RandomBytes(5000));
    ASSERT_TRUE(splitter.AttachIn(&input, nullptr));
    ASSERT_TRUE(splitter.DetachOut(&small) && splitter.DetachOut(&large));
    EXPECT_OK(RunToEnd({&feeder, &splitter}));
}

TEST_F(Splitter, FailsOnAnOutputBufferThatIsFullButNotReady) {
    ASSERT_OK(splitter.AttachIn(&input, nullptr) && splitter.Start());
    PutBuffer(input, {1});
    small.In(nullptr)->Full(333);
    EXPECT_FAILS(Step({&splitter}, 2), keErrorFull);
}

}  // namespace
