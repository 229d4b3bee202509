/*
 * Checks KSCHostIO::Transfer on real descriptors: pipes, a regular file, /dev/full and a
 * directory. The tests go through the Transfer helper, which builds the request, and compare the
 * returned count and the bytes that moved. Where a transfer has to wait, a second thread feeds or
 * drains the pipe, and an Interrupter may break the wait with signals. Those threads use the pipe
 * and buffers of the test body, which therefore joins them before it returns.
 */
#include "platform/kshostio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "support/files.h"

namespace {

using namespace std::chrono_literals;

// The default capacity of a Linux pipe. A write of 16 times this cannot fit and has to wait for
// the reader.
constexpr size_t gknPipeCapacity = 65536;

// Both ends of a pipe, closed when it goes.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(m_ends, O_CLOEXEC), 0); }
    ~Pipe() {
        CloseReader();
        CloseWriter();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Reader() const { return m_ends[0]; }
    int Writer() const { return m_ends[1]; }
    void CloseReader() { Close(m_ends[0]); }
    void CloseWriter() { Close(m_ends[1]); }

private:
    // Leaves -1 behind, so that a test may close one end early and the destructor then skips it.
    // Closing the same number twice could hit a descriptor opened since.
    static void Close(int& end) {
        if (end >= 0)
            close(end);
        end = -1;
    }

    int m_ends[2] = {-1, -1};
};

// Signals the thread that made it every millisecond, with a handler that lets no system call
// restart, so that whatever that thread waits for is interrupted again and again.
class Interrupter {
public:
    // The flags stay zero, without SA_RESTART, so a blocked call returns early. The handler is set
    // before the thread starts, because the default action of SIGUSR1 ends the process.
    Interrupter() {
        struct sigaction action {};
        action.sa_handler = [](int) { ++gnDelivered; };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &m_previous);
        // The capture is evaluated in the constructing thread; pthread_self() inside the body
        // would name the signaller itself.
        m_signaller = std::thread([this, target = pthread_self()] {
            while (!m_bStopping) {
                pthread_kill(target, SIGUSR1);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~Interrupter() {
        // The signaller has ended before the old action comes back, so no signal is sent under
        // that action.
        m_bStopping = true;
        m_signaller.join();
        sigaction(SIGUSR1, &m_previous, nullptr);
    }
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    static int Delivered() { return gnDelivered; }

private:
    // Static, since a signal handler can capture nothing. It is never reset, so a test compares it
    // with an earlier value.
    static inline std::atomic<int> gnDelivered = 0;

    struct sigaction m_previous {};
    std::atomic<bool> m_bStopping = false;
    std::thread m_signaller;
};

// Without an offset the transfer uses the descriptor's own position, the only way that works on a
// pipe. The size is narrowed to 32 bits and has to fit.
int64_t Transfer(int descriptor, bool write, void* data, size_t size,
                 std::optional<uint64_t> offset = {}) {
    return KSCHostIO::Get().Transfer(
        {descriptor, write, offset, data, static_cast<uint32_t>(size)});
}

TEST(HostIO, AReadGathersPiecesThroughInterruptionsAndIsShortOnlyAtTheEnd) {
    const Bytes content = RandomBytes(100'000);
    Pipe pipe;
    std::thread writer([&] {
        // The reader waits meanwhile, and is interrupted.
        std::this_thread::sleep_for(20ms);
        for (size_t done = 0; done < content.size(); done += 1000) {
            ASSERT_EQ(write(pipe.Writer(), &content[done], 1000), 1000);
            if (done % 10'000 == 0)
                std::this_thread::sleep_for(2ms);
        }
        // Without this the second read would wait forever for the last 20,000 of its 60,000 bytes,
        // as this process itself holds the writing end open.
        pipe.CloseWriter();
    });

    Bytes received(60'000);
    {
        const int before = Interrupter::Delivered();
        const Interrupter interrupter;
        EXPECT_EQ(Transfer(pipe.Reader(), false, received.data(), received.size()), 60'000);
        EXPECT_GT(Interrupter::Delivered(), before);
    }
    EXPECT_TRUE(std::equal(received.begin(), received.end(), content.begin()));

    EXPECT_EQ(Transfer(pipe.Reader(), false, received.data(), received.size()), 40'000);
    EXPECT_TRUE(std::equal(content.begin() + 60'000, content.end(), received.begin()));
    EXPECT_EQ(Transfer(pipe.Reader(), false, received.data(), received.size()), 0);
    writer.join();
}

TEST(HostIO, AWriteDeliversEverythingToASlowReaderThroughInterruptions) {
    const Bytes content = RandomBytes(16 * gknPipeCapacity);
    Pipe pipe;
    Bytes received(content.size());
    std::thread reader([&] {
        std::this_thread::sleep_for(20ms);
        for (size_t done = 0; done < received.size();) {
            const ssize_t count = read(pipe.Reader(), &received[done], 4096);
            ASSERT_GT(count, 0);
            done += static_cast<size_t>(count);
            // Pauses once every 262,144 bytes. A read adds at most 4096, so the count cannot jump
            // over this range, even after short reads.
            if (done % (4 * gknPipeCapacity) < 4096)
                std::this_thread::sleep_for(5ms);
        }
    });
    {
        const Interrupter interrupter;
        EXPECT_EQ(
            Transfer(pipe.Writer(), true, const_cast<uint8_t*>(content.data()), content.size()),
            int64_t(content.size()));
    }
    reader.join();
    EXPECT_TRUE(received == content);
}

// The reader stops after a last read that began below 2 capacities and took at most 1, so it has
// fewer than 3. The pipe holds at most 1 more, which gives the upper bound of 4.
TEST(HostIO, AWriteThatBreaksOffAnswersWhatArrivedAndOneThatMovesNothingFails) {
    // A broken pipe is to fail the write, not to end the test.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);

    const Bytes content = RandomBytes(16 * gknPipeCapacity);
    Pipe pipe;
    std::thread reader([&] {
        Bytes part(gknPipeCapacity);
        for (size_t done = 0; done < 2 * gknPipeCapacity;) {
            const ssize_t count = read(pipe.Reader(), part.data(), part.size());
            ASSERT_GT(count, 0);
            done += static_cast<size_t>(count);
        }
        pipe.CloseReader();
    });
    const int64_t count =
        Transfer(pipe.Writer(), true, const_cast<uint8_t*>(content.data()), content.size());
    reader.join();
    EXPECT_GE(count, int64_t{2 * gknPipeCapacity});
    EXPECT_LE(count, int64_t{4 * gknPipeCapacity});

    EXPECT_EQ(Transfer(pipe.Writer(), true, const_cast<uint8_t*>(content.data()), 1),
              KSCHostIO::gknFailed);
    // The action for SIGPIPE belongs to the whole process, so it is put back for the tests that
    // follow.
    sigaction(SIGPIPE, &previous, nullptr);

    // Every write to this device fails for lack of space.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(Transfer(full, true, const_cast<uint8_t*>(content.data()), 10), KSCHostIO::gknFailed);
    close(full);
}

TEST(HostIO, APositionedTransferLeavesTheDescriptorWhereItWas) {
    const TempDir dir;
    const Bytes content = RandomBytes(1000);
    const std::string path = dir.Write("file", content);
    const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lseek(file, 5, SEEK_SET), 5);

    Bytes block(10);
    EXPECT_EQ(Transfer(file, false, block.data(), block.size(), 100), 10);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), &content[100]));
    // The file ends at 1000, so 5 bytes are left from 995. A start beyond the end gives 0, which
    // is not a failure.
    EXPECT_EQ(Transfer(file, false, block.data(), block.size(), 995), 5);
    EXPECT_EQ(Transfer(file, false, block.data(), block.size(), 2000), 0);
    EXPECT_EQ(Transfer(file, true, block.data(), block.size(), 1500), 10);
    // Still the 5 set at the start, after three reads and a write elsewhere.
    EXPECT_EQ(lseek(file, 0, SEEK_CUR), 5);

    // Without a position, the descriptor's own advances.
    EXPECT_EQ(Transfer(file, false, block.data(), block.size()), 10);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), &content[5]));
    EXPECT_EQ(lseek(file, 0, SEEK_CUR), 15);
    close(file);

    // A directory can be opened for reading, but read() on it fails.
    const int directory = open(dir.Path().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(Transfer(directory, false, block.data(), block.size()), KSCHostIO::gknFailed);
    close(directory);
}

}  // namespace
