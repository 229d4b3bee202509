#include "common/ksthread.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "sim/kssimclock.h"
#include "support/errors.h"
#include "support/nothreads.h"

namespace {

class Worker : public KSCThread {
public:
    ~Worker() override { DisableThread(); }

    void SwitchOn() { m_bThreadEnabled = true; }

    std::function<bool()> body = [this] {
        while (!IsTerminationRequested())
            GoToSleep();
        return true;
    };
    bool veto = false;

protected:
    boolean_t EvThread() override { return body(); }
    boolean_t EvThreadTerminating() override { return !veto; }
};

TEST(Thread, WithoutAWorkerNothingBlocks) {
    Worker thread;
    thread.veto = true;
    thread.EnableThread();
    EXPECT_FALSE(thread.IsThreadEnabled() || thread.IsThreadAlive());
    EXPECT_TRUE(thread.KillThread());
    EXPECT_FALSE(thread.GoToSleep() || thread.AwakenThread());
    thread.WaitForThreadCompletion();
    thread.SuspendThread();
    EXPECT_TRUE(thread.ResumeThread());
}

TEST(Thread, RunsItsBodyElsewhereAndIsGoneWhenThatReturns) {
    Worker thread;
    int id = 0;
    thread.body = [&] {
        id = thread.GetThreadID();
        EXPECT_TRUE(thread.IsChildThread() && !thread.IsParentThread());
        return kclFail(keErrorRead, "on the worker");
    };
    testing::internal::CaptureStdout();
    EXPECT_OK(thread.BeginThread());
    EXPECT_TRUE(thread.IsParentThread() && !thread.IsChildThread());
    thread.WaitForThreadCompletion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Started Thread" + std::to_string(id) + "\n");
    EXPECT_EQ(thread.GetThreadID(), KSCThread::kNoThreadID);
    EXPECT_EQ(thread.GetThreadError().GetCode(), keErrorRead);

    thread.body = [] { return true; };
    EXPECT_OK(thread.BeginThread());
    thread.WaitForThreadCompletion();
    EXPECT_EQ(thread.GetThreadError().GetCode(), keErrorNone);
}

TEST(Thread, AWakeUpJustBeforeTheSleepIsNotLost) {
    Worker thread;
    std::promise<void> woken, slept;
    thread.body = [&] {
        woken.get_future().wait();
        thread.GoToSleep();
        slept.set_value();
        return true;
    };
    const auto hasSlept = slept.get_future();
    ASSERT_OK(thread.BeginThread());
    EXPECT_FALSE(thread.AwakenThread());
    woken.set_value();
    EXPECT_EQ(hasSlept.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    thread.WaitForThreadCompletion();
}

TEST(Thread, KillingEndsASleepingWorkerUnlessVetoed) {
    Worker thread;
    thread.SetStackSize(65536);
    ASSERT_OK(thread.BeginThread());
    while (!thread.AwakenThread())
        std::this_thread::yield();
    thread.SetStackSize(1);
    EXPECT_EQ(thread.GetStackSize(), 65536u);

    thread.veto = true;
    EXPECT_FALSE(thread.KillThread());
    EXPECT_TRUE(thread.IsThreadAlive());
    thread.veto = false;
    EXPECT_TRUE(thread.KillThread());
    EXPECT_FALSE(thread.IsThreadAlive() || thread.IsTerminationRequested());
}

TEST(Thread, AWorkerThatSatisfiesTheRequestEndsOnTheSpotAndUnwinds) {
    Worker thread;
    const auto resource = std::make_shared<int>();
    thread.body = [&]() -> bool {
        const auto held = resource;
        for (;;) {
            thread.GoToSleep();
            thread.SatisfyThreadTermination();
        }
    };
    ASSERT_OK(thread.BeginThread());
    thread.DisableThread();
    EXPECT_FALSE(thread.IsThreadAlive());
    EXPECT_EQ(resource.use_count(), 1);
}

TEST(Thread, ReportsAHostThatRefuses) {
    Worker thread;
    const NoThreads refusal;
    EXPECT_FAILS(thread.BeginThread(), keErrorSystemCall);
    EXPECT_FALSE(thread.IsThreadAlive());
}

TEST(Thread, YieldsWholeTicksOnlyWithTheOptionOn) {
    KSCSimClock clock;
    Worker thread;
    thread.YieldToAnyThread(25);
    EXPECT_EQ(clock.Monotonic().count(), 0);
    thread.SwitchOn();
    thread.YieldToAnyThread(25);
    EXPECT_EQ(clock.Monotonic().count(), 20000);
}

TEST(Thread, ConvertsPrioritiesByBand) {
    const std::tuple<int, int, int> cases[] = {{29, 8, 6},  {30, 6, 4},  {39, 6, 4},  {40, 4, 2},
                                               {127, 4, 2}, {128, 2, 5}, {254, 2, 5}, {255, 8, 6}};
    for (const auto& [host, priority, priorityClass] : cases) {
        EXPECT_EQ(KSCThread::PriorityFromOS(host), priority) << host;
        EXPECT_EQ(KSCThread::PriorityClassFromOS(host), priorityClass) << host;
    }
    for (const auto& [priority, host] : {std::pair{2, 191}, {4, 83}, {6, 34}, {7, 31}, {8, 127}})
        EXPECT_EQ(KSCThread::PriorityToOS(KSCThread::tkePriority(priority)), host);

    Worker thread;
    thread.SetThreadPriority(KSCThread::kePriorityLow);
    thread.CopyThreadPriority(KSCHostThread::CurrentID());
    EXPECT_EQ(thread.GetThreadPriority(), KSCThread::kePriorityNormal);
}

}  // namespace
