// Whole runs of every model, from the data files to a stream that ffmpeg judges.
#include "common/ksdozbringup.h"

#include <set>
#include <tuple>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "support/errors.h"
#include "support/videobench.h"

namespace {

using Settings = KSCMPEGStreamVideoSettings;
using BringUp = KSCMPEGVideoEncoderBringUp;

const Bytes gkEndCode{0, 0, 1, 0xB7};

// Returns the values alone, each followed by a space because tr turns the line ends into spaces.
// Expected strings therefore end in a space.
std::string Probe(const Bytes& video, const std::string& entries) {
    const TempDir temp;
    return RunCommand("ffprobe -v error -f mpegvideo -show_entries " + entries +
                      " -of default=nw=1:nk=1 " + temp.Write("v.mpv", video) + " | tr '\\n' ' '")
        .output;
}

// In display order.
std::string PictureTypes(const Bytes& video) {
    std::string types = Probe(video, "frame=pict_type");
    std::erase(types, ' ');
    return types;
}

// With "-v error" ffmpeg prints nothing for a stream it accepts, and "explode" makes it give up on
// errors it would otherwise conceal. Both the status and the empty output count.
void ExpectCleanDecode(const Bytes& video) {
    const TempDir temp;
    const CommandResult result =
        RunCommand("ffmpeg -nostdin -v error -err_detect explode -f mpegvideo -i " +
                   temp.Write("v.mpv", video) + " -f null -");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
}

// The bit_rate of each sequence header, in bit/s.
std::vector<uint32_t> HeaderRates(const Bytes& video) {
    std::vector<uint32_t> rates;
    // A sequence header has its 4-byte start code, then 32 bits of size, aspect and picture rate,
    // then 18 bits of bit rate in units of 400 bit/s. So the read starts at byte 8, the loop needs
    // 12 bytes in hand, and 1152000 bit/s is stored as 2880.
    for (size_t at = 0; at + 12 <= video.size(); ++at) {
        if (video[at + 3] == 0xB3 && kclLoadBE32(&video[at]) == 0x1B3)
            rates.push_back(KSCBitReader(&video[at + 8], 4).Read(18) * 400);
    }
    return rates;
}

DeviceIDs ChosenChips(const Settings& settings, bool mpeg2) {
    // The ID array may be longer than the choice, so only its first count entries are taken.
    const BringUp::trChips chips = BringUp::ChooseChips(settings, mpeg2);
    return {chips.deviceIDs.begin(), chips.deviceIDs.begin() + chips.count};
}

// One run of EveryVideoModel. The frame rate is in thousandths of a frame a second, firstImage
// names the image that must be loaded first, and probed is Probe()'s answer with its closing
// space.
struct ModelCase {
    const char* label;
    uint32_t product;
    DeviceIDs ids;  // none: those that the bring-up chooses
    Settings::tkeResolution resolution;
    uint32_t frameRate;
    uint32_t bitRate;
    bool mpeg2;
    const char* firstImage;
    const char* probed;
};

// googletest calls this through PrintToStringParamName(), so the label becomes part of the test's
// name. It must therefore be unique and hold only letters, digits and underscores.
void PrintTo(const ModelCase& model, std::ostream* out) {
    *out << model.label;
}

class EveryVideoModel : public testing::TestWithParam<ModelCase> {};

// Feeds 27 frames, of which 2 come before the start and 5 during the pause, so 20 must be coded.
// Stream, headers, size and reports are then all checked against that number.
TEST_P(EveryVideoModel, EncodesWhatItWasAskedFor) {
    const ModelCase& model = GetParam();
    const Settings settings = VideoSettings(model.resolution, model.frameRate, model.bitRate);
    VideoBench bench(model.ids.empty() ? ChosenChips(settings, model.mpeg2) : model.ids);
    KSCTimecode timecode(1, 2, 3, 4);
    timecode.SetFrameRate(model.frameRate);
    bench.options.outputTimecode = timecode;
    bench.options.gop = MakeGOP(9, 9, 3);
    ASSERT_OK(bench.BringUp(settings, model.mpeg2));
    EXPECT_EQ(bench.Model().GetProduct(), model.product);
    EXPECT_EQ(bench.imagesLoaded.size(), bench.deviceIDs.size());
    EXPECT_EQ(bench.imagesLoaded.at(0), model.firstImage);

    // Frames before the start and during the pause are not coded.
    ASSERT_OK(bench.device.Start() && bench.Encode(2));
    ASSERT_OK(bench.steps.StartTransport() && bench.Encode(10));
    EXPECT_TRUE(bench.Model().IsReadyToStartAudio());
    ASSERT_OK(bench.device.TransportPause() && bench.Encode(5));
    ASSERT_OK(bench.device.TransportContinue() && bench.Encode(10) && bench.Finish());

    ExpectCleanDecode(bench.output);
    EXPECT_EQ(Probe(bench.output, "stream=codec_name,width,height,r_frame_rate"), model.probed);
    EXPECT_EQ(PictureTypes(bench.output), "BBIBBPBBPBBIBBPBBPBI");
    EXPECT_EQ(Probe(bench.output, "frame_side_data=timecode").substr(0, 11),
              model.frameRate == 29970 ? "01:02:03;04" : "01:02:03:04");
    // One header for each of the three groups begun, the short last one included.
    EXPECT_EQ(HeaderRates(bench.output), std::vector<uint32_t>(3, model.bitRate));
    // A fixed rate is filled up exactly, give or take 8 bytes. For the 4400 that is 20 frames *
    // 375000 bytes a second / 25 = 300000 bytes.
    EXPECT_NEAR(bench.output.size(), 20.0 * model.bitRate / 8 * 1000 / model.frameRate, 8);
    EXPECT_EQ(Bytes(bench.output.end() - 4, bench.output.end()), gkEndCode);

    ASSERT_EQ(bench.reports.size(), 20U);
    const std::pair<uint32_t, uint32_t> firstReports[] = {{1, 2}, {3, 0}, {3, 1}, {2, 5}};
    for (size_t n = 0; n < std::size(firstReports); ++n) {
        EXPECT_EQ(bench.reports[n].type, firstReports[n].first);
        EXPECT_EQ(bench.reports[n].displayOffset, firstReports[n].second);
        EXPECT_EQ(bench.reports[n].quantizerScaleAverage, 8U);
    }
    // The coding order runs 2, 0, 1, 5, 3, 4, 8, 6, 7, 11, so the tenth report is for frame 11.
    // Counted from 01:02:03:04 this is 01:02:03:15, and 15 is 0x0F in the packed word.
    EXPECT_EQ(bench.reports[9].referenceTimecode.GetPacked(), 11U);
    EXPECT_EQ(bench.reports[9].outputTimecode.GetPacked(), 0x0102030FU);
}

constexpr auto SIF = Settings::keResolutionSIF;
constexpr auto Half = Settings::keResolutionHalf;
constexpr auto Full = Settings::keResolutionFull;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Models, EveryVideoModel, testing::Values(
    ModelCase{"4400", 4400, {}, Half, 25000, 3000000, false, "doz44007", "mpeg2video 352 576 25/1 "},
    ModelCase{"4500", 4500, gkTwoChips, SIF, 29970, 1152000, false, "doz45003", "mpeg1video 352 240 30000/1001 "},
    ModelCase{"SIF4500", 4500, gkTwoSIFChips, SIF, 25000, 1152000, false, "sif2b0a", "mpeg1video 352 288 25/1 "},
    ModelCase{"4550", 4550, {}, SIF, 23976, 1500000, false, "doz45507", "mpeg1video 352 240 24000/1001 "},
    ModelCase{"SIF4550", 4550, gkFourSIFChips, SIF, 29970, 1500000, false, "sif2b0d", "mpeg1video 352 240 30000/1001 "},
    ModelCase{"4750", 4750, {}, Full, 29970, 6000000, false, "doz4750b", "mpeg2video 704 480 30000/1001 "},
    ModelCase{"4760", 4760, {}, Full, 25000, 6000000, false, "doz4760b", "mpeg2video 704 576 25/1 "},
    ModelCase{"4700", 4700, {}, Full, 29970, 8000000, true, "doz47009", "mpeg2video 704 480 30000/1001 "},
    ModelCase{"Film4700", 4700, {}, Half, 23976, 4000000, true, "doz4700c", "mpeg2video 352 480 24000/1001 "},
    ModelCase{"4710", 4710, {}, Full, 25000, 15000000, true, "doz4710c", "mpeg2video 704 576 25/1 "}),
    testing::PrintToStringParamName());
// clang-format on

// ---- Downloads ----

TEST(VideoBringUp, BadDataFilesFailWithTheirErrors) {
    const TempDir data;
    ASSERT_OK(KSCSimVideoHardware::WriteDataFiles(data.Path()));
    VideoBench bench(gkTwoChips);
    bench.dataDirectory = data.Path();

    // This puts one image's contents under another's name. After the failure the later steps must
    // refuse to run, which the two checks for keErrorWrongState cover.
    data.Write("doz45002.dat", ReadFile(data.Path("doz45003.dat")));
    EXPECT_FAILS(bench.BringUp(SIFSettings()), keErrorBadImage);
    EXPECT_FAILS(bench.steps.Prepare(), keErrorWrongState);
    EXPECT_FAILS(bench.steps.StartTransport(), keErrorWrongState);

    uint8_t words[8] = {};
    // The buffer starts out empty, and an empty block is accepted even for chip 99. Once Full()
    // gives it 8 bytes, the chip number is refused.
    KSCBuffer block(words, sizeof words, FALSE);
    EXPECT_OK(bench.steps.LoadImageBlock(99, block));
    block.Full(sizeof words);
    EXPECT_FAILS(bench.steps.LoadImageBlock(99, block), keErrorBadImage);
    // Chip 1 exists on this bench, so here it is the address that gets the block refused.
    block.Address(0x7FFFF);
    EXPECT_FAILS(bench.steps.LoadImageBlock(1, block), keErrorBadImage);

    // The wrong image is still in the directory, yet the error is now the map's: the map is read
    // before any image.
    data.Write("doz4500m.dat", "[Map]\n1 = 0x2000\n9 = 0\n");
    EXPECT_FAILS(bench.BringUp(SIFSettings()), keErrorInvalid);
    bench.hardware.NextFrame();
    // A failed bring-up must leave the chips idle, so a further frame puts nothing into the FIFO.
    EXPECT_EQ(bench.hardware.FIFOFullness(true), 0U);
}

TEST(VideoBringUp, AChipThatFallsSilentFailsWhicheverStepIsRunning) {
    VideoBench bench(gkTwoChips);
    // Unload() matters here: a 4500 keeps its images, and the next bring-up would otherwise skip
    // the downloads that this test wants to interrupt.
    ASSERT_OK(bench.BringUp(SIFSettings()) && bench.Model().Unload());
    const uint64_t before = bench.Chip(0).GetAccessCount();
    ASSERT_OK(bench.steps.Begin(SIFSettings(), false, {}) && bench.LoadMap());
    // The accesses that Begin() and the map take, measured on a good run. They let the faults
    // below be placed relative to the first image.
    const uint64_t untilImages = bench.Chip(0).GetAccessCount() - before;

    // During a reset, an image and the bootstrap. The bring-up starts over each time.
    for (const uint64_t accesses : {uint64_t{5000}, untilImages + 1, untilImages + 1500}) {
        SCOPED_TRACE(accesses);
        // The count starts from now, so the chip answers that many more accesses and then goes
        // silent. ClearFaults() makes it answer again before the next round.
        bench.Chip(0).StopAcknowledging(accesses);
        EXPECT_FAILS(bench.BringUp(SIFSettings()), keErrorHardwareTimeout);
        EXPECT_EQ(LastExtra(), "Video chip A does not acknowledge");
        bench.Chip(0).ClearFaults();
        bench.hardware.NextFrame();
        EXPECT_EQ(bench.hardware.FIFOFullness(true), 0U);
    }
}

// Going down the chips, each from the third on passes its DRAM to the one below; the first, which
// holds the message area, keeps its own image whole.
TEST(VideoBringUp, OnlyTheMiddleChipsGetACopyOfTheDRAMAbove) {
    struct trCase {
        DeviceIDs ids;
        Settings settings;
        uint32_t product;
        KSCSimChipSet::Copies copies;  // source and copy, by the low 4 bits of their ids
    };
    // For four chips the fourth (7) copies to the third (6) and the third to the second (2), with
    // no copy into the first (3). Two chips have no third one, so their list is empty.
    const trCase cases[] = {
        {gkFourChips, VideoSettings(Half, 25000, 3000000), 4400, {{7, 6}, {6, 2}}},
        {gkTwoChips, SIFSettings(), 4500, {}},
        {gkEightChips,
         VideoSettings(Full, 29970, 6000000),
         4750,
         {{11, 15}, {15, 10}, {10, 5}, {5, 7}, {7, 6}, {6, 2}}},
    };
    for (const trCase& test : cases) {
        SCOPED_TRACE(test.product);
        VideoBench bench(test.ids);
        ASSERT_OK(bench.BringUp(test.settings));
        EXPECT_EQ(bench.Model().GetProduct(), test.product);
        EXPECT_EQ(bench.hardware.Chips().GetCopies(), test.copies);
    }
}

TEST(VideoBringUp, ASkippedImageShowsAsAStreamThatNeverComes) {
    VideoBench bench(gkFourChips);
    ASSERT_OK(bench.steps.Begin(SIFSettings(), false, {}) && bench.LoadMap() && bench.LoadImage());
    // FinishImage() closes the second image without a block having been loaded for it, and
    // LoadImages() goes on with the rest. None of the steps up to Encode() reports the gap; only
    // Finish() fails.
    ASSERT_OK(bench.steps.FinishImage() && bench.LoadImages() && bench.steps.Prepare());
    ASSERT_OK(bench.steps.StartTransport() && bench.Encode(10));
    EXPECT_FALSE(bench.Finish());
    EXPECT_TRUE(bench.output.empty());
}

TEST(VideoBringUp, The4500KeepsItsImagesUntilUnload) {
    VideoBench bench(gkTwoChips);
    ASSERT_OK(bench.BringUp(SIFSettings()) && bench.steps.StartTransport());
    // Cleared so that the list shows only what the next bring-up downloads. That one changes the
    // picture rate and finds the images still in the chips, so the list must stay empty.
    bench.imagesLoaded.clear();

    ASSERT_OK(bench.BringUp(VideoSettings(SIF, 25000)));
    EXPECT_TRUE(bench.imagesLoaded.empty());
    ASSERT_OK(bench.steps.StartTransport() && bench.Encode(4) && bench.Finish());
    EXPECT_EQ(Probe(bench.output, "stream=width,height"), "352 288 ");

    ASSERT_OK(bench.Model().Unload() && bench.BringUp(SIFSettings()));
    EXPECT_EQ(bench.imagesLoaded, (std::vector<std::string>{"doz45003", "doz45002"}));
}

TEST(VideoBringUp, RefusesVideoInPackets) {
    VideoBench bench(gkEightChips);
    Settings settings = VideoSettings(Full);
    settings.SetPES(TRUE);
    // Begin() refuses the settings itself, so no bring-up is under way and LoadMap() fails for its
    // state.
    EXPECT_FAILS(bench.steps.Begin(settings, false, {}), keErrorUnsupported);
    EXPECT_FAILS(bench.LoadMap(), keErrorWrongState);
}

// ---- While it runs ----

TEST(VideoBringUp, ChangesWhileRunningShowInTheStreamAsBothRingsWrap) {
    VideoBench bench(gkTwoChips);
    bench.options.gop = MakeGOP(6, 6, 3);
    Settings settings = SIFSettings();
    // Stopping after 3 frames puts every later change in the middle of a group of 6. A change that
    // took effect at once would show in the picture types.
    ASSERT_OK(bench.BringUp(settings) && bench.steps.StartTransport() && bench.Encode(3));

    // Each round posts 33 words and gets 54 back, and the change counts from the next group.
    std::vector<uint32_t> rates{1152000};
    std::string types = "BBIBBP";
    for (uint32_t round = 0; round < 12; ++round) {
        rates.push_back(400000 + round * 40000);
        settings.SetBitRate(KSCMPEGBitRate::FromBps(rates.back()));
        // The GOP swaps between reference distances 2 and 3: even rounds give "BIBPBP" and odd
        // ones "BBIBBP".
        types += round % 2 ? "BBIBBP" : "BIBPBP";
        ASSERT_OK(bench.steps.ChangeSettings(settings));
        ASSERT_OK(bench.Model().SetGOP(MakeGOP(6, 6, round % 2 ? 3 : 2)));
        ASSERT_OK(bench.Encode(6));
    }
    // 3 + 12 * 6 + 3 = 78 frames make 13 whole groups, one for each entry in rates.
    ASSERT_OK(bench.Encode(3) && bench.Finish());

    ExpectCleanDecode(bench.output);
    EXPECT_EQ(HeaderRates(bench.output), rates);
    EXPECT_EQ(PictureTypes(bench.output), types);

    // The reports place every frame exactly once.
    std::set<uint32_t> frames;
    for (const KSCMPEGVideoPicture& report : bench.reports)
        frames.insert(report.referenceTimecode.GetTotalFrames());
    // 78 different numbers of which the highest is 77 can only be 0 to 77, so no frame is missing.
    EXPECT_EQ(frames.size(), 78U);
    EXPECT_EQ(*frames.rbegin(), 77U);
}

TEST(VideoBringUp, AnFOModelChangesItsRateThoughItIsNeverPrepared) {
    Settings settings = VideoSettings(Full, 29970, 4000000);
    VideoBench bench(gkEightChips);
    bench.options.gop = MakeGOP(3, 3, 3);
    ASSERT_OK(bench.BringUp(settings) && bench.steps.ChangeOutputTimecode({2, 0, 0, 0}));
    ASSERT_OK(bench.steps.StartTransport() && bench.Encode(3));

    settings.SetBitRate(KSCMPEGBitRate::FromBps(5000000));
    // The first change is accepted while running. A second one before another frame is coded is
    // refused, and the model must go on reporting 5000000, the rate that the next group's header
    // will carry.
    ASSERT_OK(bench.steps.ChangeSettings(settings));
    settings.SetBitRate(KSCMPEGBitRate::FromBps(6000000));
    EXPECT_FAILS(bench.steps.ChangeSettings(settings), keErrorWrongState);
    EXPECT_EQ(bench.Model().GetBitRate().bps(), 5000000U);
    // A new picture rate or GOP is refused outright once the transport runs.
    EXPECT_FAILS(bench.steps.ChangeSettings(VideoSettings(Full, 25000)), keErrorWrongState);
    EXPECT_FAILS(bench.steps.ChangeGOP(MakeGOP(6, 6, 3)), keErrorWrongState);

    ASSERT_OK(bench.Encode(3) && bench.Finish());
    EXPECT_EQ(HeaderRates(bench.output), (std::vector<uint32_t>{4000000, 5000000}));
    EXPECT_EQ(Probe(bench.output, "frame_side_data=timecode").substr(0, 11), "02:00:00;00");
}

TEST(VideoBringUp, AnMPEG2ModelTakesANewGOPAndBufferUntilItStarts) {
    Settings settings = VideoSettings(Half, 29970, 2000000);
    VideoBench bench(ChosenChips(settings, true));
    ASSERT_OK(bench.BringUp(settings, true));
    settings.SetVBVBufferSize(50 * 2048);
    // The fourth GOP number spaces the sequence headers: with 2, the nine frames below make three
    // groups, and only the first and third begin with a header.
    ASSERT_OK(bench.steps.ChangeSettings(settings) && bench.steps.ChangeGOP(MakeGOP(3, 3, 3, 2)));
    EXPECT_FAILS(bench.steps.ChangeGOP(MakeGOP(4, 4, 2)), keErrorUnsupported);
    EXPECT_FAILS(bench.steps.ChangeGOP(MakeGOP(4, 4, 4)), keErrorRange);

    ASSERT_OK(bench.steps.StartTransport() && bench.Encode(9));
    // Asking for the GOP already in use is no change, so it passes while running; a different one
    // does not.
    EXPECT_OK(bench.steps.ChangeGOP(MakeGOP(3, 3, 3, 2)));
    EXPECT_FAILS(bench.steps.ChangeGOP(MakeGOP(6, 6, 3, 2)), keErrorWrongState);
    ASSERT_OK(bench.Finish());

    EXPECT_EQ(PictureTypes(bench.output), "BBIBBIBBI");
    EXPECT_EQ(HeaderRates(bench.output).size(), 2U);
    KSCBitReader header(&bench.output[8], 4);
    header.Skip(18 + 1);  // bit_rate, marker
    // The buffer size is stored in units of 2048 bytes, so 50 * 2048 comes back as 50.
    EXPECT_EQ(header.Read(10), 50U);
}

TEST(VideoBringUp, ASceneChangeBeginsAGroupAndAVariableRateIsNotStuffed) {
    Settings settings = SIFSettings();
    settings.SetBitRate(KSCMPEGBitRate::Variable());
    VideoBench bench(gkTwoChips);
    // Above the largest scale code of 31, so the reports show 31.
    bench.options.quantizerScaleCode = 40;
    ASSERT_OK(bench.BringUp(settings) && bench.steps.StartTransport() && bench.Encode(6));
    ASSERT_OK(bench.Model().ChangeScene() && bench.Encode(6));
    // The scene change starts a new group but not a new count: 6 + 6 frames give 12.
    EXPECT_EQ(bench.Model().GetCurrentTimeCode().GetPacked(), 12U);
    ASSERT_OK(bench.Finish());

    ExpectCleanDecode(bench.output);
    EXPECT_EQ(PictureTypes(bench.output), "BBIBBPBBIBBP");
    // A fixed 1152000 bit/s at 30 frames a second would fill 57600 bytes with twelve frames, so
    // staying under 8000 shows that no stuffing was added.
    EXPECT_LT(bench.output.size(), 8000U);
    EXPECT_EQ(bench.reports.at(6).displayOffset, 2U);
    EXPECT_EQ(bench.reports.at(6).quantizerScaleAverage, 31U);
}

// The microcode counts on from the time code that it holds, through recordings and, on a 4500,
// through a new bring-up too; and it stores the word a field at a time.
TEST(VideoBringUp, EachRecordingCountsItsOwnFramesAcrossTheTurnOfEachSecond) {
    // At 25 frames a second, 00:00:SS:FF packed a byte a field.
    const auto expectFrames = [](VideoBench& bench, uint32_t frames) {
        for (uint32_t frame = 1; frame <= frames; ++frame) {
            ASSERT_OK(bench.Encode(1));
            // Checked after every frame, to catch a word read while only some of its fields are
            // updated. Frame 24 is 0x018 and frame 25 is 0x100.
            ASSERT_EQ(bench.Model().GetCurrentTimeCode().GetPacked(), frame / 25 << 8 | frame % 25);
        }
    };
    const Settings half = VideoSettings(Half, 25000, 3000000);
    const Settings sif = VideoSettings(SIF, 25000);
    for (const auto& [label, ids, settings] :
         {std::tuple("4400", ChosenChips(half, false), half),
          std::tuple("4550", ChosenChips(sif, false), sif), std::tuple("4500", gkTwoChips, sif)}) {
        SCOPED_TRACE(label);
        VideoBench bench(ids);
        ASSERT_OK(bench.BringUp(settings) && bench.steps.StartTransport());
        // 27 and later 26 frames both pass the turn of the second at 25. The second recording
        // starts without a new bring-up and must still count from 1.
        expectFrames(bench, 27);
        ASSERT_OK(bench.Finish());
        ASSERT_OK(bench.steps.StartTransport());
        expectFrames(bench, 26);
        ASSERT_OK(bench.Finish());

        ASSERT_OK(bench.BringUp(settings) && bench.steps.StartTransport());
        expectFrames(bench, 2);
        ASSERT_OK(bench.Finish());
    }
}

TEST(VideoBringUp, AnUndrainedFIFOStallsTheInputOrOverruns) {
    VideoBench bench(gkTwoChips);
    ASSERT_OK(bench.BringUp(VideoSettings(SIF, 25000, 8000000)) && bench.steps.StartTransport());
    // NextFrame() returns false once the input stalls. Up to then Process() keeps moving data into
    // the stream, which nobody empties.
    while (bench.hardware.NextFrame())
        ASSERT_OK(bench.device.Process());

    // The stream's buffers are all full by now, so it is the device that notices.
    for (int frame = 0; frame < 5; ++frame)
        bench.hardware.NextFrame(true);
    EXPECT_FAILS(bench.device.Process(), keErrorFull);
}

}  // namespace
