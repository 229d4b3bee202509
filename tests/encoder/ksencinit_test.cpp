#include "common/ksencinit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "sim/kssimclock.h"
#include "support/datadir.h"
#include "support/datafile.h"
#include "support/errors.h"
#include "support/recordingencoder.h"

using namespace std::chrono_literals;

namespace {

class EncoderInitializer : public testing::Test {
protected:
    EncoderInitializer() {
        SetDataDirectory(dir.Path());
        rig.device.steps = {{keInitStepLoadMap, 1000}, {keInitStepLoadImage, 9000}};
        WriteFiles();
    }

    static Bytes Image(const Bytes& data, uint32_t id = RecordingDevice::gknImageID) {
        return DataFileWriter(id).Block(2, 0x100, data).Content();
    }

    void WriteFiles() {
        dir.Write("mapa.dat", "[Map]\n0=0x809800\n2=7\n");
        dir.Write("imagea.dat", Image(code));
    }

    Bytes Downloaded() const {
        Bytes all;
        for (const auto& block : rig.device.blocks)
            all.insert(all.end(), block.bytes.begin(), block.bytes.end());
        return all;
    }

    const Bytes code = RandomBytes(40000);
    KSCSimClock clock;
    TempDir dir;
    EncoderRig rig;
};

}  // namespace

TEST_F(EncoderInitializer, InitializeSendsTheMapAndThenTheImageInBlocks) {
    dir.Write("imagea.dat", DataFileWriter(RecordingDevice::gknImageID)
                                .Block(2, 0x100, code)
                                .Block(5, 0x40, {1, 2, 3, 4})
                                .Content());
    EXPECT_FALSE(rig.encoder.IsMore());
    ASSERT_OK(rig.encoder.Initialize());
    EXPECT_TRUE(rig.encoder.IsMore());
    EXPECT_EQ(rig.encoder.GetInitializers(), nullptr);
    EXPECT_EQ(rig.device.map, (std::vector<uint32_t>{0x809800, 0, 7}));
    EXPECT_TRUE(rig.TakeControls().ends_with(
        "47(36,*) 7(0,0) 51(2,2) 50(36,*) 51(2,2) 50(36,*) 51(2,2) 50(36,*) 51(5,5) 50(36,*) "
        "50(36,*) 7(0,0) "));

    using Place = std::tuple<uint32_t, uint32_t, size_t>;
    std::vector<Place> places;
    for (const auto& block : rig.device.blocks)
        places.emplace_back(block.memory, block.address, block.bytes.size());
    EXPECT_EQ(std::get<2>(places.back()), 0u);
    places.pop_back();
    EXPECT_EQ(places, (std::vector<Place>{
                          {2, 0x100, 16384}, {2, 0x1100, 16384}, {2, 0x2100, 7232}, {5, 0x40, 4}}));
}

TEST_F(EncoderInitializer, ProgressRisesSteadilyToTheEndThroughALargeImage) {
    const Bytes large = RandomBytes(1 << 20);
    dir.Write("imagea.dat", Image(large));
    const std::unique_ptr<KSCProcessorInitializer> initializer(rig.encoder.CreateInitializer());
    ASSERT_OK(initializer->Start());
    EXPECT_TRUE(rig.encoder.IsInitialized() && !rig.encoder.IsMore());

    int progress = initializer->GetProgress();
    EXPECT_EQ(progress, 1);
    while (initializer->IsMore()) {
        ASSERT_OK(initializer->Process());
        const int rise = initializer->GetProgress() - progress;
        EXPECT_TRUE(rise >= 0 && rise < 400) << rise << " from " << progress;
        progress += rise;
    }
    EXPECT_EQ(progress, 10000);
    EXPECT_EQ(Downloaded(), large);
    EXPECT_OK(initializer->Close());
    EXPECT_OK(rig.encoder.Start());
}

TEST_F(EncoderInitializer, AnImageWithoutBlocksIsOneEndBlock) {
    dir.Write("imagea.dat", DataFileWriter(RecordingDevice::gknImageID).Content());
    ASSERT_OK(rig.encoder.Initialize());
    EXPECT_EQ(rig.device.TakeHooks(), "Map Block ");
}

TEST_F(EncoderInitializer, AFailureKeepsItsErrorClosesTheEncoderAndCanBeRetried) {
    Bytes cut = Image(code);
    cut.resize(20000);
    std::vector<std::pair<teError, std::function<void()>>> faults = {
        {keErrorLocate, [&] { std::filesystem::remove(dir.Path("mapa.dat")); }},
        {keErrorInvalid, [&] { dir.Write("mapa.dat", "[Other]\n"); }},
        {keErrorRange, [&] { dir.Write("mapa.dat", "[Map]\n3=1\n"); }},
        {keErrorLocate, [&] { std::filesystem::remove(dir.Path("imagea.dat")); }},
        {keErrorBadImage, [&] { dir.Write("imagea.dat", Image(code, 0x1234)); }},
        {keErrorBadImage, [&] { dir.Write("imagea.dat", Bytes{}); }},
        {keErrorBadHeader, [&] { dir.Write("imagea.dat", cut); }},
        {keErrorRange, [&] { rig.device.refusedHooks = {"Block"}; }},
    };
    for (const int query : {7, 8, 48, 49, 52, 53})
        faults.emplace_back(keErrorDevice, [&, query] { rig.refusedQueries = {query}; });
    for (const int control : {7, 47, 50, 51})
        faults.emplace_back(keErrorUnsupported, [&, control] { rig.refusedControls = {control}; });

    for (size_t index = 0; index < faults.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& [error, cause] = faults[index];
        cause();
        EXPECT_FAILS(rig.encoder.Initialize(), error);
        EXPECT_FALSE(rig.encoder.IsInitialized() || rig.device.IsInitialized());

        KSCMPEGEncoder::CInitializer initializer(rig.encoder);
        EXPECT_FAILS(initializer.Run(), error);
        EXPECT_TRUE(initializer.Close());
        EXPECT_EQ(LastError(), error);
        EXPECT_FALSE(rig.encoder.IsInitialized() || initializer.IsMore());

        WriteFiles();
        rig.device.refusedHooks = {};
        rig.refusedQueries = rig.refusedControls = {};
        ASSERT_OK(initializer.Run());
        EXPECT_EQ(Downloaded(), code);
        ASSERT_OK(rig.encoder.Close());
    }
}

TEST_F(EncoderInitializer, AWaitFollowsTheClockAndTimesOutAfterItsGrace) {
    rig.device.steps = {{keInitStepWait, 2000}};
    KSCMPEGEncoder::CInitializer initializer(rig.encoder);
    ASSERT_OK(initializer.Start() && initializer.Process());
    for (const auto& [passes, progress] :
         {std::pair{1000ms, 5000}, {1000ms, 9999}, {4999ms, 9999}}) {
        clock.Advance(passes);
        ASSERT_OK(initializer.Process());
        EXPECT_EQ(initializer.GetProgress(), progress);
    }
    clock.Advance(1ms);
    EXPECT_FAILS(initializer.Process(), keErrorHardwareTimeout);

    // The next attempt has a wait of its own.
    ASSERT_OK(initializer.Close() && initializer.Start() && initializer.Process());
    rig.device.waitEnds = true;
    EXPECT_OK(initializer.Run());
}

TEST_F(EncoderInitializer, ReportsABoardThatFailsOrBreaksTheProtocol) {
    rig.device.steps = {{keInitStepWait, 10}};
    rig.device.refusedHooks = {"Messages"};
    EXPECT_FAILS(rig.encoder.Initialize(), keErrorRange);

    rig.device.steps = {{static_cast<teEncoderInitStep>(9), 10}};
    EXPECT_FAILS(rig.encoder.Initialize(), keErrorDevice);
    EXPECT_EQ(LastExtra(), "Unknown device driver initialization step #9");

    rig.device.steps = {{keInitStepLoadMap, 0}};
    EXPECT_FAILS(rig.encoder.Initialize(), keErrorDevice);

    rig.device.steps = {{keInitStepLoadMap, 10}};
    KSCMPEGEncoder::CInitializer initializer(rig.encoder);
    ASSERT_OK(initializer.Start());
    rig.device.SetInitStep(keInitStepError);
    EXPECT_FAILS(initializer.Process(), keErrorDevice);
}

TEST_F(EncoderInitializer, FailsWithoutAnEncoder) {
    EXPECT_FAILS(KSCMPEGEncoder::CInitializer(nullptr).Run(), keErrorWrongState);

    auto encoder = std::make_unique<RecordingEncoder>();
    rig.driver.Link(*encoder);
    KSCMPEGEncoder::CInitializer initializer(*encoder);
    ASSERT_OK(initializer.Start());
    encoder.reset();
    EXPECT_FAILS(initializer.Process(), keErrorWrongState);
}
