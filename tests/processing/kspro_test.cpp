#include "common/kspro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "support/errors.h"
#include "support/loggingprocessor.h"
#include "support/nothreads.h"

namespace {

class Processor : public testing::Test {
protected:
    std::string log;
    LoggingProcessor a{'a', log}, b{'b', log}, c{'c', log};
};

TEST_F(Processor, AChainTakesEachStepTailFirstButProcessesHeadFirst) {
    b.DependUpon(&a);
    c.DependUpon(&b);
    c.stepsLeft = 2;

    EXPECT_OK(a.Start() && a.Start() && a.Initialize());
    EXPECT_EQ(TakeLog(log), "Ic Ib Ia Sc Sb Sa");
    EXPECT_OK(a.Process());
    EXPECT_EQ(TakeLog(log), "Pa Pb Pc");
    EXPECT_OK(a.Process());
    EXPECT_EQ(TakeLog(log), "Pc");
    EXPECT_OK(a.Close() && a.Close() && a.Stop());
    EXPECT_EQ(TakeLog(log), "Tc Tb Ta Cc Cb Ca");
}

TEST_F(Processor, RollsBackOnlyItsOwnFailedStep) {
    b.DependUpon(&a);
    a.failing = "I";
    EXPECT_FALSE(a.Start());
    EXPECT_EQ(TakeLog(log), "Ib Ia Ca");
    EXPECT_FALSE(a.IsInitialized());

    a.failing = "S";
    EXPECT_FALSE(a.Start());
    EXPECT_EQ(TakeLog(log), "Ia Sb Sa Ta");
    EXPECT_TRUE(a.IsInitialized() && !a.IsStarted() && b.IsStarted());
}

TEST_F(Processor, ClosesCompletelyThoughAHookFails) {
    for (const char* failing : {"T", "C"}) {
        a.failing = failing;
        EXPECT_OK(a.Start());
        EXPECT_FALSE(a.Close());
        EXPECT_EQ(TakeLog(log), "Ia Sa Ta Ca");
        EXPECT_FALSE(a.IsInitialized());
    }
}

TEST_F(Processor, AFailingDependentEndsTheBroadcastButNotItsProvidersStep) {
    EXPECT_OK(a.Start() && c.Start());
    b.DependUpon(&a);
    c.DependUpon(&a);
    EXPECT_TRUE(a.Process());
    EXPECT_EQ(log, "Ia Sa Ic Sc Pa");
    EXPECT_EQ(LastError(), keErrorWrongState);
}

TEST_F(Processor, ACycleAndAHookThatCallsItsDriverRunEachHookOnce) {
    a.DependUpon(&b);
    b.DependUpon(&a);
    a.stepsLeft = b.stepsLeft = 5;
    a.during = [&](char hook) { EXPECT_TRUE(hook != 'S' || a.Start()); };
    EXPECT_OK(a.Start() && a.Process() && a.Close());
    EXPECT_EQ(log, "Ib Ia Sb Sa Pa Pb Tb Ta Cb Ca");
}

TEST_F(Processor, HooksSeeThePromisedState) {
    std::string states;
    a.during = [&](char) { states += a.IsStarted() ? 's' : a.IsInitialized() ? 'i' : '-'; };
    EXPECT_OK(a.Run());
    a.failing = "I";
    EXPECT_FALSE(a.Initialize());
    EXPECT_EQ(log, "Ia Sa Pa Ta Ca Ia Ca");
    EXPECT_EQ(states, "iisi-ii");
}

TEST_F(Processor, AFailedRunLeavesItStartedAndDestructionReachesNoHook) {
    {
        LoggingProcessor failing('f', log);
        b.DependUpon(&failing);
        failing.stepsLeft = 5;
        failing.during = [&](char) { failing.failing = failing.stepsLeft == 3 ? "P" : ""; };
        EXPECT_FALSE(failing.Run());
        EXPECT_EQ(TakeLog(log), "Ib If Sb Sf Pf Pb Pf");
        EXPECT_TRUE(failing.IsStarted());
    }
    EXPECT_EQ(log, "Tb Cb");
}

TEST_F(Processor, ATeardownThatFailsAfterAFailedStepReportsTheStep) {
    // The step fails for want of data, and then stopping and closing refuse to rewind.
    const std::map<char, teError> codes = {
        {'P', keErrorRead}, {'T', keErrorSeek}, {'C', keErrorSeek}};
    a.during = [&](char hook) {
        if (a.failing.find(hook) != std::string::npos)
            kclFail(codes.at(hook));
    };
    a.stepsLeft = 5;
    a.failing = "PTC";
    EXPECT_FALSE(a.Go());
    EXPECT_FALSE(a.Close());
    EXPECT_EQ(LastError(), keErrorRead);

    // A new run without a failed step: the teardown's own failure.
    a.failing = "T";
    EXPECT_OK(a.Start() && a.Process());
    EXPECT_FALSE(a.Stop());
    EXPECT_EQ(LastError(), keErrorSeek);
}

TEST_F(Processor, WorksAndReportsProgressOnlyWhileStarted) {
    EXPECT_OK(a.Initialize());
    EXPECT_FAILS(a.Process(), keErrorWrongState);
    EXPECT_FALSE(a.EvMessage(0, 0));
    EXPECT_EQ(a.GetProgress(), 0);
    EXPECT_OK(a.Start());
    EXPECT_EQ(a.GetProgress(), 1);
    EXPECT_TRUE(a.EvMessage(0, 0));
    EXPECT_FALSE(a.EvMessage(0, 0));
    EXPECT_EQ(a.GetProgress(), 10000);
}

TEST_F(Processor, IsAProcessorAndLockableAndNothingElse) {
    for (int id = 0; id <= keClassNone; ++id)
        EXPECT_EQ(a.IsA(teKSClassID(id)), id == 118 || id == 54) << id;
}

TEST_F(Processor, ACopyHasTheNameAndStateAndRunsEvenIfMadeInAHook) {
    LoggingProcessor source('s', log, "source");
    source.during = [&](char) { b.Copy(source); };
    EXPECT_OK(source.Start() && source.Process());
    EXPECT_STREQ(b.Name().Text(), "source");
    EXPECT_OK(b.Process());
    EXPECT_EQ(log, "Is Ss Ps Pb");
}

// ---- Initializers ----

using Initializer = Logging<KSCProcessorInitializer>;

TEST_F(Processor, KnowsItsLiveInitializers) {
    EXPECT_TRUE(a.AddInitializer(nullptr));
    EXPECT_EQ(a.GetInitializers(), nullptr);
    {
        Initializer first('1', log, a), second('2', log, &a), stranger('3', log, nullptr);
        EXPECT_FALSE(a.RemoveInitializer(&stranger));
        a.Copy(a);
        b.Copy(a);
        EXPECT_EQ(a.GetInitializers()->Count(), 2u);
        EXPECT_EQ(b.GetInitializers()->NthItem(1), &second);
    }
    EXPECT_EQ(a.GetInitializers(), nullptr);
    EXPECT_EQ(b.GetInitializers(), nullptr);
}

TEST_F(Processor, AnInitializerOutlivesItsTargetAndItsCopies) {
    auto target = std::make_unique<LoggingProcessor>('t', log);
    const Initializer initializer('i', log, *target);
    { const LoggingProcessor copy(*target); }
    EXPECT_EQ(initializer.GetTarget(), target.get());
    target.reset();
    EXPECT_EQ(initializer.GetTarget(), nullptr);
}

// ---- With a worker ----

class Threaded : public KSCProcessor {
public:
    Threaded() { m_bThreadEnabled = true; }
    ~Threaded() override { Close(); }

    boolean_t IsMore() override { return stepsLeft > 0; }

    std::atomic<int> stepsLeft = 0;
    std::atomic<int> stepsOnWorker = 0;
    std::optional<teError> failure;
    int closes = 0;

protected:
    boolean_t EvProcess() override {
        if (failure)
            return *failure != keErrorNone && kclFail(*failure, "on the worker");
        stepsOnWorker += IsChildThread() && !IsParentThread();
        --stepsLeft;
        return TRUE;
    }
    boolean_t EvClose() override {
        ++closes;
        return TRUE;
    }
};

TEST(ProcessorWithWorker, WorksOnAnotherThreadMissesNoStartAndCloses) {
    Threaded processor;
    for (int run = 0; run < 200; ++run) {
        processor.stepsLeft = 3;
        ASSERT_OK(processor.Go());
    }
    EXPECT_EQ(processor.stepsOnWorker, 600);
    EXPECT_OK(processor.Close());
    EXPECT_FALSE(processor.IsThreadAlive());
}

TEST(ProcessorWithWorker, ReportsTheWorkersFailureAndCanRunAgain) {
    Threaded processor;
    processor.stepsLeft = 1;
    for (const auto& [failure, reported] :
         {std::pair{keErrorRead, keErrorRead}, {keErrorNone, keErrorUnexpected}}) {
        processor.failure = failure;
        EXPECT_FAILS(processor.Go(), reported);
        EXPECT_FAILS(processor.Process(), reported);
        EXPECT_OK(processor.Close());
    }
    processor.failure.reset();
    EXPECT_OK(processor.Run());
}

TEST(ProcessorWithWorker, RollsBackWhenTheWorkerCannotBegin) {
    Threaded processor;
    const NoThreads refusal;
    EXPECT_FAILS(processor.Initialize(), keErrorSystemCall);
    EXPECT_FALSE(processor.IsInitialized());
    EXPECT_EQ(processor.closes, 1);
}

}  // namespace
