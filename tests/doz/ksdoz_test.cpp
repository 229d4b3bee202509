// What all models share, and the words that each loads into its chips.
#include "common/ksdoz.h"

#include <gmock/gmock.h>

#include "common/ksdozauth.h"
#include "support/errors.h"
#include "support/vbvcheck.h"
#include "support/videobench.h"

namespace {

using Settings = KSCMPEGStreamVideoSettings;
using Words = std::vector<uint32_t>;

Words EntryWords(VideoBench& bench, uint32_t entry, uint32_t count, uint32_t chip = 0) {
    const uint32_t* first = &bench.Entry(entry, 0, chip);
    return {first, first + count};
}

// ---- Without chips ----

TEST(DOZ, HasAMapWithDefaultsAndNamesNoChipItLacks) {
    KSCMPEGVideoEncoderDOR4400 model(nullptr);
    EXPECT_EQ(model.GetMapLength(), 43U);
    EXPECT_EQ(model.GetMapEntry(0), 10U);
    const Words map(44, 0);
    model.SetMap(map.data(), 44);
    EXPECT_EQ(model.GetMapEntry(0), 0U);
    EXPECT_EQ(model.GetMapEntry(10), 0x7F900U);

    char name[16];
    model.GetMapName(name, sizeof name);
    EXPECT_STREQ(name, "DOZ4400M");
    EXPECT_EQ(model.GetDownloadImageName(name, sizeof name), 8U);
    EXPECT_STREQ(name, "DOZ4400?");
    EXPECT_STREQ(model.Name().Text(), "DOZ4400");
    EXPECT_EQ(model.GetDownloadImageMemory(1), nullptr);
    EXPECT_FALSE(model.IsDownloaded());
    EXPECT_TRUE(model.IsReadyToStartAudio());
    EXPECT_FAILS(model.MarkDownloaded(), keErrorInvalid);
    EXPECT_FAILS(model.NextDownload(), keErrorInvalid);
    EXPECT_FAILS(model.ReadyChip(0), keErrorInvalid);
    EXPECT_FAILS(model.Prepare(), keErrorInvalid);

    EXPECT_OK(model.TransportStop());
    EXPECT_FAILS(model.TransportStart(KSCTimecode()), keErrorNone);
    EXPECT_FAILS(model.BeginFade(), keErrorUnsupported);
    EXPECT_FAILS(model.ChangeScene(), keErrorWrongState);
}

TEST(DOZ, SettingsBringADefaultGOPAndAVBVDelay) {
    KSCMPEGVideoEncoderDOR4400 model(nullptr);
    ASSERT_OK(model.SetGOP(MakeGOP(4, 2, 1, 7)));
    ASSERT_OK(model.SetSettings(VideoSettings(Settings::keResolutionSIF, 29970, 1856000)));
    KSCMPEGVideoEncoderGOP expected = MakeGOP(15, 15, 3);
    expected.defaults = KSCMPEGVideoEncoderGOP::keDefaultsNone;
    EXPECT_EQ(model.GetGOP(), expected);
    EXPECT_EQ(model.GetSliceHeaderInterval(), 22U);
    EXPECT_EQ(model.GetVBVDelay(), 15889U);  // 40960 bytes at 232000 a second
    ASSERT_OK(model.SetVBVBufferInitialFullness(23200));
    EXPECT_EQ(model.GetVBVDelay(), 9000U);
    ASSERT_OK(model.SetBitRate(KSCMPEGBitRate::FromBps(99600)));
    EXPECT_EQ(model.GetVBVDelay(), 0U);

    Settings settings = VideoSettings(Settings::keResolutionSIF, 25000);
    ASSERT_OK(model.SetSettings(settings));
    EXPECT_EQ(model.GetGOP().size, 12U);
    EXPECT_FAILS(model.SetGOP(MakeGOP(8, 8, 4)), keErrorRange);
    EXPECT_EQ(LastExtra(), "Reference Distance (M) must be 1, 2, or 3");
    settings.SetPES(TRUE);
    EXPECT_FAILS(model.SetSettings(settings), keErrorUnsupported);
    EXPECT_EQ(LastExtra(), "DOZ4400 does not support PES layer encoding!");
    EXPECT_FAILS(model.SetSettings(VideoSettings(Settings::keResolutionSIF, 30000)), keErrorRange);
}

TEST(DOZ, PlacesReportedPicturesInDisplayOrderAndChangesTheGOPBetweenGroups) {
    KSCMPEGVideoEncoderDOR4400 model(nullptr);
    ASSERT_OK(model.SetSettings(SIFSettings()) && model.SetGOP(MakeGOP(6, 3, 3)));
    ASSERT_OK(model.SetOutputTimecode(KSCTimecode(100)));
    model.ResetEncodedFrame();
    ASSERT_OK(model.SetGOP(MakeGOP(2, 2, 1)));

    // The second I picture is inside the first group, and the last ends a group early.
    Words frames;
    for (const char type : std::string("IBBIBBIPII")) {
        model.AddEncodedFrame(type);
        frames.push_back(model.GetEncodedReferenceTimecode().GetTotalFrames());
    }
    EXPECT_EQ(frames, (Words{2, 0, 1, 5, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(model.GetEncodedOutputTimecode().GetTotalFrames(), 109U);
}

TEST(DOZ, ACopyHasItsOwnState) {
    KSCMPEGVideoEncoderDOV4550 model(nullptr);
    ASSERT_OK(model.SetSettings(SIFSettings()));
    model.SetMapEntry(9, 0x1234);
    KSCMPEGVideoEncoderDOV4550 constructed(model), copied(nullptr);
    copied.Copy(model);
    model.SetMapEntry(9, 1);
    for (const KSCMPEGVideoEncoderDOV4550* copy : {&constructed, &copied}) {
        EXPECT_STREQ(copy->Name().Text(), "DOZ4550");
        EXPECT_EQ(copy->GetMapEntry(9), 0x1234U);
        EXPECT_EQ(copy->GetSettings(), SIFSettings());
    }
}

// ---- The words in the chips ----

TEST(DOZ4400, LeavesKeysBodyAndParametersInEveryChip) {
    Settings settings = VideoSettings(Settings::keResolutionHalf, 29970, 4000000);
    settings.SetVBVBufferSize(229376);
    VideoBench bench(gkFourChips);
    bench.options.vbvInitialFullness = 100000;
    ASSERT_OK(bench.BringUp(settings));

    const uint32_t keys[] = {0x34343033, 0x34343032, 0x34343036, 0x34343037};
    for (uint32_t chip = 0; chip < 4; ++chip) {
        SCOPED_TRACE(chip);
        const auto dram = bench.Chip(chip).DRAM();
        EXPECT_EQ(dram[0x7FFFF], keys[chip]);
        EXPECT_EQ(dram[0x1000], 4400U << 16 | 0x1000);  // of the body, which two images lack
        const std::pair<uint32_t, uint32_t> entries[] = {
            {18, 10000},      {19, 292},       {20, 800000},
            {21, 1835008},    {22, 23592},     {27, bench.Model().GetMapEntry(26) * 4},
            {31, 0xFFFFFFFE}, {32, 1},         {35, 2},
            {36, 3},          {37, 0x1000000}, {38, 3 - chip}};
        for (const auto& [entry, value] : entries)
            EXPECT_EQ(bench.Entry(entry, 0, chip), value) << entry;
        for (uint32_t other = 0; other < 4; ++other)
            EXPECT_EQ(bench.Entry(39 + other, 0, chip), other == chip ? 0 : gkFourChips[other]);

        EXPECT_EQ(bench.Entry(2, 336, chip), 0xE100U);
        EXPECT_EQ(bench.Chip(chip).GetCPURegister(22), 0xC00000U);
        EXPECT_EQ(bench.Chip(chip).GetCPURegister(23), 0x800000U);
        EXPECT_EQ(bench.Chip(chip).GetRegister(0x800048), 0xC0000040U);
    }
    EXPECT_FAILS(bench.Model().NextDownload(), keErrorInvalid);

    // Stopping the processor stops the transport.
    EXPECT_FALSE(bench.Model().IsReadyToStartAudio());
    ASSERT_OK(bench.steps.StartTransport() && bench.device.Stop());
    EXPECT_EQ(bench.Model().GetTransportState(), KSCMPEGVideoEncoderDOZ::keTransportStateStopping);
}

TEST(DOZ4400, FailsOnAFifthChip) {
    VideoBench bench({0xF4, 0xF3, 0xF2, 0xF6, 0xF7});
    EXPECT_FAILS(bench.BringUp(VideoSettings(Settings::keResolutionHalf)), keErrorInternal);
    EXPECT_EQ(bench.Model().GetDownloadChipName(), 'E');
}

TEST(DOZ4500, LoadsABlockOfParametersAndNoMoreInItsSIFVariant) {
    for (const DeviceIDs& ids : {gkTwoChips, gkTwoSIFChips}) {
        VideoBench bench(ids);
        ASSERT_OK(bench.BringUp(SIFSettings()));
        EXPECT_EQ(EntryWords(bench, 1, 9, 1),
                  (Words{317, 0, 0, 2880, 3276, 327680, 327680, 5120, 38438}));
        const bool sif = ids == gkTwoSIFChips;
        EXPECT_EQ(bench.Entry(33), sif ? KSCSimChip::gknUnwrittenDRAM : 1);
        EXPECT_EQ(bench.Chip(1).DRAM()[0x7FFFF], sif ? 0x53494662U : 0x34353032U);

        // The bits of a picture need 64 bits on the way.
        ASSERT_OK(bench.Model().SetBitRate(KSCMPEGBitRate::FromBps(5000000)));
        ASSERT_OK(bench.Model().MicrocodeParamLoad((*bench.device.GetChips())[0]));
        EXPECT_EQ(bench.Entry(1, 8), 166833U);
    }
}

TEST(DOZ4500, TouchesNoChipWithoutItsSecond) {
    VideoBench bench({0xF3});
    ASSERT_OK(bench.steps.Begin(SIFSettings(), false, {}));
    const uint64_t accesses = bench.Chip(0).GetAccessCount();
    EXPECT_FAILS(bench.LoadMap(), keErrorUnsupported);
    EXPECT_FAILS(bench.Model().Prepare(), keErrorUnsupported);
    EXPECT_EQ(bench.Chip(0).GetAccessCount(), accesses);
}

TEST(DOZ4500, StartsAgainAfterARunThatWasNeverStopped) {
    VideoBench bench(gkTwoChips);
    ASSERT_OK(bench.BringUp(SIFSettings()) && bench.steps.StartTransport());
    KSCMPEGVideoEncoderDOZ& model = bench.Model();
    ASSERT_OK(bench.device.Close() && bench.device.Initialize() && model.Initialize());
    ASSERT_OK(model.Prepare() && bench.steps.StartTransport() && bench.Encode(3));
    EXPECT_EQ(bench.reports.size(), 1U);
}

TEST(DOZ, RefusesSettingsThatItWouldDivideByBeforeItWritesAWord) {
    VideoBench bench(gkFourChips);
    KSCDeviceRO4000::CArray* chips = bench.device.GetChips();
    KSCMPEGVideoEncoderDOR4400 full(chips);
    KSCMPEGVideoEncoderRAZ4500 block(chips);
    ASSERT_OK(block.SetSettings(SIFSettings()));
    EXPECT_FAILS(block.MicrocodeParamLoad((*chips)[0]), keErrorInvalid);
    block.SetMapEntry(1, 0x2000);

    Settings noBuffer = SIFSettings(), noRate = SIFSettings(), slow = SIFSettings(), noSize;
    noBuffer.SetVBVBufferSize(0);
    noRate.SetBitRate({});
    slow.SetBitRate(KSCMPEGBitRate::FromBps(800));
    const std::pair<KSCMPEGVideoEncoderDOZ*, const Settings*> cases[] = {{&full, &noBuffer},
                                                                         {&full, &noRate},
                                                                         {&block, &noBuffer},
                                                                         {&block, &slow},
                                                                         {&block, &noSize}};
    for (const auto& [model, settings] : cases) {
        ASSERT_OK(model->SetSettings(*settings));
        EXPECT_FAILS(model->MicrocodeParamLoad((*chips)[0]), keErrorRange);
    }
    EXPECT_EQ(bench.Chip(0).GetAccessCount(), 0U);
}

TEST(DOZ, ChecksTheWBusBeforeAChipRuns) {
    VideoBench bench(gkTwoChips);
    bench.Chip(1).StickBits(0xA00024, 4, 4);
    EXPECT_FAILS(bench.BringUp(SIFSettings()), keErrorVerify);
    EXPECT_FALSE(bench.Model().IsPrepared());
}

// ---- Motion-estimation tables ----

struct DOZTables : testing::Test {
    void SetUp() override {
        ASSERT_OK(bench.steps.Begin(SIFSettings(), false, {}) && bench.LoadMap());
    }

    VideoBench bench{gkTwoChips};
    KSCDeviceRO4000* chip = (*bench.device.GetChips())[0];
};

TEST_F(DOZTables, HoldTheValuesWorkedOutByHand) {
    ASSERT_OK(bench.Model().MicrocodeClipTablesLoad(chip, 352, 240));
    constexpr int64_t unwritten = KSCSimChip::gknUnwrittenDRAM;
    const struct {
        uint32_t entry, word;
        int64_t value;
    } cases[] = {
        {2, 0, 0x100E1C0},   {2, 1, 0xE1C0},      {2, 336, 0xE100},    {2, 351, 0xE1C0},
        {3, 0, 0x40007},     {3, 224, 4},         {3, 239, 7},         {3, 240, unwritten},
        {5, 0, -100},        {5, 1, -40},         {5, 5 * 64, 5508},   {5, 23 * 64 + 47, 18320},
        {5, 48, 0},          {4, 0, -5636},       {4, 32, -60},        {4, 511, 6640},
        {6, 0, 0x0010EBDF},  {6, 21, 0x08100FDF}, {6, 308, 0xEBD0},    {6, 331, 0x410041},
        {6, 332, unwritten}, {7, 0, 0x1418F7EF},  {7, 1, 0x0818F3EF},  {7, 42, 0x14181FEF},
        {7, 43, 0x13D813EF}, {7, 665, 0x410041},  {7, 666, unwritten},
    };
    for (const auto& [entry, word, value] : cases)
        EXPECT_EQ(bench.Entry(entry, word), static_cast<uint32_t>(value)) << entry << ' ' << word;
}

TEST_F(DOZTables, RefuseWhatDoesNotFit) {
    KSCMPEGVideoEncoderDOZ& model = bench.Model();
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 0},      {15, 240},   {352, 15},
                                                   {4097, 240}, {352, 4097}, {368, 240}};
    for (const auto& [width, height] : sizes)
        EXPECT_FAILS(model.MicrocodeClipTablesLoad(chip, width, height), keErrorInternal);
    EXPECT_EQ(bench.Entry(5), KSCSimChip::gknUnwrittenDRAM);

    KSCMPEGVideoEncoderDOZ::TableBuffer buffer;
    const auto load = [&](uint32_t height, int blockSize, int vertical, uint32_t words) {
        return model.ME1ClipLoad(chip, buffer, doz::keAddressWideWindows, 352, height, blockSize,
                                 vertical, -24, 23, -12, 11, words);
    };
    EXPECT_FAILS(load(752, 6, 4, 2), keErrorInternal);
    EXPECT_FAILS(load(240, 9, 4, 2), keErrorInternal);
    EXPECT_FAILS(load(240, 6, 5, 2), keErrorInternal);
    EXPECT_FAILS(load(240, 6, 4, 3), keErrorInternal);
    EXPECT_OK(load(736, 6, 4, 2));
}

// ---- What comes out ----

TEST(DOZ, EncodesWithinTheVBVBufferOrRefusesTheRate) {
    const DeviceIDs nineChips{0xF3, 0xF2, 0xF6, 0xF7, 0xF5, 0xFA, 0xFD, 0xFF, 0xFB};
    struct Case {
        Settings::tkeResolution resolution;
        uint32_t frameRate;
        uint32_t bitRate;
        uint32_t vbvBytes;  // 0 for the usual one
        bool refused;
    } const cases[] = {
        {Settings::keResolutionSIF, 29970, 1150000, 0, false},
        {Settings::keResolutionSIF, 29970, 4000000, 0, false},
        {Settings::keResolutionSIF, 29970, 10000000, 0, true},
        {Settings::keResolutionSIF, 29970, 10000000, 102400, false},
        {Settings::keResolutionSIF, 29970, 15000000, 0, true},
        {Settings::keResolutionSIF, 29970, 15000000, 102400, false},
        {Settings::keResolutionFull, 29970, 15000000, 0, false},
        {Settings::keResolutionFull, 29970, 30000000, 0, false},
        {Settings::keResolutionFull, 25000, 30000000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitRate << " bit/s at " << c.frameRate);
        const bool full = c.resolution == Settings::keResolutionFull;
        VideoBench bench(!full ? gkFourSIFChips : c.frameRate == 25000 ? nineChips : gkEightChips);
        Settings settings = VideoSettings(c.resolution, c.frameRate, c.bitRate);
        if (c.vbvBytes != 0)
            settings.SetVBVBufferSize(c.vbvBytes);
        ASSERT_OK(bench.BringUp(settings));
        if (c.refused) {
            EXPECT_FAILS(bench.steps.StartTransport(), keErrorRange);
            EXPECT_THAT(LastExtra(), testing::HasSubstr("cannot hold"));
            continue;
        }
        ASSERT_OK(bench.steps.StartTransport() && bench.Encode(30) && bench.Finish());
        EXPECT_EQ(CheckVBV(bench.output), "");
        // The rate that the header gives is the rate of the bytes, within a picture's share.
        const double seconds = 30 * 1000.0 / c.frameRate;
        EXPECT_NEAR(8.0 * bench.output.size() / seconds, c.bitRate, c.bitRate / 20.0);
    }
}

TEST(DOZ, RefusesAnInitialFullnessWhoseBitsNeedMoreThanAWord) {
    VideoBench bench(gkFourSIFChips);
    ASSERT_OK(bench.BringUp(SIFSettings()));
    EXPECT_FAILS(bench.Model().SetVBVBufferInitialFullness(0x20000000), keErrorRange);
    EXPECT_OK(bench.Model().SetVBVBufferInitialFullness(0x1FFFFFFF));
    EXPECT_OK(bench.Model().SetVBVBufferInitialFullness(0xFFFFFFFF));
}

}  // namespace
