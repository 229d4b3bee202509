/*
 * Drives file processors that read a file into a buffer pool or write a pool out to a file, and
 * checks the bytes, errors and end-of-stream marks that result. The first group runs a reader and
 * a writer over one pool, with synchronous and with asynchronous files. The second holds reads
 * back at a gate, so that a stop, seek, clear or destruction meets them in flight. The third
 * stalls or spoils transfers so that the writer diverts the pool to a temporary spool file and
 * drains it later.
 */
#include "common/ksfilpro.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "support/errors.h"
#include "support/iogate.h"
#include "support/pools.h"

namespace {

namespace fs = std::filesystem;

// ---- Reading and writing, with synchronous or asynchronous files ----

class FileCopy : public testing::TestWithParam<bool> {
protected:
    // Both processors share the one pool: the reader fills it and the writer empties it. The mode
    // is chosen before the files are opened.
    void Connect(const std::string& source, const std::string& target) {
        reader.EnableAsyncIO(GetParam());
        writer.EnableAsyncIO(GetParam());
        ASSERT_OK(reader.OpenFile(source.c_str()) && reader.AttachOut(&pool, nullptr));
        ASSERT_OK(writer.CreateFile(target.c_str()) && writer.AttachIn(&pool, nullptr));
        EXPECT_EQ(reader.IsAsyncIOEnabled(), GetParam());
    }

    // A file of zeros that takes no room and reaches beyond the highest position.
    std::string HugeFile() const {
        const std::string path = dir.Write("huge", "");
        fs::resize_file(path, KSCFile::gknPositionLimit + 5000);
        return path;
    }

    TempDir dir;
    IOGate gate;
    KSCBufferPool pool{3, 1000};
    KSCFileProcessor reader;
    KSCFileProcessor writer;
};

INSTANTIATE_TEST_SUITE_P(FileProcessor, FileCopy, testing::Bool());

TEST_P(FileCopy, ASecondRunWritesTheFileAfresh) {
    const Bytes content = RandomBytes(7777);
    Connect(dir.Write("in", content), dir.Path("out"));
    // The same processors run twice. A second run that went on where the first ended would leave
    // 15,554 bytes instead of 7777.
    for (int run = 0; run < 2; ++run) {
        ASSERT_OK(RunToEnd({&reader, &writer}));
        EXPECT_EQ(ReadFile(dir.Path("out")), content);
        EXPECT_EQ(writer.GetFileSize(), content.size());
    }
}

TEST_P(FileCopy, AnyFailedTransferFailsTheRun) {
    const std::string source = dir.Write("in", RandomBytes(4500));
    const std::string target = dir.Path("out");
    Connect(source, target);
    // 4500 bytes make five transfers, four of 1000 and one of 500, and each of them in turn is the
    // one that fails.
    for (uint32_t good = 0; good < 5; ++good) {
        for (const std::string& path : {source, target}) {
            SCOPED_TRACE(path + " after " + std::to_string(good));
            gate.Fail(good, path);
            EXPECT_FAILS(RunToEnd({&reader, &writer}), path == source ? keErrorRead : keErrorWrite);
            reader.Close();
            writer.Close();
        }
    }
}

TEST_P(FileCopy, AFullDiskFailsGoEvenOnTheLastBuffer) {
    // Writes to /dev/full fail for lack of space. With one byte the first buffer is also the last,
    // so Go has to learn the outcome before it returns; an asynchronous write could otherwise fail
    // unnoticed.
    Connect(dir.Write("in", "x"), "/dev/full");
    ASSERT_OK(reader.Go());
    EXPECT_FAILS(writer.Go(), keErrorWrite);
}

TEST_P(FileCopy, ASourceThatShrinksFailsTheRun) {
    const std::string source = dir.Write("in", RandomBytes(9000));
    Connect(source, dir.Path("out"));
    ASSERT_OK(Step({&reader, &writer}));
    // The file had 9000 bytes when the run began, so running out at 5000 is an error and not an
    // early end.
    fs::resize_file(source, 5000);
    EXPECT_FAILS(RunToEnd({&reader, &writer}), keErrorRead);
}

TEST_P(FileCopy, AShortWriteIsNeverTriedAgain) {
    Connect(dir.Write("in", RandomBytes(1000)), dir.Path("out"));
    ASSERT_OK(reader.Go());
    gate.Shorten();
    EXPECT_FALSE(writer.Go());
    // The second Go fails as well and leaves the file at 500 bytes; repeating or completing the
    // write would have changed its length.
    gate.Shorten(100);
    EXPECT_FALSE(writer.Go());
    EXPECT_EQ(ReadFile(dir.Path("out")).size(), 500U);
}

TEST_P(FileCopy, ThePositionLimitNeverCutsAReadShort) {
    Connect(HugeFile(), dir.Path("out"));
    ASSERT_OK(reader.Start() && reader.Seek(KSCFile::gknPositionLimit - 2500));
    // Two reads of 1000 bytes fit and the third would pass the limit by 500. It has to fail, since
    // a read cut to 500 bytes would look like the end of the file.
    EXPECT_FAILS(RunToEnd({&reader, &writer}), keErrorSeek);
}

TEST_P(FileCopy, AFileMayEndExactlyAtThePositionLimit) {
    constexpr uint64_t start = KSCFile::gknPositionLimit - 2000;
    const std::string source = HugeFile();
    fs::resize_file(source, KSCFile::gknPositionLimit);
    Connect(source, dir.Path("out"));
    // Two whole buffers end exactly on the limit, which is still allowed. The writer starts at the
    // same position, so its file reaches the limit too.
    ASSERT_OK(reader.Start() && reader.Seek(start) && writer.Start() && writer.Seek(start));
    EXPECT_OK(RunToEnd({&reader, &writer}));
    EXPECT_EQ(writer.GetFileSize(), KSCFile::gknPositionLimit);
}

TEST_P(FileCopy, ThePositionLimitNeverCutsAWriteShort) {
    constexpr uint64_t start = KSCFile::gknPositionLimit - 2500;
    Connect(dir.Write("in", RandomBytes(5000)), dir.Path("out"));
    writer.SetSpoolingDirectory(dir.Path().c_str());
    writer.SetSpoolingBuffers(2, 1000);

    // With spooling on, every buffer goes through the spool at the first threshold and none at the
    // second.
    const std::pair<bool, int> ways[] = {{false, 0}, {true, 0}, {true, 10001}};
    for (const auto& [spooling, threshold] : ways) {
        writer.EnableSpooling(spooling);
        writer.SetSpoolingThreshold(threshold);
        ASSERT_OK(writer.Start() && writer.Seek(start));
        // The third buffer crosses the limit by 500 bytes, and the error has to come out whether
        // the bytes go straight to the target or through the spool.
        EXPECT_FAILS(RunToEnd({&reader, &writer}), keErrorSeek);
        reader.Close();
        writer.Close();
    }
}

TEST_P(FileCopy, ProgressFollowsThePosition) {
    Connect(dir.Write("in", RandomBytes(1999)), dir.Path("out"));
    EXPECT_EQ(reader.GetProgress(), 0);
    ASSERT_OK(reader.Start());
    // A started reader shows 1 before its first byte, which tells it apart from one that has not
    // started.
    EXPECT_EQ(reader.GetProgress(), 1);
    ASSERT_OK(reader.Process());
    // 1000 of 1999 bytes are 5002.5 parts in ten thousand, shown as 5003.
    EXPECT_EQ(reader.GetProgress(), 5003);
    ASSERT_OK(StepUntil({&reader}, [&] { return !reader.IsMore(); }));
    EXPECT_EQ(reader.GetProgress(), 10000);
    EXPECT_TRUE(pool.IsEOS());
    EXPECT_EQ(pool.GetFullness(), 1999U) << "an ended stream shows all its data";
}

TEST(FileProcessor, TakesAFileOnlyWhileItIsClosed) {
    TempDir dir;
    KSCFileProcessor processor(dir.Path("missing").c_str(), FALSE);
    EXPECT_FALSE(processor.IsFileOpen());
    // The constructor has no way to return the failure, so it shows in IsFileOpen and again here.
    EXPECT_FAILS(processor.Initialize(), keErrorWrongState);

    const std::string path = dir.Write("in", "abc");
    processor.EnableSpooling(TRUE);
    ASSERT_OK(processor.OpenFile(path.c_str()) && processor.Initialize());
    // The refused call must leave the open file alone: its name and its three bytes are still
    // there, although CreateFile was given the same path.
    EXPECT_FAILS(processor.CreateFile(path.c_str()), keErrorWrongState);
    EXPECT_EQ(processor.Name().Text(), path);
    EXPECT_EQ(processor.GetFileSize(), 3U);
    EXPECT_FALSE(processor.IsSpoolingEnabled()) << "a reader never spools";
    EXPECT_FALSE(processor.IsOSCachingEnabled());
}

// ---- Reads in flight ----

class ReadsInFlight : public testing::Test {
protected:
    void SetUp() override {
        // The gate closes before the first step, so the reads that are started cannot finish. 2500
        // bytes take three of them, of 1000, 1000 and 500, and the pool has room for four.
        gate.Hold();
        ASSERT_OK(reader.AttachOut(pool.get(), nullptr) && Step({&reader}, 5));
        ASSERT_TRUE(reader.GetFileAsync()->IsReadInProgress());
    }

    void ExpectTheStreamToGoOn() {
        ASSERT_OK(Step({&reader}, 5));
        EXPECT_TRUE(reader.IsMore());
        EXPECT_FALSE(pool->IsEOS());
    }

    void ExpectTheRestToFollow() {
        gate.Release();
        ASSERT_OK(reader.Go());
        EXPECT_TRUE(pool->IsEOS()) << "stopping leaves the end of the stream alone";
        EXPECT_EQ(TakeAll(*pool), content);
    }

    TempDir dir;
    IOGate gate;
    const Bytes content = RandomBytes(2500);
    // Held by pointer so that a test can destroy the pool while the reader lives on.
    std::unique_ptr<KSCBufferPool> pool = std::make_unique<KSCBufferPool>(4, 1000);
    KSCFileProcessor reader{dir.Write("in", content).c_str(), FALSE};
};

TEST_F(ReadsInFlight, KeepTheStreamFromEnding) {
    // Two of the three reads finish, and the one that reaches the end of the file is still held.
    gate.ReleaseOne();
    gate.ReleaseOne();
    ExpectTheStreamToGoOn();
    ExpectTheRestToFollow();
}

// The transfer that reaches the end of the file is carried out while the two before it wait.
TEST_F(ReadsInFlight, KeepTheStreamFromEndingWhenTheLastTransferGoesFirst) {
    // The read of the last 500 bytes now finishes first. It must not end the stream, and its data
    // stays hidden behind the two buffers that are still awaited.
    gate.Reverse();
    gate.ReleaseOne();
    ExpectTheStreamToGoOn();
    EXPECT_EQ(pool->GetFullness(), 0U) << "nothing may overtake the first buffer";
    ExpectTheRestToFollow();
}

TEST_F(ReadsInFlight, DoNotReachThePoolAfterStopClearAndRestart) {
    // The release is arranged before the call that has to wait for the reads, because this thread
    // cannot open the gate while it waits.
    gate.ReleaseSoon();
    ASSERT_OK(reader.Stop());
    pool->Clear();
    PoolDrainer drainer(*pool);
    ASSERT_OK(RunToEnd({&reader, &drainer}));
    EXPECT_EQ(drainer.bytes, content);
}

TEST_F(ReadsInFlight, CanBeCancelledBeforeASeek) {
    // Cancelling returns while the gate is still closed, so here the release can come afterwards.
    ASSERT_OK(reader.CancelPendingIO(KSCFile::keAccessReadWrite));
    gate.Release();
    pool->Clear();
    ASSERT_OK(reader.Seek(KSCUINT64(700)) && reader.Go());
    EXPECT_EQ(TakeAll(*pool), Bytes(content.begin() + 700, content.end()));
}

TEST_F(ReadsInFlight, FinishBeforeASeekSoThatThePoolCanBeCleared) {
    gate.ReleaseSoon();
    ASSERT_OK(reader.Seek(KSCUINT64(700)));
    EXPECT_FALSE(reader.GetFileAsync()->IsReadInProgress());
    pool->Clear();
    ASSERT_OK(reader.Go());
    EXPECT_EQ(TakeAll(*pool), Bytes(content.begin() + 700, content.end()));
}

TEST_F(ReadsInFlight, FinishBeforeAReaderOfThePoolClearsIt) {
    PoolDrainer drainer(*pool);
    gate.ReleaseSoon();
    ASSERT_OK(drainer.Rewind());
    // Rewinding from the reading end has to reach the processor that fills the pool. Otherwise a
    // late read would land in a buffer that was already cleared.
    EXPECT_FALSE(reader.GetFileAsync()->IsReadInProgress());
    EXPECT_EQ(pool->GetEmptiness(), 4000U);
}

TEST_F(ReadsInFlight, FinishBeforeThePoolIsDestroyed) {
    gate.ReleaseSoon();
    // The reads write into the pool's buffers, so its destruction has to wait for them. The reader
    // then has nothing more to do.
    pool.reset();
    EXPECT_FALSE(reader.GetFileAsync()->IsReadInProgress());
    EXPECT_FALSE(reader.IsMore());
}

// ---- Spooling ----

class Spooling : public testing::Test {
protected:
    void SetUp() override {
        writer.EnableSpooling(TRUE);
        writer.SetSpoolingDirectory(spool.Path().c_str());
        // Buffers of 700 bytes do not divide the pool's 1000, so the spool cuts the data at other
        // places than the pool does.
        writer.SetSpoolingBuffers(2, 700);
        ASSERT_OK(writer.AttachIn(&pool, nullptr));
    }
    // A test can end with the target still held; opening the gate lets those writes finish before
    // the members are destroyed.
    void TearDown() override { gate.Release(); }

    // Number 7, for example, gives kst000007.$$$ in the spool directory.
    std::string SpoolPath(uint32_t number) const {
        return spool.Path(kclFormatString("kst%06u.$$$", number));
    }

    void Put(int buffers, size_t size = 1000) {
        for (int index = 0; index < buffers; ++index) {
            // The seed is the number of bytes sent so far, so the buffers differ and a loss or a
            // change of order shows in the comparison.
            const Bytes bytes = RandomBytes(size, static_cast<uint32_t>(sent.size()));
            PutBuffer(pool, bytes);
            sent.insert(sent.end(), bytes.begin(), bytes.end());
        }
    }

    bool Finish() {
        pool.SetEOS(TRUE);
        return RunToEnd({&writer});
    }

    TempDir dir;
    TempDir spool;
    IOGate gate;
    KSCBufferPool pool{32, 1000};
    const std::string target = dir.Path("out");
    KSCFileProcessor writer{target.c_str(), TRUE};
    Bytes sent;
};

TEST_F(Spooling, AStalledTargetSpoolsDrainsAndSpoolsAgain) {
    const std::string victim = dir.Write("victim", "untouched");
    const std::string link = SpoolPath(g_uSpoolingFiles);
    const std::string file = SpoolPath(g_uSpoolingFiles + 1);
    // The link takes the first name the writer would try. The writer has to move on to the next
    // number instead of writing through the link.
    fs::create_symlink(victim, link);
    ASSERT_OK(writer.Start());
    EXPECT_EQ(LastError(), keErrorNone);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The second round is shorter, so the first one's bytes lie behind it in the spool.
    for (const int buffers : {32, 21}) {
        gate.Hold();  // the spool too, so that its request slots run out
        Put(1);
        ASSERT_OK(Step({&writer}));
        Put(buffers - 1, 999);
        ASSERT_OK(Step({&writer}, 100));
        EXPECT_TRUE(writer.IsSpoolingActive());

        // The hold now covers the target alone, so the spool can grow to 31 x 999 = 30,969 bytes.
        // The second round brings 20 x 999 = 19,980 at this size, so there it is the length left
        // from the first round that meets the condition.
        gate.Hold(target);
        ASSERT_OK(StepUntil({&writer}, [&] { return writer.GetSpoolingFileSize() >= 31 * 999; }));
        gate.Release();
        ASSERT_OK(StepUntil({&writer}, [&] { return !writer.IsSpoolingActive(); }));
        EXPECT_EQ(writer.GetFileSize(), sent.size());
    }

    Put(3);
    ASSERT_OK(Finish());
    EXPECT_EQ(ReadFile(target), sent);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(victim), "untouched");
}

TEST_F(Spooling, KeepsTheOrderWhenNewBytesArriveWhileItDrains) {
    gate.Reverse();
    writer.SetSpoolingThreshold(600);
    ASSERT_OK(writer.Start());
    for (int round = 0; round < 20; ++round) {
        Put(3, 900 + round);
        ASSERT_OK(StepUntil({&writer}, [&] { return pool.Update(), pool.IsEmpty(); }));
        // Going on with fewer than 2000 bytes outstanding, and not waiting for none, lets new data
        // arrive while older data is still on its way.
        ASSERT_OK(StepUntil({&writer}, [&] { return writer.GetFileSize() + 2000 > sent.size(); }));
    }
    ASSERT_OK(Finish());
    EXPECT_EQ(ReadFile(target), sent);
}

TEST_F(Spooling, StartsExactlyAtTheThreshold) {
    gate.Hold(target);
    Put(15);
    // 15 x 1000 + 996 = 15,996 bytes is four short of half the pool's 32,000. The next four bytes
    // reach the half exactly and start the spooling.
    Put(1, 996);
    ASSERT_OK(Step({&writer}, 5));
    EXPECT_FALSE(writer.IsSpoolingActive());
    Put(1, 4);
    ASSERT_OK(Step({&writer}));
    EXPECT_TRUE(writer.IsSpoolingActive());
}

TEST_F(Spooling, AFailedSpoolFailsTheRun) {
    gate.Fail(3, SpoolPath(g_uSpoolingFiles));
    Put(20);
    EXPECT_FAILS(Finish(), keErrorWrite);
}

TEST_F(Spooling, ASpoolThatHasLostBytesFailsTheRun) {
    gate.Shorten(25, SpoolPath(g_uSpoolingFiles));
    Put(20);
    EXPECT_FAILS(Finish(), keErrorRead);
}

TEST_F(Spooling, AFailedTargetFailsTheRunWhileItDrains) {
    gate.Fail(28, target);  // the last of 20,000 bytes in 700s
    Put(20);
    EXPECT_FAILS(Finish(), keErrorWrite);
}

TEST_F(Spooling, NeedsBuffersAndAUsablePath) {
    // The two directories differ by one character in length, and the longer one is refused.
    const std::string longest = spool.Path(std::string(84 - spool.Path().size(), 'd'));
    fs::create_directory(longest);
    fs::create_directory(longest + "d");
    writer.SetSpoolingDirectory((longest + "d").c_str());
    EXPECT_FAILS(writer.Initialize(), keErrorCreate);
    EXPECT_EQ(LastExtra(), "Cannot create temporary file for spooling!");
    writer.SetSpoolingDirectory(spool.Path("missing").c_str());
    EXPECT_FAILS(writer.Initialize(), keErrorCreate);
    EXPECT_THAT(LastExtra(),
                testing::MatchesRegex("Cannot create temporary file for spooling! "
                                      "\\(file <.*/missing/kst[0-9]{6}\\.\\$\\$\\$>\\): "
                                      "No such file or directory"));

    // This path is as long as the refused one but ends in a slash, and it is accepted: a closing
    // slash does not count against the limit.
    writer.SetSpoolingDirectory((longest + "/").c_str());
    EXPECT_OK(writer.Initialize() && writer.Close());
    writer.SetSpoolingBuffers(0, 700);
    EXPECT_FAILS(writer.Initialize(), keErrorNoMemory);
    // Neither the closed run nor the failed ones may leave a temporary file behind.
    EXPECT_TRUE(fs::is_empty(longest));
}

}  // namespace
