/*
 * Checks a two-wire bus master that moves its clock and data lines by writing a board register.
 * The simulated board records the written values, and Decode turns them back into start and stop
 * conditions and bytes, so the tests can compare what a receiver would see. The board can also
 * withdraw its ready bit after a chosen number of writes, to show how the master gives up.
 */
#include "common/ksdevi2c.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ksbuffer.h"
#include "common/ksformat.h"
#include "common/ksproduct.h"
#include "sim/kssimboard.h"
#include "support/errors.h"

namespace {

constexpr uint16_t gknReady = 0x0100;

// A bus register at 0x40 of slot 2, with an analyser on its two lines.
class BusBoard : public KSCSimBoard {
public:
    BusBoard() : KSCSimBoard(2, KSCProduct::keTypeDVIBI) {}

    // "S" and "P" for start and stop conditions, and each byte in hex, with "!" when the master
    // held the data line low in the acknowledge clock.
    std::string Decode() const {
        std::string trace;
        bool data = true, clock = true;
        uint32_t bits = 1;  // behind a leading 1
        for (const uint16_t value : writes) {
            // With both bits of 0xC clear the lines aren't driven and count as high. Otherwise bit
            // 0 is the level of the data line and bit 1 that of the clock.
            const bool released = (value & 0xC) == 0;
            const bool nextData = released || value & 1, nextClock = released || value & 2;
            // A data change while the clock stays high is a start or stop, not a bit. The clock
            // edge just before it has already shifted in a bit, so the count must begin anew or
            // the next byte would be out of step.
            if (clock && nextClock && data != nextData) {
                trace += nextData ? "P " : "S ";
                bits = 1;
            } else if (!clock && nextClock && (bits = bits << 1 | nextData) >> 9) {
                trace += kclFormatString("%02X%s ", bits >> 1 & 0xFF, bits & 1 ? "" : "!");
                bits = 1;
            }
            data = nextData;
            clock = nextClock;
        }
        return trace;
    }

    std::vector<uint16_t> writes;
    uint32_t reads = 0;
    size_t stuckFromWrite = SIZE_MAX;

protected:
    uint32_t ReadRegister(uint32_t offset, teWidth width) override {
        if (offset != 0x40 || width != keWidth16)
            return KSCSimBoard::ReadRegister(offset, width);
        ++reads;
        return 0xA05F | (writes.size() < stuckFromWrite ? gknReady : 0);
    }
    void WriteRegister(uint32_t offset, teWidth width, uint32_t value) override {
        if (offset != 0x40 || width != keWidth16)
            return KSCSimBoard::WriteRegister(offset, width, value);
        writes.push_back(static_cast<uint16_t>(value));
    }
};

class DeviceI2C : public testing::Test {
protected:
    DeviceI2C() {
        // Slot 2 has its ports from 0x2000, so this is the register at offset 0x40.
        bus.ISAPort(0x2040);
        buffer.Full(sizeof bytes);
        buffer.Address(0x710);
    }
    void TearDown() override { EXPECT_EQ(board.GetViolations(), std::vector<std::string>{}); }

    BusBoard board;
    KSCDeviceI2C bus{0x8B, gknReady};
    uint8_t bytes[5] = {0x11, 0x22, 0x33, 0x00, 0xFF};
    KSCBuffer buffer{bytes, sizeof bytes, FALSE};
};

TEST_F(DeviceI2C, PutsTheBytesOnTheWireAfterAddressAndSubaddress) {
    EXPECT_EQ(bus.GetRegisterAddress(), 0x2040u);
    ASSERT_TRUE(bus.Write(buffer));
    // The address 8B goes out as 8A, its lowest bit cleared for writing, and the subaddress is the
    // low byte of 0x710. The 01 between the two starts is the start byte of the I2C standard.
    EXPECT_EQ(board.Decode(), "S 01 S 8A 10 11 22 33 00 FF P ");

    for (const uint16_t value : board.writes)
        ASSERT_EQ(value & 0xFFF0, 0xA150) << "the other bits are written back as read";
}

TEST_F(DeviceI2C, DrivesTheLinesEdgeByEdge) {
    // A start takes three writes and a bit three more: data set with the clock low, clock high,
    // clock low. The byte 80 is thus one DFD and seven CEC, and a further DFD leaves the data line
    // high for the acknowledge.
    ASSERT_TRUE(bus.Start() && bus.Send(0x80) && bus.Stop());
    std::string edges;
    for (const uint16_t value : board.writes)
        edges += kclFormatString("%X", value & 0xF);
    EXPECT_EQ(edges,
              "FEC"
              "DFD"
              "CECCECCECCECCECCECCEC"
              "DFD"
              "EF0");
}

TEST_F(DeviceI2C, GivesUpWhereTheBusSticksWithoutAStopOrAnError) {
    board.stuckFromWrite = 0;
    EXPECT_FALSE(bus.Start());
    EXPECT_EQ(board.writes.size(), 1u);
    // One read supplies the bits to write back, and 10001 more wait for the ready bit.
    EXPECT_EQ(board.reads, 1u + 10001u);

    board.writes.clear();
    // Two starts of 3 writes, the bytes 01, 8A, 10 and 11 of 27 each, and 5 writes into 22 make
    // 119. No write may follow the one after which the bus sticks.
    board.stuckFromWrite = 2 * 3 + 4 * 27 + 5;  // within the second data byte
    EXPECT_FAILS(bus.Write(buffer), keErrorNone);
    EXPECT_EQ(board.Decode(), "S 01 S 8A 10 11 ");
    EXPECT_EQ(board.writes.size(), board.stuckFromWrite);
}

TEST_F(DeviceI2C, SendsNothingWithoutData) {
    KSCBuffer empty;
    EXPECT_FALSE(bus.Write(nullptr));
    EXPECT_FALSE(bus.Write(empty));
    EXPECT_TRUE(board.writes.empty());
}

}  // namespace
