#include "mpegmux/ksmuxsched.h"

#include <gmock/gmock.h>

#include "mpegmux/scripted.h"

namespace {

const trMuxBuffers gkrAmpleBuffers{.mainSize = 1 << 20};

// Tracks that keep to a buffer of their own, in the order given.
struct Tracks {
    explicit Tracks(std::vector<KSCMuxTrack> made, const std::vector<uint32_t>& bufferSizes)
        : tracks(std::move(made)) {
        for (size_t index = 0; index < tracks.size(); ++index)
            tracks[index].KeepTo({.mainSize = bufferSizes[index]});
    }

    std::vector<KSCMuxTrack> tracks;
};

// Each takes the whole rest of its unit.
uint32_t RestOfUnit(const KSCMuxTrack& track) {
    return track.UnitRest();
}

void Send(KSCMuxTrack& track, uint32_t bytes) {
    ASSERT_TRUE(track.Deliver(bytes, {}));
}

TEST(MuxScheduler, ServesTheEarliestDeadlineFirst) {
    std::vector<KSCMuxTrack> made;
    made.push_back(ScriptedTrack({}, EvenUnits(3, 500, Ms(24), Ms(100)), gknAudioID));
    made.push_back(ScriptedTrack({}, EvenUnits(3, 1000, Ms(40), Ms(50)), gknVideoID));
    Tracks tracks(std::move(made), {1 << 20, 1 << 20});
    KSCMuxScheduler scheduler(tracks.tracks);
    scheduler.SetPacketDuration(Ms(1));
    ASSERT_TRUE(scheduler.Advance(0));

    // By decoding time: video at 50 and 90 ms, audio at 100 and 124, video at 130, audio at 148.
    const KSCMuxTrack* const audio = &tracks.tracks[0];
    const KSCMuxTrack* const video = &tracks.tracks[1];
    const std::vector<const KSCMuxTrack*> expected = {video, video, audio, audio, video, audio};
    for (size_t turn = 0; turn < expected.size(); ++turn) {
        SCOPED_TRACE(turn);
        const auto chosen = scheduler.Choose(RestOfUnit);
        ASSERT_EQ(chosen.track, expected[turn]);
        EXPECT_EQ(chosen.bytes, chosen.track == video ? 1000u : 500u);
        Send(*chosen.track, chosen.bytes);
    }
    EXPECT_TRUE(scheduler.IsDone());
    EXPECT_EQ(scheduler.Choose(RestOfUnit).track, nullptr);
}

// A 1000-byte buffer with 300 bytes of the unit decoded at 240 ms: 700 bytes fit, and nothing
// leaves before that unit does. A packet would want 1000 bytes.
TEST(MuxScheduler, SendsLessThanAFullPacketOnlyWhenTheDeadlineIsNear) {
    std::vector<KSCMuxTrack> made;
    made.push_back(ScriptedTrack({}, EvenUnits(2, 800, Ms(40), Ms(240)), gknVideoID));
    made.push_back(ScriptedTrack({}, EvenUnits(1, 100, 0, Ms(900)), gknAudioID));
    Tracks tracks(std::move(made), {1000, 1 << 20});
    KSCMuxTrack& video = tracks.tracks[0];
    KSCMuxScheduler scheduler(tracks.tracks);
    ASSERT_TRUE(scheduler.Advance(0));
    Send(video, 300);

    // A packet lasts 1 ms. With two tracks a deadline is near 3 ms before it: one packet may have
    // just begun, and each track may need one. The unit's last byte must arrive 1 ms before it is
    // decoded, at 239 ms.
    scheduler.SetPacketDuration(Ms(1));
    const auto wanted = [&video](const KSCMuxTrack& track) {
        return &track == &video ? 1000u : 100u;
    };
    for (const tMuxTime now : {Ms(200), Ms(236) - 1}) {
        ASSERT_TRUE(scheduler.Advance(now));
        EXPECT_EQ(scheduler.Grant(video, 1000), 0u);
        EXPECT_EQ(scheduler.Grant(video, 700), 700u) << "a payload that fits goes at once";
        EXPECT_EQ(scheduler.Choose(wanted).track, &tracks.tracks[1])
            << "the refused track lets a later deadline go";
    }
    ASSERT_TRUE(scheduler.Advance(Ms(236)));
    EXPECT_EQ(scheduler.Grant(video, 1000), 700u);
    const auto chosen = scheduler.Choose(wanted);
    EXPECT_EQ(chosen.track, &video);
    EXPECT_EQ(chosen.bytes, 700u);
}

TEST(MuxScheduler, SaysWhenARefusedTrackCanSendAndAsksAgainForLess) {
    std::vector<KSCMuxTrack> made;
    made.push_back(ScriptedTrack({}, EvenUnits(2, 600, Ms(40), Ms(100)), gknVideoID));
    Tracks tracks(std::move(made), {1000});
    KSCMuxTrack& video = tracks.tracks[0];
    KSCMuxScheduler scheduler(tracks.tracks);
    scheduler.SetPacketDuration(Ms(1));
    ASSERT_TRUE(scheduler.Advance(0));
    Send(video, 600);

    // The second unit fits once the first has been decoded, at 100 ms.
    const tMuxTime next = scheduler.NextTurn(RestOfUnit);
    EXPECT_GT(next, Ms(100));
    EXPECT_LE(next, Ms(102));

    ASSERT_TRUE(scheduler.Advance(Ms(50)));
    EXPECT_EQ(scheduler.Choose(RestOfUnit).track, nullptr);
    const auto less = scheduler.Choose([](const KSCMuxTrack&) { return 400u; });
    EXPECT_EQ(less.track, &video) << "a smaller payload is a new question";
    EXPECT_EQ(less.bytes, 400u);
    EXPECT_EQ(scheduler.Choose(RestOfUnit).track, nullptr);
    EXPECT_EQ(scheduler.NextTurn(RestOfUnit), next);

    ASSERT_TRUE(scheduler.Advance(next - 1));
    EXPECT_EQ(scheduler.Choose(RestOfUnit).track, nullptr);
    ASSERT_TRUE(scheduler.Advance(next));
    const auto turn = scheduler.Choose(RestOfUnit);
    EXPECT_EQ(turn.track, &video);
    EXPECT_EQ(turn.bytes, 600u);
}

TEST(MuxScheduler, FailsWhenATrackIsLate) {
    std::vector<KSCMuxTrack> made;
    made.push_back(ScriptedTrack({}, EvenUnits(1, 600, 0, Ms(100)), gknVideoID));
    Tracks tracks(std::move(made), {1000});
    KSCMuxScheduler scheduler(tracks.tracks);
    EXPECT_TRUE(scheduler.Advance(Ms(98)));
    EXPECT_FALSE(scheduler.Advance(Ms(100))) << "its first byte has not arrived by its decoding";
    KSCMuxScheduler::trTurn turn{.track = &tracks.tracks[0], .bytes = 1};
    EXPECT_FALSE(scheduler.AdvanceAndChoose(Ms(100), RestOfUnit, turn));
    EXPECT_EQ(turn.track, nullptr);
}

// Small buffers, so that tracks are refused and wait, and packets of 400 bytes at most.
TEST(MuxScheduler, ChoosesInOnePassWhatAdvancingAndThenChoosingWould) {
    const auto make = [] {
        std::vector<KSCMuxTrack> made;
        made.push_back(ScriptedTrack({}, EvenUnits(8, 900, Ms(40), Ms(120)), gknVideoID));
        made.push_back(ScriptedTrack({}, EvenUnits(12, 300, Ms(24), Ms(100)), gknAudioID));
        made.push_back(ScriptedTrack({}, EvenUnits(12, 200, Ms(24), Ms(110)), gknAudioID + 1));
        return Tracks(std::move(made), {1500, 700, 500});
    };
    Tracks inTwo = make();
    Tracks inOne = make();
    KSCMuxScheduler twoPasses(inTwo.tracks);
    KSCMuxScheduler onePass(inOne.tracks);
    twoPasses.SetPacketDuration(Ms(1));
    onePass.SetPacketDuration(Ms(1));
    const auto wanted = [](const KSCMuxTrack& track) { return std::min(track.UnitRest(), 400u); };
    uint32_t sent = 0;
    for (tMuxTime now = 0; now < Ms(400) && !twoPasses.IsDone(); now += Ms(1) / 2) {
        SCOPED_TRACE(now);
        ASSERT_TRUE(twoPasses.Advance(now));
        const auto expected = twoPasses.Choose(wanted);
        KSCMuxScheduler::trTurn turn;
        ASSERT_TRUE(onePass.AdvanceAndChoose(now, wanted, turn));
        ASSERT_EQ(turn.track != nullptr, expected.track != nullptr);
        if (!turn.track)
            continue;
        ASSERT_EQ(turn.index, expected.index);
        ASSERT_EQ(turn.track, &inOne.tracks[turn.index]);
        ASSERT_EQ(turn.bytes, expected.bytes);
        Send(*expected.track, expected.bytes);
        Send(*turn.track, turn.bytes);
        ++sent;
    }
    EXPECT_TRUE(twoPasses.IsDone());
    EXPECT_TRUE(onePass.IsDone());
    EXPECT_GT(sent, 40u);
}

}  // namespace
