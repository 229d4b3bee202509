#include "common/kspromgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/errors.h"
#include "support/loggingprocessor.h"

namespace {

class Manager : public testing::Test {
protected:
    Manager() {
        for (KSCProcessor* member : std::initializer_list<KSCProcessor*>{&a, nullptr, &b, &c})
            manager->Add(member);
    }

    std::string log;
    LoggingProcessor a{'a', log}, b{'b', log}, c{'c', log};
    std::unique_ptr<KSCProcessorMgr> manager = std::make_unique<KSCProcessorMgr>();
};

TEST_F(Manager, DrivesItsMembersInOrderWhileAnyHasMore) {
    LoggingProcessor dependent('d', log);
    dependent.DependUpon(&a);
    dependent.stepsLeft = 9;
    c.stepsLeft = 2;
    EXPECT_FALSE(manager->IsMore());
    EXPECT_OK(manager->Run());
    EXPECT_EQ(log, "Id Ia Ib Ic Sd Sa Sb Sc Pa Pd Pb Pc Pd Pc Td Ta Tb Tc Cd Ca Cb Cc");
}

TEST_F(Manager, EndsAStepAtAFailureAndRollsBackButAlwaysStopsAndClosesAll) {
    const std::pair<const char*, const char*> cases[] = {
        {"I", "Ia Ib Cb Ca"},
        {"S", "Ia Ib Ic Sa Sb Tb Ta Ca Cb Cc"},
        {"P", "Ia Ib Ic Sa Sb Sc Pa Pb Ta Tb Tc Ca Cb Cc"},
        {"T", "Ia Ib Ic Sa Sb Sc Pc Ta Tb Tc Ca Cb Cc"},
        {"C", "Ia Ib Ic Sa Sb Sc Ta Tb Tc Ca Cb Cc"},
    };
    for (const auto& [failing, expected] : cases) {
        b.failing = failing;
        EXPECT_FALSE(manager->Run()) << failing;
        manager->Close();
        EXPECT_EQ(TakeLog(log), expected);
    }
}

TEST_F(Manager, MembersMayLeaveAndJoinDuringAStep) {
    LoggingProcessor late('l', log);
    ASSERT_OK(manager->Start());
    log.clear();
    a.during = [&](char) {
        manager->Remove(&a);
        manager->Append(&late);
    };
    EXPECT_FAILS(manager->Process(), keErrorWrongState);
    EXPECT_EQ(log, "Pa Pb Pc");
    EXPECT_FALSE(manager->Includes(&a) || manager->Remove(&a));
}

TEST_F(Manager, DestroyingItLeavesItsMembersAsTheyAreAndItsIteratorsEmpty) {
    ASSERT_OK(manager->Start());
    KSCProcessorMgrIterator each(*manager);
    EXPECT_EQ(each.Item(), nullptr);
    EXPECT_TRUE(each.Next() && each.Next() && !each.IsItemAvailable() && each.Prev());
    EXPECT_EQ(each.Item(), &a);

    manager.reset();
    EXPECT_TRUE(a.IsStarted());
    EXPECT_FALSE(each.Next() || KSCProcessorMgrIterator(nullptr).Next());
}

TEST_F(Manager, DeletesAMemberOnceThoughItWasAddedTwice) {
    KSCProcessorMgr owner;
    auto* member = new LoggingProcessor('m', log);
    const auto life = std::make_shared<int>();
    member->during = [life](char) {};
    owner.Add(member);
    owner.Add(nullptr);
    owner.Add(member);
    owner.ClearAndDestroy();
    EXPECT_TRUE(owner.GetMembers().IsEmpty());
    EXPECT_EQ(life.use_count(), 1);
}

// Has an initializer of `steps` steps, each worth 10 %.
class Slow : public LoggingProcessor {
public:
    Slow(char mark, std::string& log, int steps)
        : LoggingProcessor(mark, log), m_log(log), m_nSteps(steps) {}

    KSCProcessorInitializer* CreateInitializer() override {
        auto* initializer = new Initializer(static_cast<char>('0' + m_nSteps), m_log, this);
        initializer->stepsLeft = m_nSteps;
        return initializer;
    }

private:
    struct Initializer : Logging<KSCProcessorInitializer> {
        using Logging::Logging;
        int GetProgress() override { return 10000 - 1000 * stepsLeft; }
    };

    std::string& m_log;
    int m_nSteps;
};

TEST_F(Manager, ItsInitializerRunsThoseOfItsMembersAtThePaceOfTheSlowest) {
    EXPECT_EQ(manager->CreateInitializer(), nullptr);
    Slow x('x', log, 1), y('y', log, 2);
    manager->Add(&x);
    manager->Add(&y);

    std::unique_ptr<KSCProcessorInitializer> initializer(manager->CreateInitializer());
    ASSERT_TRUE(initializer && manager->GetInitializers() && x.GetInitializers());
    EXPECT_EQ(initializer->GetProgress(), 8000);
    EXPECT_OK(initializer->Run());
    EXPECT_EQ(log, "Ia Ib Ic Ix Iy I1 I2 S1 S2 P1 P2 P2 T1 T2 C1 C2");
    EXPECT_EQ(initializer->GetProgress(), 10000);

    manager.reset();
    EXPECT_FAILS(initializer->Initialize(), keErrorBadArgument);
    initializer.reset();
    EXPECT_EQ(y.GetInitializers(), nullptr);
}

}  // namespace
