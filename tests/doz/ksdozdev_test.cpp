/*
 * Checks how the encoder device picks a model from the settings and its number of chips, and how
 * its calls behave when a part is absent or a chip stalls. The first test only constructs and
 * initializes devices, one for each table row, on a board without chips. The others work on a
 * bench, where the order of calls decides which parts exist: Start() provides a collector, and
 * Close() takes it away and shuts the model down.
 */
#include "common/ksdozdev.h"

#include "support/errors.h"
#include "support/videobench.h"

namespace {

using Settings = KSCMPEGStreamVideoSettings;

TEST(VideoEncoderDevice, ChoosesTheModelByTheEntriesOfItsArray) {
    constexpr auto SIF = Settings::keResolutionSIF, Half = Settings::keResolutionHalf,
                   Full = Settings::keResolutionFull;
    const struct {
        bool mpeg2;
        Settings::tkeResolution resolution;
        uint32_t frameRate, chips;
        uint32_t product;  // 0 for none
    } cases[] = {
        {true, Full, 29970, 11, 0},    {true, Full, 29970, 12, 4700},
        {true, Full, 23976, 12, 0},    {true, SIF, 23976, 13, 4700},
        {true, Full, 25000, 12, 0},    {true, Full, 25000, 13, 4710},
        {true, Full, 30000, 13, 0},    {false, SIF, 29970, 0, 0},
        {false, SIF, 29970, 1, 4500},  {false, SIF, 25000, 3, 4500},
        {false, SIF, 29970, 4, 4550},  {false, Half, 29970, 3, 0},
        {false, Half, 25000, 4, 4400}, {false, Full, 25000, 8, 0},
        {false, Full, 25000, 9, 4760}, {false, Full, 29970, 7, 0},
        {false, Full, 29970, 8, 4750}, {false, Settings::keResolutionQSIF, 29970, 4, 0},
    };
    KSCSimVideoHardware noChips{DeviceIDs{}};
    KSCSimVideoInterface board(noChips);
    // All 13 IDs are the same, so only the number of chips passed in can decide the model.
    const DeviceIDs ids(13, 0xF3);
    for (const auto& [mpeg2, resolution, frameRate, chips, product] : cases) {
        SCOPED_TRACE(testing::Message() << resolution << ' ' << frameRate << ' ' << chips);
        KSCMPEGVideoEncoderDevice device(&board, chips, ids.data(), nullptr, 4096);
        // The error is cleared first because a successful choice must leave none behind. Too few
        // chips, or settings that no model serves, give keErrorNoMemory.
        ResetError();
        EXPECT_EQ(device.I_KSCMPEGVideoEncoderDevice(VideoSettings(resolution, frameRate), mpeg2),
                  product != 0);
        EXPECT_EQ(device.GetModel() ? device.GetModel()->GetProduct() : 0, product);
        EXPECT_EQ(LastError(), product ? keErrorNone : keErrorNoMemory);
    }
}

TEST(VideoEncoderDevice, SkipsThePartsThatItDoesNotHave) {
    VideoBench bench(gkTwoChips);
    KSCMPEGVideoEncoderDevice& device = bench.device;
    ASSERT_OK(device.TransportStart() && device.TransportPause() && device.TransportStop());
    // Fails without setting an error, unlike the plain TransportStop() above, which succeeds with
    // nothing to stop.
    EXPECT_FAILS(device.TransportStop(KSCTimecode()), keErrorNone);

    // Now there is a collector, but no FIFO.
    ASSERT_OK(device.Start() && device.TransportStop());
    EXPECT_FAILS(device.Process(), keErrorRead);
    // Without a stream, Process() has nothing to collect and succeeds where it has just failed to
    // read.
    device.SetStream(nullptr);
    ASSERT_OK(device.Process() && device.Close() && device.TransportStop());
    EXPECT_EQ(device.GetCollector(), nullptr);
}

TEST(VideoEncoderDevice, BeginsNoPostrollWhenTheModelCannotStop) {
    VideoBench bench(gkTwoChips);
    ASSERT_OK(bench.BringUp(SIFSettings()) && bench.steps.StartTransport());
    bench.Chip(0).Stall();
    // The model's stop comes first. When the stalled chip lets it time out, the collector must not
    // enter postroll, and Close() must still succeed.
    EXPECT_FAILS(bench.device.TransportStop(), keErrorMessageTimeout);
    EXPECT_FALSE(bench.device.GetCollector()->IsPostroll());

    ASSERT_OK(bench.device.Close());
    EXPECT_FALSE(bench.Model().IsInitialized());
}

}  // namespace
