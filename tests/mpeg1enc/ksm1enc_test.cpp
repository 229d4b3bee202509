/*
 * Runs the MPEG-1 encoder against a simulated ISA board, first to find the board at its port and
 * then to bring the video input settings to it. Settings are held by the input object until
 * Initialize or LoadSettings writes them to the board, where the test reads them back as one word.
 */
#include "mpeg1enc/ksm1enc.h"

#include "common/ksversion.h"
#include "support/encoderboard.h"
#include "support/errors.h"

namespace {

using Input = KSCMPEG1Encoder::CVideoInput;

TEST(MPEG1Encoder, IsAnISADeviceThatNeedsABoardAtItsPort) {
    const EncoderBoardRig<KSCSimISAEncoderBoard> rig(0x280);
    KSCMPEG1Encoder encoder;
    EXPECT_TRUE(encoder.IsA(keClassDeviceISA));
    EXPECT_FALSE(encoder.IsA(keClassDeviceEISA));
    EXPECT_STREQ(encoder.VersionInfo()->GetName().Text(), "MPEG-1 Encoder");
    // The board sits at 0x280 and the encoder has not been told so, hence both calls must fail
    // until ISAPort is set.
    EXPECT_FAILS(encoder.Initialize(), keErrorNoBoard);
    EXPECT_FAILS(encoder.Reset(), keErrorNoBoard);

    ASSERT_OK(encoder.ISAPort(0x280));
    EXPECT_EQ(encoder.GetBoardAddress(), 0x280);
    EXPECT_EQ(encoder.GetVRPsAvailable(), 2u);
    EXPECT_OK(encoder.Initialize());
}

TEST(MPEG1Encoder, LoadsItsVideoInputIntoTheBoard) {
    const EncoderBoardRig<KSCSimISAEncoderBoard> rig;
    KSCMPEG1Encoder encoder;
    Input& input = encoder.GetVideoInput();
    EXPECT_FALSE(input.Is50Hz());
    ASSERT_OK(input.SetPort(Input::kePortSVideo) && input.SetStandard(Input::keStandardSECAM) &&
              input.SetFilm(7));
    // A refused device must leave the earlier choices alone, as the word read from the board
    // confirms.
    EXPECT_FAILS(input.SetDevice(static_cast<Input::teDevice>(2)), keErrorRange);
    EXPECT_TRUE(input.Is50Hz() && !input.IsBlackAndWhite());
    ASSERT_OK(encoder.Initialize());
    EXPECT_EQ(rig.board.GetInput(), 0x1021u);

    // After Initialize a new standard needs LoadSettings to reach the board. Only bit 0x10 of the
    // word changes, so the port and film settings survive.
    ASSERT_OK(input.SetStandard(Input::keStandardMonochrome60Hz) && input.LoadSettings());
    EXPECT_TRUE(!input.Is50Hz() && input.IsBlackAndWhite());
    EXPECT_EQ(rig.board.GetInput(), 0x1031u);
}

}  // namespace
