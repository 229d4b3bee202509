/*
 * Checks port access through KSCDeviceISA and KSCDeviceEISA against simulated boards, one to a
 * slot of 0x1000 ports. A device adds an offset to its port, and the board in that slot logs the
 * register it is asked for, so comparing whole logs shows what arrived and also what did not.
 * Devices on the same slot share one entry in a small table of mapped slots, and the later tests
 * follow that entry as devices open, move, close and run on two threads.
 */
#include "common/ksdevisa.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ksdeveisa.h"
#include "common/ksformat.h"
#include "sim/kssimboard.h"

namespace {

using Log = std::vector<std::string>;

// Logs each access as "kind width @offset=value"; every read gives the next number.
class LoggingBoard : public KSCSimBoard {
public:
    explicit LoggingBoard(uint32_t slot) : KSCSimBoard(slot, KSCProduct::keTypeM2D) {}

    Log log;
    uint32_t next = 0x11223344;

protected:
    uint32_t ReadRegister(uint32_t offset, teWidth width) override {
        log.push_back(kclFormatString("r%u @%X", width, offset));
        // Writes leave the counter alone, so the first read of a test gives 0x11223344 however
        // many writes came before it.
        return next++;
    }
    void WriteRegister(uint32_t offset, teWidth width, uint32_t value) override {
        log.push_back(kclFormatString("w%u @%X=%X", width, offset, value));
    }
    void WriteRegisterBlock(uint32_t offset, teWidth width, const void* items,
                            uint32_t count) override {
        // Logged before the base class runs, which hands each item to WriteRegister, so a burst
        // stands in the log ahead of its own writes.
        log.push_back(kclFormatString("burst of %u", count));
        KSCSimBoard::WriteRegisterBlock(offset, width, items, count);
    }
};

TEST(DeviceISA, ReachesRegistersFromItsPortAtEachWidth) {
    LoggingBoard board(3);
    // Port 0x3100 is slot 3 at register 0x100, so offset 1 reaches the board as 0x101.
    KSCDeviceISA device(0x3100);

    EXPECT_EQ(device.Inpb(1), 0x44);
    // The second read gives 0x11223345, of which a 16-bit access keeps the low half.
    EXPECT_EQ(device.Inpw(2), 0x3345);
    EXPECT_EQ(device.Inpdw(4), 0x11223346u);
    device.Outpb(0xAB, 1);
    device.Outpw(0xABCD, 2);
    device.Outpdw(0x89ABCDEF, 4);

    EXPECT_EQ(board.log, (Log{"r1 @101", "r2 @102", "r4 @104", "w1 @101=AB", "w2 @102=ABCD",
                              "w4 @104=89ABCDEF"}));
    EXPECT_EQ(device.DriverMap(4), 0x3104u);
    EXPECT_STREQ(KSCDeviceISA::BusTypeToStr(device.GetBusType()), "ISA");
}

TEST(DeviceISA, MovesBlocksThroughOneRegister) {
    LoggingBoard board(1);
    KSCDeviceISA device(0x1000);

    const uint8_t bytes[] = {1, 2};
    const uint16_t words[] = {0x102, 0x304};
    const uint32_t dwords[] = {0x1020304};
    device.BlockOutp(bytes, 2, 8);
    device.BlockOutpw(words, 2, 8);
    // A count of 0 must not reach the board at all, not even as "burst of 0".
    device.BlockOutpw(words, 0, 8);
    device.BlockOutpdw(dwords, 1, 8);
    EXPECT_EQ(board.log, (Log{"w1 @8=1", "w1 @8=2", "burst of 2", "w2 @8=102", "w2 @8=304",
                              "burst of 1", "w4 @8=1020304"}));

    board.log.clear();
    std::vector<uint16_t> swapped(2);
    device.BlockInpwSwap(swapped.data(), 2, 6);
    // The reads give 0x3344 and 0x3345, each with its two bytes exchanged.
    EXPECT_EQ(swapped, (std::vector<uint16_t>{0x4433, 0x4533}));
    EXPECT_EQ(board.log, (Log{"r2 @6", "r2 @6"}));
}

TEST(DeviceISA, ReadsAllOnesAndDropsWritesWhereNothingIsMapped) {
    LoggingBoard systemBoard(0), board(2), neighbour(3);
    KSCDeviceISA unmapped, emptySlot(0x1000), device(0x2F00);
    const uint32_t item = 1;

    // In order: no port, a slot without a board, a dword that starts at 0xFFD and crosses the end
    // of slot 2, one wholly in slot 3, and an offset whose 32-bit sum wraps to 0x2E00, back inside
    // slot 2 but still refused.
    const std::pair<KSCDeviceISA*, uint32_t> cases[] = {
        {&unmapped, 0}, {&emptySlot, 0}, {&device, 0xFD}, {&device, 0x100}, {&device, 0xFFFFFF00}};
    for (const auto& [from, offset] : cases) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(from->Inpdw(offset), 0xFFFFFFFF);
        from->Outpdw(0, offset);
        from->BlockOutpdw(&item, 1, offset);
    }
    EXPECT_EQ(unmapped.Inpb(0), 0xFF);
    EXPECT_EQ(device.DriverMap(0x100), gkpMapNull);

    // The last dword that fits: 0xF00 + 0xFC = 0xFFC, ending at 0xFFF.
    device.Outpdw(7, 0xFC);
    EXPECT_EQ(board.log, Log{"w4 @FFC=7"});
    // A device without a port must not be taken for one at port 0, which is slot 0.
    EXPECT_EQ(systemBoard.log, Log{});
    EXPECT_EQ(neighbour.log, Log{});
}

TEST(DeviceISA, SharesASlotsMappingUntilItsLastUserLeaves) {
    LoggingBoard board(3);
    KSCDeviceEISA first(3);
    auto second = std::make_unique<KSCDeviceISA>(0x3800);
    EXPECT_EQ(KSCDeviceISA::GetMappedSlotCount(), 1u);

    EXPECT_TRUE(first.DriverClose());
    EXPECT_EQ(first.GetISAPort(), KSCDeviceISA::gknPortNone);
    EXPECT_EQ(first.Inpb(0), 0xFF);
    // 0x44 is the board's first number, so the closed device's read above never got to it.
    EXPECT_EQ(second->Inpb(0), 0x44);

    second.reset();
    EXPECT_EQ(KSCDeviceISA::GetMappedSlotCount(), 0u);
}

TEST(DeviceISA, GivesUpTheOldSlotForANewPortAndIgnoresNoPort) {
    LoggingBoard two(2), four(4);
    KSCDeviceEISA device(2);

    EXPECT_TRUE(device.EISASlot(4));
    EXPECT_TRUE(device.ISAPort(KSCDeviceISA::gknPortNone));
    device.Outpb(1, 0);

    EXPECT_EQ(device.EISASlot(), 4u);
    EXPECT_EQ(KSCDeviceISA::GetMappedSlotCount(), 1u);
    EXPECT_EQ(two.log, Log{});
    EXPECT_EQ(four.log, Log{"w1 @0=1"});
}

TEST(DeviceISA, RefusesSlotsThatTheBusOrTheTableCannotHold) {
    KSCDeviceEISA device;
    EXPECT_FALSE(device.DriverOpen());
    // Shifted into a 32-bit port, 0x100002 would lose its top bit and come out as 0x2000, the
    // valid slot 2.
    for (const uint32_t slot : {16u, 0x100002u}) {
        EXPECT_FALSE(device.EISASlot(slot));
        EXPECT_FALSE(device.EISASlot(slot)) << "asking again is no success";
    }
    EXPECT_EQ(KSCDeviceISA::GetMappedSlotCount(), 0u);

    KSCDeviceEISA one(1), two(2), three(3), four(4);
    // Four mapped slots fill the table, so a fifth is refused although 15 is a valid slot.
    EXPECT_FALSE(device.EISASlot(15));
    EXPECT_TRUE(four.EISASlot(14)) << "its own entry comes free";
    two.DriverClose();
    EXPECT_TRUE(device.EISASlot(15));
}

TEST(DeviceISA, ThreadsMapAndReleaseSideBySide) {
    const KSCSimBoard board(2, KSCProduct::keTypeM2D);
    const auto probe = [] {
        for (int round = 0; round < 200; ++round) {
            // Each round maps slot 2 and releases it again at the closing brace, so a lost update
            // of the shared count would show in the final check.
            KSCDeviceEISA device(2);
            EXPECT_TRUE(KSCDeviceEISA::CConfig(device).Probe());
        }
    };
    std::thread other(probe);
    probe();
    other.join();
    EXPECT_EQ(KSCDeviceISA::GetMappedSlotCount(), 0u);
}

}  // namespace
