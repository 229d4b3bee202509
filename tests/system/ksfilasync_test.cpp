/*
 * Drives the asynchronous file through reads and writes whose completion the test controls.
 * Requests are posted while an I/O gate holds, reorders, shortens or fails them, and the tests
 * then look at the buffers, the positions and the file on disk. A buffer is pending from the
 * accepted request until its completion or cancellation; after that it is ready with data or
 * empty. Most tests share one input file of random bytes, one output file and one queue of
 * buffers, so a buffer's index tells the order in which it was made.
 */
#include "common/ksfilasync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>

#include "common/ksbuffer.h"
#include "sim/kssimclock.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/iogate.h"
#include "support/nothreads.h"

namespace fs = std::filesystem;

namespace {

// As many requests as one file takes at a time. The tests fill exactly this many slots to reach
// the limit.
constexpr uint32_t gknSlots = 16;
constexpr uint32_t gknBlock = 100;

class AsyncFile : public testing::Test {
protected:
    // A deque does not move its elements when it grows at the end, so pointers in pending requests
    // stay valid while more buffers are added.
    KSCBuffer* NewBuffer(uint32_t size = gknBlock) { return &buffers.emplace_back(size); }

    // A ready buffer with block `index` of `content`.
    KSCBuffer* Block(uint32_t index) {
        KSCBuffer* buffer = NewBuffer();
        buffer->CopyFrom(&content[index * gknBlock], gknBlock);
        return buffer;
    }

    bool Holds(const KSCBuffer& buffer, size_t offset, size_t size = gknBlock) const {
        // The fullness must match exactly, so a block that is too long fails as well as a short
        // one.
        return !buffer.IsPending() && buffer.IsReady() && buffer.GetFullness() == size &&
               std::equal(buffer.Cursor(), buffer.Cursor() + size, &content[offset]);
    }

    Bytes FirstBlocks(size_t count) const {
        return {content.begin(), content.begin() + count * gknBlock};
    }

    const TempDir dir;
    // 4,030 bytes: forty whole blocks and a last one of 30, so that reading to the end involves a
    // partial block.
    const Bytes content = RandomBytes(40 * gknBlock + 30);
    const std::string inPath = dir.Write("in", content);
    const std::string outPath = dir.Path("out");

    // Members are destroyed in reverse order, so both files go first, while the buffers and the
    // gate that their requests may still use exist. Keep the files last.
    IOGate gate;
    std::deque<KSCBuffer> buffers;
    KSCFileBinaryAsync in{inPath.c_str()};
    KSCFileBinaryAsync out{outPath.c_str()};
};

// Copies as a file processor does: by polling, with a ring of buffers between the two files.
void CopyThrough(std::deque<KSCBuffer>& ring, KSCFileBinaryAsync& from, KSCFileBinaryAsync& to) {
    // Both counts only grow, and the remainder by the ring's size picks the buffer. Their
    // difference is the number of buffers read into but not yet handed to the writer.
    size_t filled = 0;
    size_t written = 0;
    ASSERT_OK(from.OpenFor(KSCFile::keAccessRead) && to.OpenFor(KSCFile::keAccessWrite));
    while (from.IsReadInProgress() || !from.IsEOS() || written < filled) {
        KSCBuffer& empty = ring[filled % ring.size()];
        KSCBuffer& full = ring[written % ring.size()];
        // Without the limit on the difference, a read could take a buffer whose data has not been
        // written yet.
        if (!from.IsEOS() && filled - written < ring.size() && !empty.IsPending() &&
            from.IsAsyncAvailable()) {
            ASSERT_OK(from.Read(&empty));
            ++filled;
        } else if (written < filled && !full.IsPending() && to.IsAsyncAvailable()) {
            ASSERT_OK(to.Write(&full));
            ++written;
        } else {
            // Neither side can go on, so the loop waits for requests to complete instead of
            // spinning.
            from.WaitForNextRequest();
            to.WaitForNextRequest();
        }
    }
    EXPECT_OK(from.EvClose() && to.EvClose());
}

}  // namespace

TEST_F(AsyncFile, CopiesALargeFileInEveryModeAndOrder) {
    // With buffers of 16,384 bytes this takes 183 full reads and one of 1,729 bytes. The 24
    // buffers outnumber the 16 slots, so the copy also meets the slot limit.
    const Bytes large = RandomBytes(3'000'001);
    const std::string source = dir.Write("large", large);
    for (int i = 0; i < 24; ++i)
        NewBuffer(16384);

    for (const std::string mode : {"background", "synchronous", "reversed"}) {
        SCOPED_TRACE(mode);
        std::optional<SynchronousIO> synchronous;
        if (mode == "synchronous")
            synchronous.emplace();
        if (mode == "reversed")
            gate.Reverse();

        KSCFileBinaryAsync from(source.c_str());
        KSCFileBinaryAsync to(outPath.c_str());
        // The files are made after the mode is chosen, and the optional is empty in the two modes
        // that run in the background.
        EXPECT_EQ(from.IsAsyncOS(), !synchronous);
        CopyThrough(buffers, from, to);
        EXPECT_TRUE(ReadFile(outPath) == large);
        EXPECT_EQ(to.Size(), large.size());
    }
}

TEST_F(AsyncFile, LeavesTheSeventeenthBufferAloneUntilASlotIsFree) {
    gate.Hold();
    for (uint32_t i = 0; i <= gknSlots; ++i) {
        EXPECT_OK(out.Write(Block(i)));
        // The seventeenth write also reports success, but its buffer is not pending. That is how a
        // caller learns that it must offer the buffer again.
        EXPECT_EQ(buffers[i].IsPending(), i < gknSlots);
    }
    EXPECT_TRUE(Holds(buffers.back(), gknSlots * gknBlock));
    // Plain bytes have no pending state to look at, so a full queue shows as 0 bytes taken. The
    // position stays at 1,600, counting accepted writes only.
    EXPECT_EQ(out.Write("x", 1), 0);
    EXPECT_EQ(out.Tell(), gknSlots * gknBlock);
    EXPECT_EQ(out.SyncSize(), 0u);

    gate.ReleaseOne();
    out.WaitForAsyncAvailable();
    EXPECT_FALSE(buffers.front().IsPending() || buffers.front().IsReady());
    // The position of completed work has moved by one block of 100 bytes, while the position for
    // new requests is already at 1,600.
    EXPECT_EQ(out.SyncTell(), gknBlock);
    EXPECT_OK(out.Write(&buffers.back()));
    EXPECT_TRUE(buffers.back().IsPending());

    gate.ReleaseSoon();
    EXPECT_OK(out.Flush());
    EXPECT_EQ(ReadFile(outPath), FirstBlocks(gknSlots + 1));
    EXPECT_EQ(out.SyncSize(), (gknSlots + 1) * gknBlock);
    // Size does not follow the writes posted since the file was opened, even after the flush.
    // SyncSize does, and gives 1,700.
    EXPECT_EQ(out.Size(), 0u);
}

TEST_F(AsyncFile, AnOvertakingLastReadDoesNotEndTheStreamEarly) {
    gate.Hold();
    gate.Reverse();
    ASSERT_OK(in.Seek(-130, KSCFile::keFromEnd));
    // The reads start at 3,900: the first gets 100 bytes, the second the last 30, and the third
    // lies wholly past the end.
    for (int i = 0; i < 3; ++i)
        ASSERT_OK(in.Read(NewBuffer()));
    EXPECT_EQ(in.Tell(), content.size());

    gate.ReleaseOne();
    gate.ReleaseOne();
    // The two released requests are the last two, and both touch the end. The stream has not ended
    // while the first block is still to be delivered.
    EXPECT_FALSE(in.IsEOS());

    gate.Release();
    in.WaitForAllRequests();
    EXPECT_TRUE(in.IsEOS());
    EXPECT_TRUE(Holds(buffers[0], content.size() - 130));
    EXPECT_TRUE(Holds(buffers[1], content.size() - 30, 30));
    EXPECT_FALSE(buffers[2].IsPending() || buffers[2].IsReady());
}

TEST_F(AsyncFile, AReadFromBeforeARewindDoesNotEndTheStream) {
    gate.Hold();
    // The read comes up 10 bytes long and so meets the end, but by then the position is back at 0,
    // and the end belongs to the old position.
    ASSERT_OK(in.Seek(-10, KSCFile::keFromEnd) && in.Read(NewBuffer()) && in.Rewind());
    gate.Release();
    in.WaitForNextRequest();
    EXPECT_TRUE(Holds(buffers[0], content.size() - 10, 10));
    EXPECT_FALSE(in.IsEOS());
}

TEST_F(AsyncFile, AFileThatGrowsMeanwhileDeliversNoByteTwice) {
    ASSERT_OK(in.Seek(-10, KSCFile::keFromEnd));
    ASSERT_OK(KSCFileName(inPath.c_str()).FileAppend(content.data(), 500));
    ASSERT_OK(in.Read(NewBuffer()) && in.Read(NewBuffer()) && in.Flush());
    // The seek has opened the file at its old size, so the read at 4,020 stops after 10 bytes
    // although 510 are there now. The second read finds nothing.
    EXPECT_TRUE(Holds(buffers[0], content.size() - 10, 10));
    EXPECT_FALSE(buffers[1].IsReady());
}

TEST_F(AsyncFile, AFileThatShrinksMeanwhileFailsInsteadOfEnding) {
    KSCFileBinary plain(inPath.c_str());
    for (KSCFileBinary* file : std::initializer_list<KSCFileBinary*>{&in, &plain}) {
        // With 100 bytes left the second read gets nothing, with 101 it gets a single byte. Both
        // must count as an error, because the file was 4,030 bytes long when it was opened.
        for (const uint32_t left : {gknBlock, gknBlock + 1}) {
            SCOPED_TRACE(testing::Message() << "asynchronous: " << file->IsAsync() << ", " << left);
            dir.Write("in", content);
            ASSERT_OK(file->OpenFor(KSCFile::keAccessRead));
            fs::resize_file(inPath, left);

            ASSERT_OK(file->Read(NewBuffer()) && file->Flush());
            EXPECT_TRUE(Holds(buffers.back(), 0));
            EXPECT_FAILS(file->Read(NewBuffer()) && file->Flush(), keErrorRead);
            EXPECT_FALSE(buffers.back().IsReady() || file->IsEOS());
            EXPECT_FALSE(file->EvClose());
        }
    }
}

TEST_F(AsyncFile, AfterACancelOnlyBytesOfTheNewPositionArrive) {
    for (uint32_t i = 0; i < gknSlots; ++i)
        NewBuffer();

    for (uint32_t round = 0; round < 200; ++round) {
        // In every fourth round the gate keeps the requests from finishing before the cancel. In
        // the others the cancel races with them.
        if (round % 4 == 0)
            gate.Hold();
        for (KSCBuffer& buffer : buffers)
            ASSERT_OK(in.Read(&buffer));
        ASSERT_OK(in.CancelPendingIO(KSCFile::keAccessRead));
        ASSERT_FALSE(in.IsIOInProgress());
        gate.Release();

        // A request that outlived the cancel would now land in these buffers.
        const uint32_t position = round * 7;
        ASSERT_OK(in.Seek(KSCUINT64{position}));
        for (KSCBuffer& buffer : buffers) {
            ASSERT_FALSE(buffer.IsPending());
            buffer.MarkEmpty();
            ASSERT_OK(in.Read(&buffer));
        }
        ASSERT_OK(in.Flush());
        for (uint32_t i = 0; i < gknSlots; ++i) {
            ASSERT_TRUE(Holds(buffers[i], position + i * gknBlock)) << round << ", " << i;
            buffers[i].MarkEmpty();
        }
    }
    EXPECT_EQ(LastError(), keErrorNone);
}

TEST_F(AsyncFile, CancellingOneKindLeavesTheOther) {
    ASSERT_OK(out.OpenFor(KSCFile::keAccessReadWrite));
    gate.Hold();
    // The && fixes the order: buffers 0 and 2 are writes, and buffer 1 is the read between them.
    ASSERT_OK(out.Write(Block(0)) && out.Read(NewBuffer()) && out.Write(Block(1)));

    EXPECT_OK(out.CancelPendingReads());
    EXPECT_FALSE(out.IsReadInProgress() || buffers[1].IsPending() || buffers[1].IsReady());
    EXPECT_TRUE(out.IsWriteInProgress());

    gate.ReleaseOne();
    EXPECT_OK(out.CancelPendingWrites());
    EXPECT_FALSE(out.IsIOInProgress() || buffers[0].IsReady());
    // A cancelled write leaves its data in the buffer, which is why the same buffer can be written
    // again below.
    EXPECT_TRUE(Holds(buffers[2], gknBlock));

    gate.Release();
    // The cancelled requests had already moved the position on, so the seek is needed to put the
    // second block right behind the first.
    EXPECT_OK(out.Seek(0, KSCFile::keFromEnd) && out.Write(&buffers[2]) && out.EvClose());
    EXPECT_EQ(ReadFile(outPath), FirstBlocks(2));
}

TEST_F(AsyncFile, ClosingCancelsReadsAndFinishesWrites) {
    gate.Hold();
    ASSERT_OK(in.Read(NewBuffer()) && out.Write(Block(0)));
    // The gate is still held, so the close can only succeed by giving up the read.
    EXPECT_OK(in.EvClose());
    EXPECT_FALSE(buffers[0].IsPending() || buffers[0].IsReady());

    // The release must be arranged before the file is opened anew, as that waits for the pending
    // write.
    gate.ReleaseSoon();
    EXPECT_OK(out.OpenFor(KSCFile::keAccessRead));
    EXPECT_EQ(out.Size(), gknBlock);
    EXPECT_EQ(out.Tell(), 0u);
    EXPECT_EQ(out.SyncTell(), 0u);
}

TEST_F(AsyncFile, AFullDiskFailsEverythingUntilTheFileIsReopened) {
    out.SetFileName("/dev/full");
    // Posting succeeds because the disk has not been asked yet. The failure appears at the flush,
    // and the buffer keeps its data.
    EXPECT_OK(out.Write(Block(0)));
    EXPECT_FALSE(out.Flush());
    EXPECT_EQ(LastError(), keErrorWrite);
    EXPECT_TRUE(Holds(buffers[0], 0));

    // One failed write makes later ones fail at once, so that nothing is written behind a gap.
    // Opening the file again clears this.
    EXPECT_FALSE(out.Write(&buffers[0]));
    EXPECT_EQ(out.Write("x", 1), KSCFile::gknTransferFailed);
    EXPECT_FALSE(out.EvClose());

    EXPECT_OK(out.EvOpen());
    EXPECT_FAILS(out.Put32(1), keErrorWrite);

    const SynchronousIO synchronous;
    EXPECT_FAILS(KSCFileBinaryAsync("/dev/full").Write(&buffers[0]), keErrorWrite);
}

TEST_F(AsyncFile, AShortWriteFailsTheClose) {
    gate.Shorten(1);
    ASSERT_OK(out.Write(Block(0)) && out.Write(Block(1)));
    EXPECT_FALSE(out.EvClose());
    EXPECT_EQ(LastError(), keErrorWrite);
    // The buffer whose write came up short keeps its whole block, not just the rest.
    EXPECT_TRUE(Holds(buffers[1], gknBlock));
}

TEST_F(AsyncFile, NothingIsDeliveredBehindAFailedRead) {
    gate.Hold();
    gate.Reverse();
    gate.Fail(1);
    // In reversed order the second block is read first and the first one then fails. The second is
    // withheld too, since a caller would otherwise take it for the first.
    ASSERT_OK(in.Read(NewBuffer()) && in.Read(NewBuffer()));
    gate.Release();

    EXPECT_FALSE(in.Flush());
    EXPECT_EQ(LastError(), keErrorRead);
    EXPECT_FALSE(in.IsEOS());
    for (const KSCBuffer& buffer : buffers)
        EXPECT_FALSE(buffer.IsPending() || buffer.IsReady());
}

TEST_F(AsyncFile, ARunThatReachesThePositionLimitFails) {
    fs::resize_file(inPath, KSCFile::gknPositionLimit + 1000);
    ASSERT_OK(in.Seek(KSCUINT64{KSCFile::gknPositionLimit - gknBlock}));
    // This read ends exactly at the limit and is still allowed. The next would start there and
    // fails, although the file has 1,000 bytes more.
    ASSERT_OK(in.Read(NewBuffer()) && in.Flush());

    EXPECT_FAILS(in.Read(NewBuffer()), keErrorSeek);
    EXPECT_EQ(LastExtra(), "(file <" + inPath + ">): " + KSCFile::gkszPositionLimitReason);
    EXPECT_TRUE(in.HasError());
    // Stopping at the limit must not look like the end of the stream, or a reader would take the
    // part for the whole.
    EXPECT_FALSE(in.IsEOS() || in.IsIOInProgress() || buffers[1].IsPending());

    ASSERT_OK(in.EvOpen());
    EXPECT_FAILS(in.Seek(-1, KSCFile::keFromBeginning), keErrorSeek);
}

TEST_F(AsyncFile, RetriesWhileTheHostIsBusyAndFailsWhenItRefuses) {
    // The waits between attempts run on this simulated clock, so the endless refusals below cost
    // no real time.
    KSCSimClock clock;
    gate.Refuse(EAGAIN, 20);
    EXPECT_OK(out.Write(Block(0)) && out.Flush());
    EXPECT_EQ(ReadFile(outPath), FirstBlocks(1));

    // The first is a refusal that waiting cannot cure. The second could pass, but here never does,
    // so the attempts must come to an end.
    for (const int refusal : {EINVAL, EAGAIN}) {
        ASSERT_OK(out.EvOpen());
        gate.Refuse(refusal, UINT32_MAX);
        testing::internal::CaptureStderr();
        EXPECT_FAILS(out.Write(Block(1)), keErrorWrite);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller tells the failure";
        EXPECT_EQ(LastExtra(), "(file <" + outPath + ">): " + std::strerror(refusal));
        EXPECT_FALSE(out.IsIOInProgress() || buffers.back().IsPending());
    }
}

// A host without a thread for the file now is unlikely to have one after a wait.
TEST_F(AsyncFile, FailsAtOnceWithTheHostsReasonWhenItsThreadCannotStart) {
    KSCSimClock clock;
    const NoThreads none;
    testing::internal::CaptureStderr();
    EXPECT_FAILS(out.Write(Block(0)), keErrorWrite);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LastExtra(), "(file <" + outPath + ">): " + std::strerror(EAGAIN));
    EXPECT_EQ(clock.Monotonic().count(), 0) << "it does not wait to try again";
    EXPECT_FALSE(out.IsIOInProgress() || buffers.back().IsPending());
}

TEST_F(AsyncFile, StreamOperationsWaitForASlotAndForTheirBytes) {
    ASSERT_OK(out.OpenFor(KSCFile::keAccessReadWrite));
    gate.Hold();
    for (uint32_t i = 0; i < gknSlots; ++i)
        ASSERT_OK(out.Write(Block(i)));
    // All sixteen slots are taken and the gate is held, so without this the next call would wait
    // for ever.
    gate.ReleaseSoon();
    EXPECT_OK(out.Put32(0x01020304));
    EXPECT_OK(out.Puts("text"));

    char text[8];
    EXPECT_OK(out.Rewind() && out.Verify(content.data(), gknSlots * gknBlock));
    EXPECT_EQ(out.Get32(), 0x01020304u);
    EXPECT_EQ(out.Gets(text, sizeof text), 4);
    EXPECT_STREQ(text, "text");

    EXPECT_OK(out.Seek(-2, KSCFile::keFromEnd));
    // Only 2 of the 4 bytes are left, and these calls succeed only with all of them.
    EXPECT_FAILS(out.Get(text, 4), keErrorRead);
    EXPECT_FAILS(out.Put(nullptr, 4), keErrorWrite);
}

TEST_F(AsyncFile, TheEndIncludesPostedWrites) {
    gate.Hold();
    EXPECT_EQ(out.Write("first ", 6), 6);
    EXPECT_OK(out.Rewind());
    gate.ReleaseSoon();
    // The end is at 6 although the first write has not reached the disk. Taken from the disk's
    // size, it would be 0 and overwrite the first word.
    EXPECT_EQ(out.Append("second", 6), 6);
    EXPECT_EQ(ReadText(outPath), "first second");
}

TEST_F(AsyncFile, SynchronousModeTransfersAtThePositionBeforeItReturns) {
    const SynchronousIO synchronous;
    KSCFileBinaryAsync file(inPath.c_str());
    EXPECT_TRUE(file.IsAsync());

    Bytes block(gknBlock);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_OK(file.Rewind());
        EXPECT_EQ(file.Read(block.data(), gknBlock), int{gknBlock});
        EXPECT_EQ(block, FirstBlocks(1));
    }
    EXPECT_OK(file.Seek(-1, KSCFile::keFromEnd));
    // A read cut short by the end returns 0 here, not 1, although the last byte has arrived in the
    // block.
    EXPECT_EQ(file.Read(block.data(), gknBlock), 0);
    EXPECT_EQ(block[0], content.back());
    EXPECT_TRUE(file.IsEOS());
}

TEST_F(AsyncFile, ServesTheNullDeviceAtOnce) {
    gate.Hold();
    out.SetFileName("nul:");
    // The gate is held, yet the buffer is done at once, so a write to the null device does not
    // wait for the host.
    EXPECT_OK(out.Write(Block(0)) && out.Put32(1));
    EXPECT_FALSE(buffers[0].IsPending() || buffers[0].IsReady());
    EXPECT_FAILS(out.Read(&buffers[0]), keErrorRead);
}

TEST_F(AsyncFile, WritesToAPipe) {
    ASSERT_EQ(mkfifo(outPath.c_str(), 0600), 0);
    // Opening the reading end without blocking succeeds before there is a writer, and the writer
    // then finds a reader and does not block either. The 200 bytes fit in the pipe, so the close
    // need not wait for the read below.
    const int reader = open(outPath.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_OK(out.Write(Block(0)) && out.Write(Block(1)) && out.EvClose());

    Bytes received(2 * gknBlock);
    EXPECT_EQ(read(reader, received.data(), received.size()), 2 * gknBlock);
    EXPECT_EQ(received, FirstBlocks(2));
    close(reader);
}

TEST_F(AsyncFile, ATemporaryFileLeavesALinkUnderItsNameAlone) {
    fs::create_symlink(inPath, outPath);
    {
        KSCFileBinaryAsync spool(outPath.c_str());
        // The file is to be removed when closed, so it must be one that this object created. A
        // name already in use, even by a link, is refused.
        spool.SetRemoveOnClose(TRUE);
        EXPECT_FAILS(spool.OpenFor(KSCFile::keAccessReadWrite), keErrorCreate);
        EXPECT_TRUE(spool.WasNameTaken());
    }
    // The spool is gone by now. Its destructor must not remove a name it did not create.
    EXPECT_TRUE(fs::is_symlink(outPath));
    EXPECT_EQ(ReadFile(inPath), content);
}
