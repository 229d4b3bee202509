#include "mpegmux/ksmuxtstables.h"

#include <gmock/gmock.h>

namespace {

constexpr tMuxTime gknMillisecond = 27'000;

// Cycles per byte at a mux rate in bit/s.
double CyclesPerByte(double bitsPerSecond) {
    return 27'000'000.0 / (bitsPerSecond / 8);
}

KSCMuxTransportTables MakeTables(double bitsPerSecond) {
    KSCMuxTransportTables tables;
    tables.Begin({KSCMuxTransportTables::trTable{{.number = 0}, {1}},
                  KSCMuxTransportTables::trTable{{.number = 0x100}, {2}}},
                 CyclesPerByte(bitsPerSecond));
    return tables;
}

TEST(MuxTransportTables, ComeEveryTenthOfASecondUnlessThatTakesMoreThanAFewPackets) {
    struct trCase {
        double bitsPerSecond;
        tMuxTime interval;
    };
    // Two packets in 25 times their room: 9400 bytes, 188 ms at 50000 bytes/s; never over half a
    // second.
    const trCase cases[] = {
        {1'500'000, 100 * gknMillisecond}, {400'000, 9400 * 540}, {100'000, 500 * gknMillisecond}};
    for (const auto& [rate, interval] : cases) {
        SCOPED_TRACE(rate);
        KSCMuxTransportTables tables = MakeTables(rate);
        tables.SetLast(1000);
        // Placed a millisecond ahead of the time that they are due.
        EXPECT_EQ(tables.Latest(), 1000 + interval - gknMillisecond);
    }
}

TEST(MuxTransportTables, ArePlacedAsLateInTheIntervalAsTheyComeInTime) {
    struct trCase {
        tMuxTime latest;
        uint32_t packets;
        uint32_t at;
    };
    // Ten packets over 40 ms, 108000 cycles apart: packet k comes at 108000 * (k - 1). The two
    // tables take the last two packets in time, but never the PCR's.
    const trCase cases[] = {{2'000'000, 10, 9}, {972'000, 10, 9},    {971'999, 10, 8},
                            {500'000, 10, 4},   {-5'000'000, 10, 2}, {2'000'000, 2, 2},
                            {2'000'000, 3, 2}};
    for (const auto& [latest, packets, at] : cases) {
        SCOPED_TRACE(testing::Message() << latest << ", " << packets << " packets");
        KSCMuxTransportTables tables = MakeTables(1'500'000);
        tables.SetLast(latest - (100 - 1) * gknMillisecond);
        ASSERT_EQ(tables.Latest(), latest);
        tables.Place(0, 1'080'000 * packets / 10, packets);
        EXPECT_EQ(tables.At(), at);
    }
}

TEST(MuxTransportTables, AreSentInOrderOnceForEachRequest) {
    KSCMuxTransportTables tables = MakeTables(1'500'000);
    tables.Place(0, 1'080'000, 10);
    tables.CountPackets(7);
    tables.RequestAt(8, 5000);
    EXPECT_EQ(tables.Left(), 0u);  // placed at the ninth

    tables.RequestAt(9, 6000);
    EXPECT_EQ(tables.Left(), 2u);
    EXPECT_EQ(tables.At(), KSCMuxTransportTables::gknNotPlaced);
    EXPECT_EQ(tables.PacketsSince(), 0u);
    EXPECT_EQ(tables.Last(), 6000);
    EXPECT_FALSE(tables.MayRepeat(6000 + 40 * gknMillisecond - 1));
    EXPECT_TRUE(tables.MayRepeat(6000 + 40 * gknMillisecond));

    // A request while some of the last are still to go changes nothing.
    tables.Request(9000);
    EXPECT_EQ(tables.Take().payload, std::vector<uint8_t>{1});
    tables.Request(9000);
    EXPECT_EQ(tables.Left(), 1u);
    EXPECT_EQ(tables.Take().payload, std::vector<uint8_t>{2});
    EXPECT_EQ(tables.Last(), 6000);

    tables.Request(9000);
    EXPECT_EQ(tables.Left(), 2u);
    EXPECT_EQ(tables.Take().pid.number, 0u);
    EXPECT_EQ(tables.Last(), 9000);
}

}  // namespace
