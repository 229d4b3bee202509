#include "common/kstransportctl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kstc.h"
#include "support/errors.h"
#include "support/loggingprocessor.h"

namespace {

using Transport = KSCTransportControllable;
using Player = Logging<KSCTransportControllableProcessor>;

TEST(Transport, RefusesWhatNoDerivedClassProvides) {
    Transport transport;
    EXPECT_FALSE(transport.CanTransportStart() || transport.CanSetCurrentTimecode());
    EXPECT_FAILS(transport.TransportStart(), keErrorUnsupported);
    EXPECT_FAILS(transport.TransportCue(transport.GetCurrentTimeCode()), keErrorUnsupported);
    EXPECT_FAILS(transport.SetCurrentTimeCode(KSCTimecode()), keErrorUnsupported);
    EXPECT_NE(LastMessage().find("(at kstc, line"), std::string::npos) << LastMessage();
    EXPECT_EQ(transport.GetTransportState(), 1);
}

TEST(Transport, AnnouncesOnlyRealChangesOfState) {
    struct Follower : KSCCollaborator {
        boolean_t ProviderChanged(KSCCollaborator*, teKSClassID id, int change, uint32_t size,
                                  uintptr_t, void* data) override {
            EXPECT_TRUE(id == 139 && change == 1);
            EXPECT_EQ(static_cast<Transport*>(data)->GetTransportState(), static_cast<int>(size));
            states.push_back(size);
            return FALSE;
        }
        std::vector<uint32_t> states;
    } follower;
    std::string log;
    Player player('p', log);
    follower.DependUpon(&player);

    for (const int state : {1, 4, 5, 5, 7})
        EXPECT_TRUE(player.SetTransportState(Transport::tkeTransportState(state)));
    EXPECT_EQ(follower.states, (std::vector<uint32_t>{4, 5, 7}));
}

TEST(Transport, AProcessorFollowsItsProviderAndProcessesWhenIdle) {
    std::string log;
    LoggingProcessor provider('a', log);
    Player player('p', log);
    player.DependUpon(&provider);
    Transport& transport = player;
    for (int id = 0; id <= keClassNone; ++id)
        EXPECT_EQ(transport.IsA(teKSClassID(id)), id == 140 || id == 139 || id == 118 || id == 54);

    EXPECT_OK(provider.Initialize() && transport.TransportIdle());
    EXPECT_OK(provider.Start() && transport.TransportIdle() && transport.TransportIdle());
    EXPECT_EQ(log, "Ip Ia Sp Sa Pp");

    player.stepsLeft = 1;
    player.failing = "P";
    EXPECT_FALSE(transport.TransportIdle());
}

}  // namespace
