/*
 * Checks a processor that ties buffer pools to files through input and output slots: first the
 * bookkeeping of the slots, then the transfers. Attaching takes a pool and an optional file, which
 * the processor then owns; detaching gives up the pool and deletes the file, and moving carries
 * both to another processor. The later tests make one pool the input and the output of the same
 * processor, so that it copies a file by itself while a gate delays or spoils the transfers.
 */
#include "common/kspoolpro.h"

#include <deque>
#include <filesystem>

#include "common/ksfilasync.h"
#include "support/errors.h"
#include "support/iogate.h"
#include "support/pools.h"

namespace {

KSCFileBinary* NewFile(const std::string& path, bool async) {
    return async ? new KSCFileBinaryAsync(path.c_str()) : new KSCFileBinary(path.c_str());
}

template <class Base>
struct Watched : Base {
    // The destructor writes to the flag, so the flag has to outlive the object.
    explicit Watched(bool& flag) : deleted(flag) {}
    ~Watched() override { deleted = true; }
    bool& deleted;
};

using WatchedFile = Watched<KSCFileBinary>;

TEST(PoolProcessor, SlotsCloseUpAndKeepTheirFiles) {
    KSCBufferPool pools[4];
    KSCBufferPoolProcessor processor;
    bool deleted[4] = {};
    KSCBufferPoolProcessor::CIteratorIn inputs(processor);
    // The iterator is made before there is an input and later sees those attached since. With none
    // it returns false instead of looping.
    EXPECT_FALSE(inputs.NextLoop());
    for (int index = 0; index < 4; ++index)
        ASSERT_TRUE(processor.AttachIn(&pools[index], new WatchedFile(deleted[index])));

    // Pool 3 moves down to slot 2 and keeps its file, while the file of pool 2 is deleted. The
    // search for null then gives 3, the first free slot.
    ASSERT_TRUE(processor.DetachIn(&pools[2]));
    EXPECT_FALSE(processor.DetachIn(&pools[2]));
    EXPECT_FALSE(processor.DetachIn(nullptr));
    EXPECT_TRUE(deleted[2] && !deleted[3]);
    EXPECT_EQ(pools[2].GetDependents().Count(), 0U);
    EXPECT_EQ(processor.FindInput(&pools[3]), 2U);
    EXPECT_EQ(processor.FindInput(nullptr), 3U);

    processor.ReplaceFileIn(&pools[3], nullptr);
    EXPECT_TRUE(deleted[3] && !processor.IsInputFile(&pools[3]));

    inputs.Reset();
    // Three inputs are left, and after the last one the iterator goes back to the first.
    for (const int index : {0, 1, 3, 0}) {
        ASSERT_TRUE(inputs.NextLoop());
        EXPECT_EQ(inputs.Item(), &pools[index]);
    }
    // `deleted` is declared after the processor and so goes out of scope first. The files that
    // write to it have to be deleted before that.
    processor.ReplaceFileIn(&pools[0], nullptr);
    processor.ReplaceFileIn(&pools[1], nullptr);
}

TEST(PoolProcessor, RefusesANinthReaderAndASixtyFifthSlot) {
    std::deque<KSCBufferPool> pools(65);
    std::deque<KSCBufferPoolProcessor> readers(9);
    for (size_t index = 0; index < readers.size(); ++index)
        EXPECT_EQ(readers[index].AttachIn(&pools[0], nullptr), index < 8);
    // The refused reader must not keep the pool in its own list either.
    EXPECT_EQ(readers[8].GetProviders().Count(), 0U);

    KSCBufferPoolProcessor full;
    for (size_t index = 0; index < pools.size(); ++index)
        EXPECT_EQ(full.AttachOut(&pools[index], nullptr), index < 64);

    bool deleted = false;
    ASSERT_TRUE(readers[0].AttachOut(&pools[64], new WatchedFile(deleted)));
    // A refused attachment leaves the pool with its writer. The failed move below goes further:
    // the pool ends up with no processor and its file is deleted.
    EXPECT_FALSE(full.AttachOut(&pools[64], nullptr));
    EXPECT_EQ(pools[64].GetWriter(), &readers[0]);
    EXPECT_FALSE(readers[0].MoveOut(&full, &pools[64]));
    EXPECT_TRUE(deleted && !pools[64].IsAttached());
}

TEST(PoolProcessor, RefusesAnOutputFileThatIsAlreadyOneOfItsFilesUnderAnyName) {
    const TempDir dir;
    const std::string input = dir.Write("in", "bytes");
    const std::string output = dir.Write("out", "old");
    // The links give an existing file or directory a second name, so comparing the texts of the
    // paths is not enough. The file `new` is not created here, so it has to be recognized through
    // its directory.
    std::filesystem::create_hard_link(output, dir.Path("hard"));
    std::filesystem::create_symlink(output, dir.Path("soft"));
    std::filesystem::create_directory(dir.Path("sub"));
    std::filesystem::create_directory_symlink(dir.Path("sub"), dir.Path("link"));
    const struct {
        std::string first;  // the output attached before; none when empty
        std::string second;
        const char* why;  // empty where both are taken
    } cases[] = {
        {output, output, "is the file of output 1 already"},
        {output, dir.Path("./sub/../out"), "is the file of output 1 already"},
        {output, dir.Path("hard"), "is the file of output 1 already"},
        {output, dir.Path("soft"), "is the file of output 1 already"},
        {dir.Path("sub/new"), dir.Path("link/new"), "is the file of output 1 already"},
        {"", dir.Path("./in"), "is the file of input 1"},
        {output, dir.Path("new"), ""},
    };
    for (const auto& [first, second, why] : cases) {
        SCOPED_TRACE(first + " and " + second);
        KSCBufferPool in(1, 16);
        KSCBufferPool taken(1, 16);
        KSCBufferPool refused(1, 16);
        KSCBufferPoolProcessor processor;
        ASSERT_TRUE(processor.AttachIn(&in, new KSCFileBinary(input.c_str())));
        if (!first.empty()) {
            ASSERT_OK(processor.AttachOut(&taken, new KSCFileBinary(first.c_str())));
        }
        auto file = std::make_unique<KSCFileBinary>(second.c_str());
        if (*why == '\0') {
            // The processor takes ownership when it accepts a file, while a refused one stays with
            // the caller; hence release here and get below.
            EXPECT_OK(processor.AttachOut(&refused, file.release()));
            continue;
        }
        EXPECT_FAILS(processor.AttachOut(&refused, file.get()), keErrorInvalid);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, why, LastExtra());
        EXPECT_EQ(processor.FindOutput(&refused), KSCBufferPoolProcessor::gknNotFound);
        EXPECT_EQ(refused.GetWriter(), nullptr);
    }
    // The refusals must come before an output is emptied, so the old content is still there.
    EXPECT_EQ(ReadText(output), "old");
}

TEST(PoolProcessor, APoolMovesWithItsFileAndItsUnreadData) {
    KSCBufferPool pool(2, 4);
    KSCBufferPoolProcessor from;
    KSCBufferPoolProcessor to;
    ASSERT_TRUE(from.AttachIn(&pool, new KSCFileBinary) &&
                from.AttachOut(&pool, new KSCFileBinary));
    PoolDrainer other(pool);
    PutBuffer(pool, {1});
    // The other reader has taken the byte and `from` has not, so it is still unread in the place
    // that moves on to `to`.
    EXPECT_EQ(TakeAll(pool, &other), Bytes{1});

    ASSERT_TRUE(from.MoveIn(&to, &pool));
    EXPECT_TRUE(to.IsInputFile(&pool));
    EXPECT_EQ(pool.GetReader(0), &other);
    EXPECT_EQ(TakeAll(pool, &to), Bytes{1});
    EXPECT_EQ(from.GetProviders().Count(), 1U) << "it is still the writer";

    // Attaching a pool that already has a writer takes it over together with its file, so null
    // here does not leave the output without one.
    ASSERT_TRUE(to.AttachOut(&pool, nullptr));
    EXPECT_TRUE(to.IsOutputFile(&pool));
    EXPECT_EQ(from.GetFirstOut(), nullptr);
    EXPECT_EQ(from.GetProviders().Count(), 0U);
}

TEST(PoolProcessor, TheLastToDetachDeletesAnAutoDeletePool) {
    bool deleted = false;
    auto* pool = new Watched<KSCBufferPool>(deleted);
    pool->SetAutoDelete(TRUE);
    PoolDrainer first(*pool);
    PoolDrainer second(*pool);
    ASSERT_TRUE(first.DetachIn(pool));
    ASSERT_FALSE(deleted);
    ASSERT_TRUE(second.DetachIn(pool));
    EXPECT_TRUE(deleted);
}

TEST(PoolProcessor, HasMoreUntilEveryPoolHasEndedAndIsEmpty) {
    KSCBufferPool pool(2, 4);
    KSCBufferPoolProcessor processor;
    // A processor without pools also says that there is more.
    EXPECT_TRUE(processor.IsMore());
    ASSERT_TRUE(processor.AttachIn(&pool, nullptr));
    PutBuffer(pool, {1});
    pool.SetEOS(TRUE);
    EXPECT_TRUE(processor.IsMore());
    TakeAll(pool);
    EXPECT_FALSE(processor.IsMore());
}

// A bare processor that copies a file through one pool, with synchronous or asynchronous files.
class SlotFiles : public testing::TestWithParam<bool> {
protected:
    // What the processor reads from the first file into the pool, it writes from the same pool to
    // the second.
    void Attach(const Bytes& content, const std::string& target) {
        ASSERT_TRUE(processor.AttachIn(&pool, NewFile(dir.Write("in", content), GetParam())));
        ASSERT_TRUE(processor.AttachOut(&pool, NewFile(target, GetParam())));
    }

    TempDir dir;
    IOGate gate;
    KSCBufferPool pool{3, 1000};
    KSCBufferPoolProcessor processor;
};

INSTANTIATE_TEST_SUITE_P(PoolProcessor, SlotFiles, testing::Bool());

TEST_P(SlotFiles, CopyAFileOfAnyLength) {
    gate.Reverse();
    // The lengths cover an empty file, a single byte, one exact buffer, one exact pool and ten
    // buffers with 7 bytes over. RandomBytes gives the same bytes for the same length, so the
    // expected content can be made anew.
    for (const size_t length : {0, 1, 1000, 3000, 10007}) {
        Attach(RandomBytes(length), dir.Path("out"));
        ASSERT_OK(RunToEnd({&processor}));
        EXPECT_EQ(ReadFile(dir.Path("out")), RandomBytes(length));
        ASSERT_TRUE(processor.DetachIn(&pool) && processor.DetachOut(&pool));
    }
}

TEST_P(SlotFiles, AFailedLastWriteFailsTheRun) {
    Attach(RandomBytes(10), "/dev/full");
    // The only write is also the last, so its failure has to be known before Go returns.
    EXPECT_FAILS(processor.Go(), keErrorWrite);
}

TEST_P(SlotFiles, AShortWriteIsNeverTriedAgain) {
    Attach(RandomBytes(1000), dir.Path("out"));
    // One Go both reads and writes here, so the target is named to keep the read whole.
    gate.Shorten(0, dir.Path("out"));
    EXPECT_FALSE(processor.Go());
    gate.Shorten(100);
    EXPECT_FALSE(processor.Go());
    EXPECT_EQ(ReadFile(dir.Path("out")).size(), 500U);
}

TEST_P(SlotFiles, APoolLeavesOnlyAfterItsWriteHasFinished) {
    Attach(RandomBytes(10), dir.Path("out"));
    ASSERT_OK(processor.Start() && processor.Fill());
    // The pool is filled before the gate closes, so that the write is what gets held.
    gate.Hold();
    ASSERT_OK(processor.Process());
    gate.ReleaseSoon();
    KSCBufferPoolProcessor other;
    // The move has to wait for the write: the pool arrives with nothing pending and the file is
    // already complete.
    ASSERT_TRUE(processor.MoveOut(&other, &pool));
    EXPECT_FALSE(pool.HasPendingBuffers());
    EXPECT_EQ(ReadFile(dir.Path("out")), RandomBytes(10));
}

TEST_P(SlotFiles, AFailedReadFailsFillAndEveryStep) {
    Attach(RandomBytes(2500), dir.Path("out"));
    gate.Fail(1, dir.Path("in"));
    ASSERT_OK(processor.Start());
    // The first buffer is read and the second fails. The stream is not marked as ended, or 1000
    // bytes would pass for the whole file, and the error comes back in the later Go.
    EXPECT_FAILS(processor.Fill(), keErrorRead);
    EXPECT_FALSE(pool.IsEOS());
    EXPECT_FAILS(processor.Go(), keErrorRead);
}

TEST_P(SlotFiles, SeekDropsWhatWasReadOrInFlight) {
    const Bytes content = RandomBytes(5500);
    Attach(content, dir.Path("out"));
    ASSERT_OK(processor.Start() && processor.Fill());
    // The pool's three buffers stop Fill at 3000 of the 5500 bytes.
    EXPECT_EQ(processor.Tell(), 3000U);
    EXPECT_EQ(TakeAll(pool), Bytes(content.begin(), content.begin() + 3000));

    gate.Hold();
    ASSERT_OK(processor.Process());
    gate.ReleaseSoon();
    // The reads started by Process are for bytes from 3000 on. The seek has to finish and drop
    // them, so that the pool then holds the last 100 bytes and nothing else.
    ASSERT_OK(processor.Seek(-100, KSCBufferPoolProcessor::keFromEnd) && processor.Fill());
    EXPECT_TRUE(pool.IsEOS());
    EXPECT_EQ(TakeAll(pool), Bytes(content.end() - 100, content.end()));

    ASSERT_OK(processor.Rewind());
    EXPECT_FALSE(pool.IsEOS());
    EXPECT_FAILS(processor.Seek(-1, KSCBufferPoolProcessor::keFromBeginning), keErrorSeek);
}

TEST_P(SlotFiles, AFileThatCannotBeOpenedFailsInitialize) {
    // Attaching does not fail over the missing directory; the error comes when Initialize opens
    // the file.
    Attach({}, dir.Path("missing/out"));
    EXPECT_FAILS(processor.Initialize(), keErrorCreate);
}

}  // namespace
