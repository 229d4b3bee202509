/*
 * Checks eight-chip and twelve-chip encoder models against simulated chips, comparing parameter
 * entries and DRAM words with exact expected values. The DOZ4750 fixture brings up a fresh bench
 * before each of its tests, so a test may leave the model or its chips in any state. Requests go
 * in through the model and show up as words that Entry() and DRAM() read back. Two tests write
 * such words themselves: one to pose as a host sending unknown commands, the other to pose as
 * microcode delivering a picture report.
 */
#include "common/ksdozbcast.h"

#include "support/errors.h"
#include "support/strictboards.h"
#include "support/videobench.h"

namespace {

using Settings = KSCMPEGStreamVideoSettings;
using Words = std::vector<uint32_t>;

Settings FullSettings() {
    return VideoSettings(Settings::keResolutionFull, 29970, 8000000);
}

TEST(DOZ47xx, FindsChipsThroughItsIDMapAndRefusesMoreThanSixteen) {
    VideoBench bench(gkEightChips);
    KSCMPEGVideoEncoderDOZ4750 model(bench.device.GetChips());
    KSCMPEGVideoEncoderDOZ4750 copy(nullptr);
    // A null map is accepted even with a count of 8. Lookups then give 0xF0, the same answer as
    // for an index past the end, until Copy() brings in the other model's map.
    copy.SetChipIDMap(nullptr, 8);
    EXPECT_EQ(copy.GetDeviceID(0), 0xF0U);
    copy.Copy(model);
    EXPECT_EQ(copy.GetDeviceID(0), 0xF3U);
    EXPECT_EQ(copy.GetDeviceID(16), 0xF0U);
    EXPECT_EQ(copy.DeviceIDToIndex(0xFB), 7U);
    EXPECT_EQ(copy.DeviceIDToIndex(0xF4), 0xFFFFFFFFU);

    // Seventeen entries is one more than the limit. The refusal has to come before any chip
    // access, which the count of 0 below confirms.
    const DeviceIDs ids(17, 0xF3);
    KSCDeviceRO4000::CArray tooMany(17, &bench.board, ids.data());
    EXPECT_FAILS(KSCMPEGVideoEncoderDOZ4760(&tooMany).Initialize(), keErrorUnsupported);
    EXPECT_EQ(bench.Chip(0).GetAccessCount(), 0U);
}

struct DOZ4750 : testing::Test {
    void SetUp() override {
        bench.options.gop = MakeGOP(12, 12, 3, 4);
        bench.options.inputPolarity = TRUE;
        bench.options.outputTimecode = KSCTimecode(1, 2, 3, 4);
        ASSERT_OK(bench.BringUp(FullSettings()));
    }

    KSCMPEGVideoEncoderDOZBroadcast& Model() {
        return static_cast<KSCMPEGVideoEncoderDOZBroadcast&>(bench.Model());
    }

    VideoBench bench{gkEightChips};
};

TEST_F(DOZ4750, LoadsItsParametersIntoEachChipAndTheRateIntoTheFirst) {
    const std::pair<uint32_t, uint32_t> entries[] = {
        {1, 0},        {5, 12}, {7, 3},  {8, 1},     {9, 2},      {14, Model().GetMapEntry(15) * 4},
        {18, 1835008}, {31, 5}, {33, 5}, {35, 0x40}, {36, 0x400}, {37, 0x400}};
    for (const auto& [entry, value] : entries)
        EXPECT_EQ(bench.Entry(entry, 0, 5), value) << entry;
    // The list holds the low four bits of each chip's ID in chip order, closed by a 0: 0xF3 gives
    // 3 and 0xFB, the eighth, gives 11.
    EXPECT_EQ(Words(&bench.Entry(32, 0, 5), &bench.Entry(32, 9, 5)),
              (Words{3, 2, 6, 7, 5, 10, 15, 11, 0}));
    EXPECT_EQ(bench.Chip(5).DRAM()[0x386], 2U);
    // The second value is the bits of one field: 8000000 * 1000 / (2 * 29970) = 133466, rounded
    // down. The last packs 01:02:03:04 as 1 << 19 | 2 << 13 | 3 << 6 | 4 = 0x840C4.
    EXPECT_EQ((Words{bench.Entry(27), bench.Entry(17), bench.Entry(12), bench.Entry(68)}),
              (Words{8000000, 133466, 2, 0x840C4}));

    // The bits of a field need 64 bits on the way.
    ASSERT_OK(Model().SendBitRate(KSCMPEGBitRate::FromBps(20000000)));
    // 20000000 * 1000 is 2 * 10^10, beyond 32 bits; divided by 59940 it gives 333667.
    EXPECT_EQ(bench.Entry(17), 333667U);
}

TEST_F(DOZ4750, RefusesWhatItsMicrocodeCannotDo) {
    EXPECT_FAILS(Model().Prepare(), keErrorInternal);
    EXPECT_FAILS(Model().SetGOP(MakeGOP(12, 12, 2)), keErrorUnsupported);
    EXPECT_FAILS(Model().SendSliceHeaderInterval(22), keErrorUnsupported);
    EXPECT_FAILS(Model().ChangeScene(), keErrorUnsupported);
    EXPECT_FAILS(Model().SetCurrentTimecodeToZero(), keErrorInternal);
    EXPECT_FAILS(Model().MsgPriPost(doz::keMsgDefaults), keErrorUnknownCode);
    KSCTimecode pal;
    pal.SetFrameRate(25000);
    EXPECT_FAILS(Model().SendOutputTimecode(pal), keErrorRange);

    // SetBitRate() takes the variable rate, and the refusal comes only when that rate is sent.
    ASSERT_OK(Model().SetBitRate(KSCMPEGBitRate::Variable()));
    EXPECT_FAILS(Model().SendBitRate(Model().GetBitRate()), keErrorUnsupported);
    EXPECT_EQ(LastExtra(), "Broadcast FO microcode supports fixed-rate encoding only!");

    // Settings that are refused for their picture rate stay stored.
    Settings noRate = FullSettings();
    noRate.SetFrameRate(0);
    EXPECT_FAILS(Model().SetSettings(noRate), keErrorRange);
    // The rate passed below is valid by itself. It fails because the bits of a field depend on the
    // stored picture rate, now 0, and the unchanged access count shows that nothing was written
    // first.
    const uint64_t accesses = bench.Chip(0).GetAccessCount();
    EXPECT_FAILS(Model().SendBitRate(noRate.GetBitRate()), keErrorRange);
    EXPECT_FAILS(Model().MicrocodeParamLoad(Model().GetMessageVRP()), keErrorRange);
    EXPECT_EQ(bench.Chip(0).GetAccessCount(), accesses);
}

TEST_F(DOZ4750, ItsMicrocodeRecordsWordsThatItDoesNotKnow) {
    const std::pair<uint32_t, std::string> words[] = {
        {6, "no transport word 6"},  // the stop of the non-FO models
        {7, "no transport word 7"},
    };
    for (const auto& [word, breach] : words) {
        // The expectation must be in place before Advance(), because the simulated microcode reads
        // the word, and records the breach, only as its time moves on.
        ExpectBoardViolation(breach);
        bench.Entry(28) = word;
        bench.hardware.Chips().Advance(std::chrono::milliseconds(1));
    }
    ExpectBoardViolation("no command 5");
    bench.Entry(12) = 5;
    bench.hardware.Chips().Advance(std::chrono::milliseconds(1));
    // An unknown command is still taken: its entry goes back to 0.
    EXPECT_EQ(bench.Entry(12), 0U);
}

TEST_F(DOZ4750, ReadsAReportFromItsFixedWords) {
    const auto dram = bench.Chip(0).DRAM();
    // Lays out one report, raises its flag at 0x3D2 and fetches it. The flag must be 0 afterwards
    // even when the report is dropped, as happens for a valid word of 0 or a type of 3.
    const auto report = [&](uint32_t valid, uint32_t type, uint32_t sum) {
        const Words words{11, 0, 0, valid, sum, 44, 55, type};
        std::copy(words.begin(), words.end(), &dram[0x3E8]);
        dram[0x3D2] = 1;
        EXPECT_OK(Model().FetchPictureReport());
        EXPECT_EQ(dram[0x3D2], 0U);
        return Model().GetNextPicture();
    };
    Model().ResetEncodedFrame();
    EXPECT_EQ(report(0, 1, 13200), nullptr);
    EXPECT_EQ(report(9, 3, 13200), nullptr);
    // The sum is spread over the 44 * 30 = 1320 macroblocks of a 704x480 picture, so 13200 gives
    // an average quantizer scale of 10.
    const KSCMPEGVideoPicture* picture = report(9, 1, 13200);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ((Words{picture->type, picture->displayOffset, picture->reportWord,
                     picture->broadcastWord, picture->detailWord, picture->qualityEstimate,
                     picture->quantizerScaleAverage, picture->qualityWord}),
              (Words{1, 2, 9, 11, 55, 5, 10, 44}));
    // An average of 30 lowers the quality estimate to 1, from 5 at an average of 10.
    EXPECT_EQ(report(9, 4, 30 * 1320)->qualityEstimate, 1U);
}

TEST(DOZ4700, TakesAVariableRateAndATimeCodeOnlyWhileIdle) {
    VideoBench bench({0xF3, 0xF2, 0xF6, 0xF7, 0xF5, 0xFA, 0xFD, 0xFF, 0xFB, 0xF1, 0xF4, 0xF9});
    bench.options.gop = MakeGOP(12, 12, 1);
    EXPECT_FAILS(bench.BringUp(FullSettings(), true), keErrorRange);
    EXPECT_EQ(LastExtra(), "Reference distance (M) must be 3");

    // With no GOP option the model falls back on one that it accepts, and the same bench can be
    // brought up again after the refusal.
    bench.options.gop.reset();
    bench.options.quantizerScaleCode = 6;
    ASSERT_OK(bench.BringUp(FullSettings(), true));
    EXPECT_EQ(bench.Chip(0).GetCPURegister(22), 0x800000U);
    testing::internal::CaptureStdout();
    EXPECT_OK(bench.Model().SetBitRate(KSCMPEGBitRate::Variable()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<VBR>");
    const auto dram = bench.Chip(0).DRAM();
    // A variable rate still loads numbers for 15000000 bit/s: 15000000 * 1000 / 59940 = 250250
    // bits a field. The 6 is the quantizer scale code from the options, which the reports then
    // show as the average.
    EXPECT_EQ((Words{bench.Entry(27), bench.Entry(17), dram[0x4E7], dram[0x4E8]}),
              (Words{15000000, 250250, 1, 6}));

    ASSERT_OK(bench.steps.StartTransport() && bench.Encode(3));
    EXPECT_EQ(bench.reports.at(0).quantizerScaleAverage, 6U);
    EXPECT_FAILS(bench.Model().SetOutputTimecode({}), keErrorWrongState);
    ASSERT_OK(bench.Finish());
    EXPECT_OK(bench.Model().SetOutputTimecode({}));
}

}  // namespace
