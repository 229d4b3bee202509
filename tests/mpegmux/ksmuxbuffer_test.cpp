#include "mpegmux/ksmuxbuffer.h"

#include <gmock/gmock.h>

namespace {

// ISO 13818-1, 2.4.2.3: every elementary stream of a transport stream passes a transport buffer of
// 512 bytes, which audio leaves at 2 Mbit/s, a 188-byte packet in 752 us.
constexpr uint32_t gknTransportBuffer = 512;
constexpr double gkfAudioLeakRate = 2'000'000;
constexpr uint32_t gknAudioMainBuffer = 3584;
constexpr tMuxTime gknPacketLeakTime = 188 * 8 * gknMuxSecond / 2'000'000;  // 20304 cycles

TEST(MuxBufferModel, FreesEachUnitWholeAtItsRemovalTime) {
    KSCMuxBufferModel model({.mainSize = 10000});
    model.BeginUnit(1000);
    model.Add(6000);
    EXPECT_EQ(model.Room(), 4000u);
    model.BeginUnit(2000);
    model.Add(2000);
    model.Add(1000);
    EXPECT_EQ(model.Room(), 1000u);
    EXPECT_EQ(model.NextRemoval(), 1000);

    // Room comes only as units leave, and never more than the buffer's size.
    EXPECT_EQ(model.RoomAt(1000), 0);
    EXPECT_EQ(model.RoomAt(1001), 1000);
    EXPECT_EQ(model.RoomAt(7000), 1000);
    EXPECT_EQ(model.RoomAt(7001), 2000);
    EXPECT_EQ(model.RoomAt(10000), 2000);
    EXPECT_EQ(model.RoomAt(10001), gknMuxNever);
    EXPECT_EQ(model.RoomUntil(1500), 1000u) << "a main buffer alone does not leak";

    model.Advance(999);
    EXPECT_EQ(model.Room(), 1000u);
    model.Advance(1000);
    EXPECT_EQ(model.Room(), 7000u);
    EXPECT_EQ(model.NextRemoval(), 2000);
    model.Advance(5000);
    EXPECT_EQ(model.Room(), 10000u);
    EXPECT_EQ(model.NextRemoval(), gknMuxNever);
    EXPECT_EQ(model.Latency(), 0);
}

TEST(MuxBufferModel, BeginsAPacketOnlyWhileTheTransportBufferHasRoomForIt) {
    KSCMuxBufferModel model({.mainSize = gknAudioMainBuffer,
                             .transportLevelMax = gknTransportBuffer - 188,
                             .transportLeakRate = gkfAudioLeakRate});
    model.AddTransportPacket(188);
    EXPECT_EQ(model.Room(), gknAudioMainBuffer);
    EXPECT_NEAR(model.Latency(), gknPacketLeakTime, 1);

    // 376 bytes are held until 52 have left, which takes 208 us.
    model.AddTransportPacket(188);
    EXPECT_EQ(model.Room(), 0u);
    EXPECT_NEAR(model.Latency(), 2 * gknPacketLeakTime, 1);
    model.Advance(208 * gknMuxSecond / 1'000'000 - 10);
    EXPECT_EQ(model.Room(), 0u);
    model.Advance(208 * gknMuxSecond / 1'000'000 + 10);
    EXPECT_EQ(model.Room(), gknAudioMainBuffer);

    // An empty transport buffer stays empty.
    model.Advance(10 * gknMuxSecond);
    EXPECT_EQ(model.Latency(), 0);
}

// A multiplex buffer that leaks a byte every 100 cycles.
constexpr double gkfSlowLeakRate = 8.0 * gknMuxSecond / 100;

TEST(MuxBufferModel, LeaksTheMultiplexBufferIntoTheMainBuffer) {
    KSCMuxBufferModel model(
        {.mainSize = 1000, .multiplexSize = 2000, .multiplexLeakRate = gkfSlowLeakRate});
    model.BeginUnit(gknMuxSecond);
    model.Add(800);
    EXPECT_EQ(model.Room(), 1200u);
    EXPECT_EQ(model.RoomUntil(10'000), 1300u);
    EXPECT_NEAR(model.Latency(), 80'000, 1);

    model.Advance(50'000);
    EXPECT_EQ(model.Room(), 1700u);
    EXPECT_NEAR(model.Latency(), 30'000, 1);
    model.Add(1400);
    EXPECT_EQ(model.Room(), 300u) << "the multiplex buffer holds 1700 of its 2000 bytes";
}

TEST(MuxBufferModel, HoldsBackInTheMultiplexBufferWhatTheMainBufferHasNoRoomFor) {
    KSCMuxBufferModel model(
        {.mainSize = 1000, .multiplexSize = 2000, .multiplexLeakRate = gkfSlowLeakRate});
    model.BeginUnit(gknMuxSecond);
    model.Add(1500);
    model.Advance(gknMuxSecond / 2);
    EXPECT_NEAR(model.Latency(), 500 * 100, 1) << "500 bytes wait for the main buffer";
    EXPECT_EQ(model.Room(), 1500u);

    // When the unit leaves the main buffer, they follow at the leak rate.
    model.Advance(gknMuxSecond);
    EXPECT_NEAR(model.Latency(), 500 * 100, 1);
    EXPECT_EQ(model.Room(), 1500u);
    model.Advance(gknMuxSecond + 500 * 100);
    EXPECT_EQ(model.Latency(), 0);
    EXPECT_EQ(model.Room(), 2000u) << "whatever arrives enters the multiplex buffer first";
}

}  // namespace
