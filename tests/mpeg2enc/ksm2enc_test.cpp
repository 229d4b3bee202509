/*
 * Checks which boards the encoder accepts and that it reports the loss of its board.
 */
#include "mpeg2enc/ksm2enc.h"

#include "support/encoderboard.h"
#include "support/errors.h"

namespace {

TEST(MPEG2Encoder, NeedsAnEncoderBoardAndLeavesOthersAlone) {
    const KSCSimBoard decoder(4, KSCProduct::keTypeM2D);
    KSCMPEG2Encoder without;
    EXPECT_FAILS(without.Initialize(), keErrorNoBoard);

    const EncoderBoardRig<> rig(3);
    KSCMPEG2Encoder encoder;
    EXPECT_EQ(encoder.GetBoardAddress(), 0x3000);
    // Slot 1 is empty and slot 4 holds a decoder board; both must be refused, the latter without
    // being disturbed.
    for (const uint32_t slot : {1, 4}) {
        ASSERT_OK(encoder.EISASlot(slot));
        EXPECT_FAILS(encoder.Initialize(), keErrorNoBoard);
    }
    EXPECT_OK(encoder.EISASlot(3) && encoder.Initialize());
    EXPECT_TRUE(decoder.GetViolations().empty());
}

TEST(MPEG2Encoder, NoticesThatItsBoardHasGone) {
    const EncoderBoardRig<> rig(1);
    KSCMPEGStreamAudio stream(4, 4096);
    KSCMPEG2Encoder encoder;
    ASSERT_OK(encoder.AttachOut(&stream, nullptr) && encoder.TransportStart() && encoder.Start());
    // The board goes after a successful start, so Process itself must notice.
    KSCEISABus::Detach(1);
    EXPECT_FAILS(encoder.Process(), keErrorNoBoard);
}

}  // namespace
