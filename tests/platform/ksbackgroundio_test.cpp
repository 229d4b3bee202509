#include "platform/ksbackgroundio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace {

constexpr uint32_t gknBlock = 10;

// The host, except that nothing begins while it holds, and that it may refuse to queue.
class HoldingIO : public KSCHostIO {
public:
    HoldingIO() : m_pPrevious(Replace(this)) {}
    ~HoldingIO() override { Replace(m_pPrevious); }

    std::atomic<bool> holding = false;
    std::atomic<int> refusal = 0;
    std::atomic<std::thread::id> transferredOn{};
    std::atomic<pid_t> transferredOnTask = 0;

    int Admit(const trIORequest&) override { return refusal; }
    int64_t Transfer(const trIORequest& request) override {
        transferredOn = std::this_thread::get_id();
        transferredOnTask = gettid();
        return KSCHostIO::Transfer(request);
    }
    std::optional<size_t> ChooseNext(std::span<trIORequest* const> waiting) override {
        return holding ? std::nullopt : KSCHostIO::ChooseNext(waiting);
    }

private:
    KSCHostIO* const m_pPrevious;
};

struct Completed {
    const trIORequest* request;
    int64_t count;
};

std::mutex grCompletedLock;
std::vector<Completed> grCompleted;
std::atomic<size_t> gnCompleted = 0;  // for a test that must not make the thread wait for the lock

void Record(trIORequest* request, int64_t count) {
    {
        const std::lock_guard lock(grCompletedLock);
        grCompleted.push_back({request, count});
    }
    ++gnCompleted;
}

// What the kernel tells of a thread of this process: how often it gave up its core, and how long
// it has run.
struct trTaskCounts {
    uint64_t sleeps = 0;
    std::chrono::nanoseconds ran{};
};

trTaskCounts CountsOf(pid_t task) {
    const std::string folder = "/proc/self/task/" + std::to_string(task);
    trTaskCounts counts;
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:"))
            counts.sleeps = std::stoull(line.substr(line.find(':') + 1));
    }
    uint64_t ran = 0;
    std::ifstream(folder + "/schedstat") >> ran;
    counts.ran = std::chrono::nanoseconds(ran);
    return counts;
}

class BackgroundIO : public testing::Test {
protected:
    BackgroundIO() {
        grCompleted.clear();
        gnCompleted = 0;
    }
    ~BackgroundIO() override {
        io.Stop();
        close(file);
    }

    trIORequest* Request(uint32_t block) {
        return &requests.emplace_back(trIORequest{file, true, uint64_t{block} * gknBlock,
                                                  &content[block * gknBlock], gknBlock});
    }

    const TempDir dir;
    Bytes content = RandomBytes(100 * gknBlock);
    const std::string path = dir.Path("out");
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    HoldingIO host;
    std::deque<trIORequest> requests;
    KSCBackgroundIO io{Record};
};

TEST_F(BackgroundIO, CarriesOutWhatWaitsInOrderOnItsOwnThreadLessWhatWasWithdrawn) {
    host.holding = true;
    for (uint32_t i = 0; i < KSCBackgroundIO::gknMaxRequests; ++i)
        ASSERT_TRUE(io.Submit(Request(i)));

    errno = 0;
    EXPECT_FALSE(io.Submit(Request(KSCBackgroundIO::gknMaxRequests)));
    EXPECT_EQ(errno, EAGAIN);
    requests.pop_back();

    EXPECT_TRUE(io.Withdraw(&requests[10]));
    EXPECT_FALSE(io.Withdraw(&requests[10]));
    host.holding = false;
    io.Stop();

    ASSERT_EQ(grCompleted.size(), KSCBackgroundIO::gknMaxRequests - 1);
    for (size_t i = 0, block = 0; i < grCompleted.size(); ++i, ++block) {
        block += block == 10;
        EXPECT_EQ(grCompleted[i].request, &requests[block]) << i;
        EXPECT_EQ(grCompleted[i].count, gknBlock);
    }
    EXPECT_NE(host.transferredOn.load(), std::this_thread::get_id());
    EXPECT_FALSE(io.Withdraw(&requests[0]));

    // A hole of zeros where the withdrawn request would have written.
    Bytes expected(content.begin(), content.begin() + KSCBackgroundIO::gknMaxRequests * gknBlock);
    std::fill_n(&expected[10 * gknBlock], gknBlock, 0);
    EXPECT_TRUE(ReadFile(path) == expected);
}

TEST_F(BackgroundIO, StartsAgainAfterStoppingAndPassesOnARefusal) {
    for (const uint32_t block : {0, 1}) {
        ASSERT_TRUE(io.Submit(Request(block)));
        io.Stop();
        ASSERT_EQ(grCompleted.size(), block + 1);
        EXPECT_EQ(grCompleted.back().request, &requests.back());
    }

    host.refusal = EFBIG;
    errno = 0;
    EXPECT_FALSE(io.Submit(Request(2)));
    EXPECT_EQ(errno, EFBIG);
    io.Stop();
    EXPECT_EQ(grCompleted.size(), 2u);
}

// A file read or written in sequence submits its next request soon after the last completes, and
// the thread takes it without going to sleep. Once requests come slowly, it sleeps at once instead
// of spending its core on looking for them.
TEST_F(BackgroundIO, StaysAwakeWhileRequestsComeQuicklyAndSleepsAtOnceWhenTheyComeSlowly) {
    uint32_t block = 0;
    const auto submitAndAwait = [&] {
        const size_t before = gnCompleted;
        ASSERT_TRUE(io.Submit(Request(block++)));
        while (gnCompleted == before)
            std::this_thread::yield();
    };
    submitAndAwait();
    const pid_t task = host.transferredOnTask;

    constexpr int quick = 40;
    const trTaskCounts beforeQuick = CountsOf(task);
    for (int i = 0; i < quick; ++i)
        submitAndAwait();
    EXPECT_LT(CountsOf(task).sleeps - beforeQuick.sleeps, quick / 2u);

    // Each of these waits far longer than the thread looks; were it to look each time, it would
    // run for 200 us a wait.
    constexpr int slow = 40;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    submitAndAwait();
    const trTaskCounts beforeSlow = CountsOf(task);
    for (int i = 0; i < slow; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        submitAndAwait();
    }
    const trTaskCounts afterSlow = CountsOf(task);
    EXPECT_GE(afterSlow.sleeps - beforeSlow.sleeps, uint64_t{slow});
    EXPECT_LT(afterSlow.ran - beforeSlow.ran, slow * std::chrono::microseconds(100));

    io.Stop();
    EXPECT_EQ(grCompleted.size(), size_t{block});
    EXPECT_TRUE(ReadFile(path) == Bytes(content.begin(), content.begin() + block * gknBlock));
}

}  // namespace
