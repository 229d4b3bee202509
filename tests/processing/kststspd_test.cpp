/*
 * Measures disk speed on a simulated clock, so that byte counts and rates come out exact.
 * PacedTester sets the time budget, moves the clock each time the base class asks whether to stop,
 * and notes the result when a pass ends its display. The tests vary file size, pace and the two
 * flags of KSCTestDiskSpeed, the first for reading and the second for writing. When both are on,
 * writing comes first and leaves the file that is then read.
 */
#include "common/kststspd.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/ksfilasync.h"
#include "common/ksfilbin.h"
#include "common/kststpro.h"
#include "sim/kssimclock.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Runs the test with a budget of 10 s, on a clock that moves by `pace` before each step.
class PacedTester : public KSCTester {
public:
    PacedTester(KSCTestDiskSpeed& test, std::chrono::microseconds pace)
        : KSCTester(&test), m_test(test), m_pace(pace) {
        test.SetBudgetSeconds(10);
    }

    Texts results;
    std::vector<uint64_t> bytes;

protected:
    boolean_t EvIsStop() override {
        // The stop question comes before each step, which makes it the place to let time pass.
        // Without it the budget would never run out.
        m_clock.Advance(m_pace);
        return FALSE;
    }
    void EvStopShow() override {
        // Read at the end of the pass, before the next one starts its own count. A skipped pass
        // shows nothing and adds no entry.
        results.emplace_back(m_test.GetResultText().Text());
        bytes.push_back(m_test.GetBytesTransferred());
    }

private:
    KSCSimClock m_clock;
    KSCTestDiskSpeed& m_test;
    std::chrono::microseconds m_pace;
};

template <class File>
class DiskSpeedOn : public testing::Test {};
using Files = testing::Types<KSCFileBinary, KSCFileBinaryAsync>;
TYPED_TEST_SUITE(DiskSpeedOn, Files);

TYPED_TEST(DiskSpeedOn, WritesZerosAndReadsThemForTheWholeBudget) {
    const TempDir dir;
    TypeParam file(KSCFileName(dir.Path("speed").c_str()));
    // The buffer of 125,000 bytes is one megabit, so each step adds one megabit to the total.
    KSCTestDiskSpeed test(&file, 125'000, TRUE, TRUE);
    PacedTester tester(test, 1s);
    EXPECT_OK(tester.Run());

    // The tenth step finds the time up: nine megabits in ten seconds.
    EXPECT_EQ(tester.bytes, (std::vector<uint64_t>{1'125'000, 1'125'000}));
    EXPECT_EQ(tester.results, (Texts{"0.90 Mbit/s", "0.90 Mbit/s"}));
    EXPECT_TRUE(ReadFile(dir.Path("speed")) == Bytes(1'125'000));
}

TEST(DiskSpeed, ReadsAFileRoundAndRoundButEndsAtOneShorterThanTheBuffer) {
    // Nine reads of 1024 bytes in 10 s are 73,728 bits, about 0.007 Mbit/s, shown as 0.01. Of 2500
    // bytes the odd 452 at the end are left out of the count. A file of 1000 bytes ends the pass
    // after one step: 8000 bits in 1 ms are 8.00 Mbit/s, and with no time elapsed the rate is
    // given as 0.
    const struct {
        size_t size;
        std::chrono::microseconds pace;
        uint64_t bytes;
        const char* rate;
    } cases[] = {{2048, 1s, 9 * 1024, "0.01 Mbit/s"},
                 {2500, 1s, 9 * 1024, "0.01 Mbit/s"},
                 {1000, 1ms, 1000, "8.00 Mbit/s"},
                 {1000, 0s, 1000, "0.00 Mbit/s"}};
    for (const auto& each : cases) {
        const TempDir dir;
        KSCFileBinary file(dir.Write("speed", Bytes(each.size)).c_str());
        KSCTestDiskSpeed test(&file, 1024, TRUE, FALSE);
        PacedTester tester(test, each.pace);
        EXPECT_OK(tester.Run());
        EXPECT_EQ(tester.bytes, std::vector{each.bytes});
        EXPECT_EQ(tester.results, Texts{each.rate});
    }
}

TEST(DiskSpeed, CountsBeyondFourGigabytesAndSkipsAPassThatIsOff) {
    KSCFileBinary file("nul:");
    KSCTestDiskSpeed test(&file, 1 << 20, FALSE, TRUE);
    PacedTester tester(test, 2ms);
    EXPECT_OK(tester.Run());
    // 10 s hold 5000 steps of 2 ms and the last finds the time up. 4999 MiB are 5,241,831,424
    // bytes, which a 32-bit counter could not hold; the braces make the shift a 64-bit one as
    // well.
    EXPECT_EQ(tester.bytes, std::vector{uint64_t{4999} << 20});
}

TEST(DiskSpeed, SkipsReadingAFileThatIsNotThere) {
    const TempDir dir;
    KSCFileBinary file(dir.Path("absent").c_str());
    KSCTestDiskSpeed test(&file, 1024, TRUE, FALSE);
    PacedTester tester(test, 1s);
    EXPECT_OK(tester.Run());
    // The missing file is no error: the run succeeds and leaves no result.
    EXPECT_EQ(tester.results, Texts{});
}

TEST(DiskSpeed, FailsOnAFullDisk) {
    // On Linux this device refuses writes with "no space left".
    KSCFileBinary file("/dev/full");
    KSCTestDiskSpeed test(&file, 1024, TRUE, TRUE);
    EXPECT_FAILS(PacedTester(test, 1s).Run(), keErrorWrite);
}

TEST(DiskSpeed, ChecksItsBudgetAndBufferSize) {
    // The cases sit at the limits: a budget of 10 to 300 seconds is accepted, and a buffer needs
    // at least 1024 bytes.
    const std::tuple<uint32_t, uint32_t, teError> cases[] = {{9, 1024, keErrorRange},
                                                             {301, 1024, keErrorRange},
                                                             {10, 1023, keErrorNoMemory},
                                                             {300, 1024, keErrorNone}};
    KSCFileBinary file("nul:");
    for (const auto& [seconds, size, error] : cases) {
        KSCTestDiskSpeed test(&file, size, TRUE, TRUE);
        test.SetBudgetSeconds(seconds);
        // The last case expects no error, so one left by an earlier case must not linger.
        ResetError();
        EXPECT_EQ(test.Initialize(), error == keErrorNone);
        EXPECT_EQ(LastError(), error);
    }
}

}  // namespace
