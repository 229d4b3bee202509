/*
 * Checks how a board is recognised on a simulated EISA bus: the device reads the ports of its
 * slot, and its CConfig decodes the identifier found there into manufacturer, product and
 * revision. A simulated board joins the bus when constructed and leaves it when destroyed, so the
 * lifetimes of the board objects decide what a probe finds. The last test covers the product
 * numbers themselves.
 */
#include "common/ksdeveisa.h"

#include <gtest/gtest.h>

#include <optional>

#include "sim/kssimboard.h"
#include "support/strictboards.h"

namespace {

TEST(DeviceEISA, DecodesTheIdentifierOfTheBoardInItsSlot) {
    const KSCSimBoard board(2, KSCProduct::keTypeM2D, 5);
    KSCDeviceEISA device(2);
    // The first two bytes pack three letters of five bits, A being 1: K = 11, S = 19 and Q = 17
    // give 2E 71. In 01 05 the upper twelve bits are the product, 0x010 = 16, and the lowest four
    // the revision, 5.
    EXPECT_EQ(device.Inpdw(0xC80), 0x0501712Eu) << "the bytes 2E 71 01 05";

    KSCDeviceEISA::CConfig id(device);
    ASSERT_TRUE(id.Probe());
    EXPECT_STREQ(id.GetManufacturer(), "KSQ");
    EXPECT_TRUE(id.IsOwnBoard());
    EXPECT_EQ(id.GetProduct(), 16u);
    EXPECT_EQ(id.GetRevision(), 5u);
    EXPECT_EQ(id.GetSlot(), 2u);
    EXPECT_TRUE(board.GetViolations().empty());
    EXPECT_STREQ(KSCDeviceEISA::BusTypeToStr(device.GetBusType()), "EISA");
}

TEST(DeviceEISA, ProbesAgainOnlyInAnotherSlot) {
    std::optional<KSCSimBoard> board(std::in_place, 1, KSCProduct::keTypeM2EFull, 0, "AZB");
    const KSCSimBoard systemBoard(0, KSCProduct::keTypeM2D, 3);
    KSCDeviceEISA device(1);
    KSCDeviceEISA::CConfig id(device);
    ASSERT_TRUE(id.Probe());

    // With the board gone, Probe still succeeds, because the device's slot is the same as at the
    // last probe and the earlier result is kept.
    board.reset();
    EXPECT_TRUE(id.Probe());
    EXPECT_STREQ(id.GetManufacturer(), "AZB");
    EXPECT_FALSE(id.IsOwnBoard());

    device.EISASlot(0);
    EXPECT_TRUE(id.Probe());
    EXPECT_TRUE(id.IsOwnBoard());
    EXPECT_EQ(id.GetProduct(), 0u) << "a system board has no product number";

    // Slot 1 was probed before, but the result for slot 0 has replaced it, so the bus is read
    // again. The failure also clears the manufacturer and the slot.
    device.EISASlot(1);
    EXPECT_FALSE(id.Probe());
    EXPECT_STREQ(id.GetManufacturer(), "");
    EXPECT_EQ(id.GetSlot(), KSCDeviceEISA::gknSlotNone);
}

TEST(DeviceEISA, DistrustsAnIdentifierThatChangesBetweenReads) {
    struct FloatingBus : KSCEISABoard {
        // Each read gives a new value, so no two reads of the identifier can agree.
        uint32_t Read(uint32_t, teWidth) override { return ++level; }
        void Write(uint32_t, teWidth, uint32_t) override {}
        void WriteBlock(uint32_t, teWidth, const void*, uint32_t) override {}
        uint32_t level = 0;
    } bus;
    ASSERT_TRUE(KSCEISABus::Attach(4, bus));
    KSCDeviceEISA device(4);
    EXPECT_FALSE(KSCDeviceEISA::CConfig(device).Probe());
    // The bus was given this local object, so it has to be detached before the object goes. The
    // check above is an EXPECT, which lets a failure still reach this line.
    KSCEISABus::Detach(4);
}

TEST(SimBoard, KeepsItsSlotFromASecondBoardAndReportsStrayAccesses) {
    ExpectBoardViolation("slot 3 is not free");
    ExpectBoardViolation("no 16-bit register at 0x10 to take 0x1");
    const KSCSimBoard board(3, KSCProduct::keTypeM2DSDI);
    EXPECT_EQ(KSCSimBoard(3, KSCProduct::keTypeM2D).GetViolations().size(), 1u);

    KSCDeviceEISA device(3);
    // Product 96 is 0x060, whose upper byte is 06. Had the second board taken the slot, its
    // product 16 would give 01.
    EXPECT_EQ(device.Inpb(0xC82), 6);
    device.Outpw(1, 0x10);
    EXPECT_EQ(board.GetViolations().size(), 1u);
}

TEST(Product, IsKnownByItsNumber) {
    using Type = KSCProduct::tkeType;
    EXPECT_STREQ(KSCProduct::TypeToStr(Type(96)),
                 "Lumaphon(TM) MPEG-2 Decoder (Analog/Serial-Digital)");
    EXPECT_STREQ(KSCProduct::TypeToStr(Type(17)), "<Unknown>");

    std::vector<uint32_t> decoders, encoders;
    // 4096 covers the full range of the twelve-bit product field.
    for (uint32_t number = 0; number < 4096; ++number) {
        if (KSCProduct::IsDecoder(Type(number)))
            decoders.push_back(number);
        if (KSCProduct::IsEncoder(Type(number)))
            encoders.push_back(number);
    }
    EXPECT_EQ(decoders, (std::vector<uint32_t>{16, 96}));
    EXPECT_EQ(encoders, (std::vector<uint32_t>{32, 48, 64, 80, 112}));
}

}  // namespace
