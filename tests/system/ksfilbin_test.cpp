/*
 * Exercises the binary file on real files, pipes, sockets and devices, in places side by side with
 * its asynchronous variant. The tests follow the position, size and end of a file through reads
 * and writes, and check the error code and the text that a failure leaves behind. Others replace
 * the host's I/O to record the disk space claimed ahead of writes, or to make transfers fail.
 * These replacements act on all files while they exist, so each is confined to a scope and
 * restores the previous host when it ends.
 */
#include "common/ksfilbin.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/ksbuffer.h"
#include "common/ksfilasync.h"
#include "platform/kshostio.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/iogate.h"

namespace fs = std::filesystem;

namespace {

// Both variants come back as the base class, so one test body can run on either.
std::unique_ptr<KSCFileBinary> NewFile(const std::string& name, bool async) {
    if (async)
        return std::make_unique<KSCFileBinaryAsync>(name.c_str());
    return std::make_unique<KSCFileBinary>(name.c_str());
}

// The bytes of disk space that a file holds.
uint64_t SpaceOf(const std::string& path) {
    struct stat status {};
    // The system counts these blocks in units of 512 bytes whatever the file system's own block
    // size. Unlike the file's size, the count includes space claimed past the end.
    return stat(path.c_str(), &status) == 0 ? uint64_t(status.st_blocks) * 512 : 0;
}

// Whether the file system of the directory takes claims of space ahead of a file's end.
bool TakesClaims(const TempDir& dir) {
    const std::string path = dir.Path("claim");
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    // Claims 1 MiB without changing the file's size. Where the file system lacks this the call
    // fails, and the test leaves out its check of the space held.
    const bool takes = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
    close(descriptor);
    fs::remove(path);
    return takes;
}

// The real host, for a disk with as much free as the test says. It keeps the claims that the
// writes make, each as its offset and size.
class ClaimsKept : public KSCHostIO {
public:
    // Installs itself and remembers the host it replaces. Two of these must therefore end in the
    // reverse order of their making, as scopes ensure.
    explicit ClaimsKept(uint64_t free) : m_uFree(free), m_pPrevious(Replace(this)) {}
    ~ClaimsKept() override { Replace(m_pPrevious); }

    std::optional<uint64_t> FreeSpace(int) override { return m_uFree; }
    int64_t Transfer(const trIORequest& request) override {
        if (request.claimSize > 0) {
            // An asynchronous file may transfer on another thread than the one that reads the
            // claims.
            const std::lock_guard lock(m_lock);
            m_claims.emplace_back(request.claimOffset, request.claimSize);
        }
        // The claim is only recorded on the way; the real host still carries out the request.
        return KSCHostIO::Transfer(request);
    }

    std::vector<std::pair<uint64_t, uint64_t>> Claims() {
        const std::lock_guard lock(m_lock);
        return m_claims;
    }

private:
    const uint64_t m_uFree;
    KSCHostIO* const m_pPrevious;
    std::mutex m_lock;
    std::vector<std::pair<uint64_t, uint64_t>> m_claims;
};

class BinaryFile : public testing::Test {
protected:
    const TempDir dir;
    const std::string path = dir.Path("file");
    KSCFileBinary file{path.c_str()};
    // Filled with zeros, so that a read of a few bytes leaves a terminated string.
    char text[16] = "";
};

}  // namespace

TEST_F(BinaryFile, OpensItselfAndTracksPositionSizeAndEnd) {
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.Size(), 10u);
    // From 10 back to 8, then three bytes on to 11: two are overwritten, one is added, and the
    // file holds 01234567xyz.
    EXPECT_OK(file.Seek(-2, KSCFile::keFromCurrent));
    EXPECT_OK(file.Put("xyz", 3));
    EXPECT_EQ(file.Tell(), 11u);
    EXPECT_OK(file.EvClose());
    EXPECT_EQ(file.Size(), 11u);
    EXPECT_EQ(file.Tell(), 0u);

    EXPECT_OK(file.Seek(-4, KSCFile::keFromEnd));
    EXPECT_EQ(file.Read(text, 4), 4);
    EXPECT_STREQ(text, "7xyz");
    // The read ended exactly at the end without asking for more. The end is noticed only when a
    // read comes up short, as the one for 16 bytes does below.
    EXPECT_FALSE(file.IsEOS());

    KSCBuffer buffer(16);
    EXPECT_OK(file.Rewind());
    file >> buffer;
    EXPECT_TRUE(buffer.IsReady() && file.IsEOS());
    EXPECT_EQ(buffer.GetFullness(), 11u);
    // At the end, reading into a buffer succeeds and leaves it empty, whereas Get fails because it
    // must deliver all its bytes.
    EXPECT_OK(file.Read(&buffer));
    EXPECT_FALSE(buffer.IsReady() || buffer.GetFullness());
    EXPECT_FAILS(file.Get(text, 1), keErrorRead);
}

TEST_F(BinaryFile, SaysWhyItCannotOpenOrTransfer) {
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessRead), keErrorOpen);
    EXPECT_EQ(LastExtra(), "(file <" + path + ">): No such file or directory");
    EXPECT_TRUE(file.HasError());
    EXPECT_FAILS(file.OpenFor(static_cast<KSCFile::teAccess>(3)), keErrorRange);
    EXPECT_FAILS(file.Write(text, 0) >= 0, keErrorRead);
    EXPECT_FAILS(file.Read(nullptr, 1) >= 0, keErrorWrite);

    file.SetFileName(dir.Path("absent/file").c_str());
    // The same missing path gives another code than above, because opening for writing would have
    // created the file.
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessWrite), keErrorCreate);
    EXPECT_EQ(LastExtra(), "(file <" + dir.Path("absent/file") + ">): No such file or directory");
    EXPECT_FALSE(file.IsOpen());

    for (const bool async : {false, true}) {
        const auto full = NewFile("/dev/full", async);
        EXPECT_FAILS(full->Put(text, 4), keErrorWrite);
        EXPECT_EQ(LastExtra(), "(file </dev/full>): No space left on device") << async;
    }
}

// A stream is read twice, and so it must come from something that gives the same bytes again and
// has an end: a pipe that a writer holds open, one that nobody writes, an endless device, a
// directory and a socket are refused at once, and what they hold is left for its reader.
TEST_F(BinaryFile, ReadsOnlyARegularFileOrABlockDevice) {
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // These three bytes stay in the pipe, and the read after the loop shows that no attempt has
    // consumed them.
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    const std::string socketPath = dir.Path("socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    // Leaves the last byte of the zeroed array alone, so the path stays terminated.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {fifo, "Is a pipe, not a regular file"},
        {"/proc/self/fd/" + std::to_string(ends[0]), "Is a pipe, not a regular file"},
        {"/dev/zero", "Is a character device, not a regular file"},
        {dir.Path(), "Is a directory"},
        {socketPath, "Is a socket, not a regular file"},
    };
    for (const auto& each : cases) {
        for (const bool async : {false, true}) {
            SCOPED_TRACE(each.name + (async ? " async" : ""));
            const auto special = NewFile(each.name, async);
            EXPECT_FAILS(special->OpenFor(KSCFile::keAccessRead), keErrorOpen);
            EXPECT_EQ(LastExtra(), "(file <" + each.name + ">): " + each.reason);
            EXPECT_TRUE(special->HasError() && !special->IsOpen());
            // Reading would open the file by itself, so the refusal must hold on this way too.
            EXPECT_EQ(special->Read(text, 1), KSCFile::gknTransferFailed);
        }
    }
    EXPECT_EQ(read(ends[0], text, sizeof text), 3);
    close(ends[0]);
    close(ends[1]);
    close(listener);

    // Writing goes anywhere, and a device of blocks reads like a file.
    KSCFileBinary sink("/dev/null");
    EXPECT_EQ(sink.Write(text, 4), 4);
    // The first block device is enough, and a host without one skips this check.
    for (const auto& entry : fs::directory_iterator("/dev")) {
        if (entry.is_block_file()) {
            KSCFileBinary device(entry.path().c_str());
            EXPECT_OK(device.OpenFor(KSCFile::keAccessRead)) << entry.path();
            break;
        }
    }
}

TEST_F(BinaryFile, AFullDiskFailsTheWriteAndThenSeekAndClose) {
    file.SetFileName("/dev/full");
    KSCBuffer buffer(text, sizeof text, FALSE);
    buffer.Full(8);

    EXPECT_FAILS(file.Write(&buffer), keErrorWrite);
    // A failed write leaves the buffer full, so its data is not lost.
    EXPECT_EQ(buffer.GetFullness(), 8u);
    // The failure stays with the file: moving and closing fail as well, until it is opened again.
    EXPECT_FAILS(file.Rewind(), keErrorSeek);
    EXPECT_FALSE(file.EvClose());
    EXPECT_OK(file.EvOpen());
}

// The file system then allocates the file in large pieces.
TEST_F(BinaryFile, ClaimsSpaceAheadOfItsWritesAndGivesBackWhatIsPastTheEnd) {
    constexpr uint32_t block = 1 << 20;
    constexpr uint64_t plenty = uint64_t{8} << 30;
    constexpr uint64_t little = uint64_t{100} << 20;
    const Bytes content = RandomBytes(9 * block);
    const bool takesClaims = TakesClaims(dir);
    // What the file holds on the disk while it is open.
    const auto written = [&](const std::string& name, bool async) {
        const std::unique_ptr<KSCFileBinary> out = NewFile(name, async);
        for (uint32_t offset = 0; offset < content.size(); offset += block)
            EXPECT_EQ(out->Write(&content[offset], block), int{block});
        // Asynchronous writes may still be under way, and the size and space below count only once
        // they are done.
        out->WaitForAllRequests();
        EXPECT_EQ(fs::file_size(name), content.size());
        // Must be measured before the close, which gives back what lies past the end.
        const uint64_t held = SpaceOf(name);
        EXPECT_OK(out->EvClose());
        EXPECT_EQ(ReadFile(name), content);
        return held;
    };
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        const std::string name = dir.Path(async ? "async" : "sync");
        {
            ClaimsKept host(plenty);
            const uint64_t held = written(name, async);

            // One claim follows the other from the start. Each is made by a write that passes the
            // end of the one before, and reaches no further past that write's end than the file
            // then holds, nor than 8 MiB. At the end they reach 4 MiB past what was written.
            const auto claims = host.Claims();
            ASSERT_FALSE(claims.empty());
            uint64_t claimedTo = 0;
            for (const auto& [offset, size] : claims) {
                EXPECT_EQ(offset, claimedTo);
                const uint64_t writeEnd = offset + block;
                // With writes of 1 MiB, the largest claims allowed run from 0 to 2, from 2 to 6
                // and from 6 to 14 MiB. The limit of 8 MiB past the write takes over once the
                // write ends beyond 8 MiB.
                EXPECT_LE(offset + size, std::min(2 * writeEnd, writeEnd + 8 * block));
                claimedTo = offset + size;
            }
            EXPECT_GT(claimedTo, content.size() + 4 * block);
            if (takesClaims) {
                // 9 MiB are written, so more than 13 MiB must be held at this point.
                EXPECT_GT(held, content.size() + 4 * block);
            }
            // The file is closed now, and less than one block may remain beyond its content.
            EXPECT_LT(SpaceOf(name), content.size() + block);
        }

        // Space that one file has claimed is not free for the others, so where little is free
        // nothing is claimed.
        ClaimsKept host(little);
        EXPECT_LT(written(name, async), content.size() + block);
        EXPECT_TRUE(host.Claims().empty());
    }

    // A file that is not written from its start claims nothing.
    ClaimsKept host(plenty);
    // The loop has left 9 MiB in this file, so the append starts there and not at 0.
    const std::string name = dir.Path("sync");
    KSCFileBinary appended(name.c_str());
    ASSERT_EQ(appended.Append(content.data(), block), int{block});
    EXPECT_OK(appended.EvClose());
    EXPECT_TRUE(host.Claims().empty());
    EXPECT_LT(SpaceOf(name), content.size() + 2 * block);
}

TEST_F(BinaryFile, ASpaceThatCannotBeGivenBackFailsTheCloseUnlessTheDiskCannotPunchAtAll) {
    // The real host with plenty of room, whose giving back fails.
    class Refusing : public ClaimsKept {
    public:
        // Reports 8 GiB free, as without claims there would be nothing to give back and the test
        // would prove nothing.
        Refusing(int error) : ClaimsKept(uint64_t{8} << 30), m_nError(error) {}
        int GiveBack(int, uint64_t, uint64_t) override { return m_nError; }

    private:
        const int m_nError;
    };
    const Bytes content = RandomBytes(1 << 20);
    for (const int error : {EIO, EOPNOTSUPP}) {
        SCOPED_TRACE(error);
        Refusing host(error);
        KSCFileBinary out(path.c_str());
        ASSERT_EQ(out.Write(content.data(), content.size()), int(content.size()));
        ASSERT_FALSE(host.Claims().empty());
        // A disk that cannot punch holes is no reason to fail a file that is complete. An I/O
        // error is, though the content is intact in both cases.
        if (error == EOPNOTSUPP) {
            EXPECT_OK(out.EvClose());
        } else {
            EXPECT_FAILS(out.EvClose(), keErrorClose);
            EXPECT_THAT(LastExtra(), testing::HasSubstr(std::strerror(EIO)));
        }
        EXPECT_EQ(ReadFile(path), content);
    }
}

TEST_F(BinaryFile, AChainOfTransfersKeepsTheFailureOfEach) {
    char bytes[] = "abcd";
    KSCBuffer buffer(bytes, 4, FALSE);
    buffer.Full(4);
    IOGate gate;
    gate.Fail();
    file << buffer;
    // The operators return the file and not a result, so the file has to remember the failure for
    // a caller who looks after the chain.
    EXPECT_TRUE(file.HasError());
    EXPECT_EQ(LastError(), keErrorWrite);

    // Clears the write error, so that the next check sees the code of the read alone. The gate
    // still fails transfers.
    ResetError();
    KSCFileBinary input(dir.Write("in", "abcd").c_str());
    input >> buffer;
    EXPECT_TRUE(input.HasError());
    EXPECT_EQ(LastError(), keErrorRead);
}

TEST_F(BinaryFile, VerifiesWhatItWrites) {
    ASSERT_OK(file.OpenFor(KSCFile::keAccessReadWrite));
    EXPECT_OK(file.WriteVerify("abcd", 4, FALSE));
    EXPECT_OK(file.WriteVerify("efgh", 4, TRUE));
    EXPECT_EQ(file.Tell(), 8u);
    EXPECT_OK(file.Rewind());
    EXPECT_FAILS(file.Verify("abXd", 4), keErrorVerify);
    // The failed comparison has moved the position on to 4. From there only four bytes are left,
    // so asking for five is a read error, not a mismatch.
    EXPECT_FAILS(file.Verify("efghi", 5), keErrorRead);

    IOGate gate;
    gate.Shorten();
    // A write that the host cuts short has a code of its own, apart from a mismatch found in
    // reading back.
    EXPECT_FAILS(file.WriteVerify("ijkl", 4, FALSE), keErrorShortWrite);
}

TEST_F(BinaryFile, AppendingNeverTruncates) {
    dir.Write("file", "kept");
    EXPECT_EQ(file.Append("+1", 2), 2);
    EXPECT_OK(file.EvClose());
    EXPECT_EQ(ReadText(path), "kept+1");

    // Whether this succeeds depends on the user's privileges.
    fs::permissions(path, fs::perms::owner_write);
    file.Append("+2", 2);
    file.FileAppend("+3", 2);
    // Gives the owner reading back, which the check below needs. Whether or not the appends went
    // through, the earlier text must be there.
    fs::permissions(path, fs::perms::owner_all);
    EXPECT_TRUE(ReadText(path).starts_with("kept+1"));

    EXPECT_OK(file.Remove());
    EXPECT_FALSE(file.Exists());
}

TEST_F(BinaryFile, KnowsLargeSizesButRefusesLargePositions) {
    // About 4.5 GiB, more than 32 bits can hold. Resizing makes the file sparse, so it needs
    // hardly any disk space.
    constexpr uint64_t size = 0x1'2345'6789;
    fs::resize_file(dir.Write("file", ""), size);
    EXPECT_EQ(file.Size(), size);

    EXPECT_OK(file.Seek(KSCUINT64{0x7FFFFFFF}));
    EXPECT_FAILS(file.Seek(KSCUINT64{0x80000000}), keErrorSeek);
    EXPECT_THAT(LastExtra(), testing::MatchesRegex("\\(file <" + path + ">\\): .*2 GiB.*"));
    // The first number is the upper half. Looking at the lower half alone would take this for
    // position 0 and accept it.
    EXPECT_FAILS(file.Seek(KSCUINT64{1, 0}), keErrorSeek);
    EXPECT_FAILS(file.Seek(0x80000000, KSCFile::keFromBeginning), keErrorSeek);
    EXPECT_FAILS(file.Seek(0, static_cast<KSCFile::teFrom>(3)), keErrorSeek);
    // Four refused seeks have left the position where the last good one put it.
    EXPECT_EQ(file.Tell(), 0x7FFFFFFFu);

    // The end itself can be reached even past the limit that the seeks above are held to.
    EXPECT_OK(file.Seek(0, KSCFile::keFromEnd));
    EXPECT_EQ(file.Tell(), size);
}

TEST_F(BinaryFile, TheNullDeviceLastsUntilTheFileIsClosed) {
    // The device name counts even behind a directory and before a suffix, so no file of that name
    // appears in the directory.
    file.SetFileName(dir.Path("nul:x").c_str());
    EXPECT_EQ(file.Write("gone", 4), 4);
    EXPECT_OK(file.Seek(5, KSCFile::keFromBeginning));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_FAILS(file.Read(text, 4) >= 0, keErrorRead);
    // The file must be closed before it can leave the null device for the new name.
    file.EvClose();

    file.SetFileName(path.c_str());
    EXPECT_OK(file.Put("real", 4));
    EXPECT_EQ(ReadText(path), "real");
}

TEST(TemporaryFile, IsOnTheDiskOnlyWhileOpenAndForItsOwnerAlone) {
    KSCFileBinaryTemp file;
    EXPECT_STRNE(file.Text(), KSCFileBinaryTemp().Text());
    EXPECT_TRUE(file.IsA(keClassFileBinaryTemp) && file.IsA(keClassFileBinary));
    EXPECT_FALSE(fs::exists(file.Text()));
    // Closing succeeds although the file was never opened and does not exist.
    EXPECT_OK(file.EvClose());

    EXPECT_OK(file.Put("data", 4));
    EXPECT_EQ(fs::status(file.Text()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // Opening for reading alone closes the file first, and closing removes it, so there is nothing
    // left to open.
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessRead), keErrorOpen);
    EXPECT_FALSE(fs::exists(file.Text()));
}
