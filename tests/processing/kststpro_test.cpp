/*
 * Checks how KSCTester drives a KSCTestable through its iterations, and what it shows, skips,
 * stops and reports on the way. ShowingTester records the display hooks as a string and can refuse
 * or interrupt a run, while Ramp is a test whose progress and simulated time per step are set by
 * the caller. Most expectations therefore come down to comparing a short trace such as "<ip>" or a
 * list of progress values.
 */
#include "common/kststpro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/kssimclock.h"
#include "support/errors.h"

namespace {

using namespace std::chrono_literals;

// Shows "<" at the start, "i" and "p" for progress in the two phases, and ">" at the end.
class ShowingTester : public KSCTester {
public:
    using KSCTester::KSCTester;

    std::string shown;
    std::vector<int> progress;
    bool more = true;
    // Counted down at each question and acted on at 0: with 0 the first question stops the run,
    // with 2 the third. A start at -1 moves away from 0 and so lets the run finish.
    int stepsBeforeStop = -1;

protected:
    void EvStartShow() override { shown += '<'; }
    void EvStopShow() override { shown += '>'; }
    void EvProgressShow() override {
        shown += IsInInitializePhase() ? 'i' : 'p';
        if (!IsInInitializePhase())
            progress.push_back(GetProcessProgress());
    }
    boolean_t EvMoreAsk() override { return more; }
    boolean_t EvIsStop() override { return stepsBeforeStop-- == 0; }
};

// Each step of its process phase takes `pace` and gains `gain`.
class Ramp : public KSCTestable {
public:
    Ramp(int gain, std::chrono::microseconds pace) : m_nGain(gain), m_pace(pace) {
        SetIterations(1);
    }

    int skipAt = -1;

protected:
    int EvSubInitialize() override { return gknPhaseComplete; }
    int EvSubProcess() override {
        // Time passes only here, on the simulated clock, so 10000 steps of 5 ms take no real 50
        // seconds.
        m_clock.Advance(m_pace);
        const int steps = static_cast<int>(GetSteps());
        // May exceed the full scale of 10000: a gain of 7000 gives 14000 on the second step, and
        // the tester shows 10000.
        return steps == skipAt ? Skip() : (steps + 1) * m_nGain;
    }

private:
    KSCSimClock m_clock;
    int m_nGain;
    std::chrono::microseconds m_pace;
};

TEST(Tester, RunsEachIterationOnceAndNeverAgain) {
    int calls = 0;
    KSCTestSimple test(
        [](uintptr_t count) -> boolean_t { return ++*reinterpret_cast<int*>(count); },
        reinterpret_cast<uintptr_t>(&calls));
    test.SetIterations(3);
    ShowingTester tester(&test);
    // The second run succeeds without calling the test, as its three iterations are already done.
    EXPECT_OK(tester.Run() && tester.Run());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(tester.shown, "<ip><ip><ip>");
}

TEST(Tester, ShowsNothingOfASkippedIterationButEndsOneThatWasShown) {
    KSCTestSkip skip;
    skip.SetIterations(2);
    ShowingTester skipping(&skip);
    EXPECT_OK(skipping.Run());
    EXPECT_EQ(skipping.shown, "");
    EXPECT_EQ(skip.GetIterationsDone(), 2u);

    Ramp ramp(1, 0ms);
    // Step 0 has been shown by the time step 1 skips, so the display still needs its closing ">".
    ramp.skipAt = 1;
    ShowingTester tester(&ramp);
    EXPECT_OK(tester.Run());
    EXPECT_EQ(tester.shown, "<ip>");
}

TEST(Tester, ShowsProgressByGainOrByTime) {
    // With gain 1 the first report is 1. Fine progress reports again after a gain of 100 (1, 101,
    // ..., 9901, 10000: 101 reports) or after 250 ms, which is 50 steps of 5 ms. Coarse progress
    // needs a gain of 1000 or a full second, hence 1001 and 201.
    const struct {
        bool coarse;
        int gain;
        std::chrono::microseconds pace;
        int second;
        size_t reports;
    } cases[] = {
        {false, 1, 0ms, 101, 101}, {true, 1, 0ms, 1001, 11},    {false, 1, 5ms, 51, 201},
        {true, 1, 5ms, 201, 51},   {true, 7000, 0ms, 10000, 2},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.second);
        Ramp ramp(each.gain, each.pace);
        ramp.SetProgressCoarse(each.coarse);
        ShowingTester tester(&ramp);
        EXPECT_OK(tester.Run());
        ASSERT_EQ(tester.progress.size(), each.reports);
        EXPECT_EQ(tester.progress[1], each.second);
        EXPECT_EQ(tester.progress.back(), 10000);
    }
}

TEST(Tester, TheUserCanStopItBeforeAnIterationOrAnyStep) {
    // -1 declines before the iteration starts; 0 and 2 interrupt it at the first and third step.
    // An interrupted iteration does not count as done.
    for (const int steps : {-1, 0, 2}) {
        Ramp ramp(1, 0ms);
        ShowingTester tester(&ramp);
        tester.more = steps >= 0;
        tester.stepsBeforeStop = steps;
        EXPECT_FAILS(tester.Run(), keErrorTestFailed);
        EXPECT_EQ(ramp.GetIterationsDone(), 0u);
    }
}

TEST(Tester, FailsWithTheErrorOfItsTest) {
    // A test without a function can be built and given iterations; it fails only when run.
    KSCTestSimple failing([](uintptr_t) { return kclFail(keErrorDevice); }, 0), empty(nullptr, 0);
    failing.SetIterations(1);
    empty.SetIterations(1);
    EXPECT_FAILS(KSCTester(&failing).Run(), keErrorDevice);
    EXPECT_FAILS(KSCTester(&empty).Run(), keErrorUnsupported);
    EXPECT_FAILS(KSCTester(nullptr).Run(), keErrorUnsupported);
    EXPECT_FAILS(kclMemoryDependencyTest(), keErrorUnsupported);
}

}  // namespace
