/*
 * Checks that KSCMPEGDeviceProcessor passes each step of its life on to the driver, in order and
 * with the driver's errors. The fixture links a processor to a RecordingDriver, whose trace shows
 * the codes sent and whose answer function can refuse one of them or look at the processor during
 * a call.
 */
#include "common/ksmpgdevpro.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/errors.h"
#include "support/files.h"
#include "support/recordingdriver.h"

namespace {

class MPEGDeviceProcessor : public testing::Test {
protected:
    MPEGDeviceProcessor() { driver.Link(*processor); }

    void Refuse(KSCDevice::teIOCtl refused) {
        driver.answer = [refused](auto code, auto&) {
            // Sets the error only for the chosen code and accepts all others.
            return code != refused || kclFail(keErrorDevice);
        };
    }

    TempDir dir;
    RecordingDriver driver;
    // Declared last and so destroyed first, while the driver it still calls is alive.
    std::unique_ptr<KSCMPEGDeviceProcessor> processor = std::make_unique<KSCMPEGDeviceProcessor>();
};

TEST_F(MPEGDeviceProcessor, TheDeviceFollowsStepForStep) {
    ASSERT_OK(processor->Initialize() && processor->Start());
    ASSERT_OK(processor->Process() && processor->Process());
    ASSERT_OK(processor->Stop() && processor->Close() && processor->Close());
    // Initialize opens the driver, and the second Close sends nothing.
    EXPECT_EQ(driver.TakeTrace(), "< 03 0E 0F 11 11 10 04 ");

    ASSERT_OK(processor->Start());
    processor.reset();
    // Start initializes by itself after a Close. Destruction stops and closes the device, then the
    // mapper sends its own 04 and lets go.
    EXPECT_EQ(driver.TakeTrace(), "0E 0F 10 04 04 > ");
}

TEST_F(MPEGDeviceProcessor, FailsWithTheDevicesErrorButAlwaysStopsAndCloses) {
    Refuse(KSCDevice::keIOCtlInitialize);
    EXPECT_FAILS(processor->Initialize(), keErrorDevice);
    Refuse(KSCDevice::keIOCtlStart);
    EXPECT_FAILS(processor->Start(), keErrorDevice);
    Refuse(KSCDevice::keIOCtlProcess);
    ASSERT_OK(processor->Start());
    EXPECT_FAILS(processor->Process(), keErrorDevice);

    Refuse(KSCDevice::keIOCtlStop);
    EXPECT_FAILS(processor->Stop(), keErrorDevice);
    // The state changes even if the device refuses, so a failed Stop or Close is not left half
    // done.
    EXPECT_FALSE(processor->IsStarted());
    Refuse(KSCDevice::keIOCtlClose);
    EXPECT_FAILS(processor->Close(), keErrorDevice);
    EXPECT_FALSE(processor->IsInitialized());
}

TEST_F(MPEGDeviceProcessor, AnnouncesItsStreamsBuffersAndReadsTheFileBeforeTheDevicesStep) {
    const Bytes content = RandomBytes(4096);
    ASSERT_OK(processor->Open(KSCFileName(dir.Write("clip.mpv", content).c_str()), 2, 4096));
    KSCMPEGStream* stream = processor->GetStreamIn();
    ASSERT_OK(processor->Start());

    // Throws away the codes sent so far, so that only the buffers' codes are compared.
    driver.TakeTrace();
    ASSERT_OK(stream->Unprepare() && stream->Prepare());
    // Two buffers, each announced for two roles, give four codes for each direction.
    EXPECT_EQ(driver.TakeTrace(), "19 19 19 19 18 18 18 18 ") << "as the writer and as a reader";

    Bytes seen;
    driver.answer = [&](auto, auto&) {
        // Runs inside the device's step, so the buffer is found only if the stream was read before
        // it.
        if (const KSCBuffer* buffer = processor->GetBufferToEmpty(stream))
            seen.assign(buffer->Content().begin(), buffer->Content().end());
        return TRUE;
    };
    EXPECT_OK(processor->Process());
    // The function refers to locals that are gone when the fixture destroys the processor, which
    // calls the driver again.
    driver.answer = nullptr;
    EXPECT_EQ(seen, content);
}

TEST_F(MPEGDeviceProcessor, OpensNoFileForAnAbsentBoard) {
    struct Absent : KSCMPEGDeviceProcessor {
        // Probe is asked before the file is opened, so no stream is created.
        boolean_t Probe() override { return FALSE; }
    } absent;
    EXPECT_FALSE(absent.Open(KSCFileName(dir.Write("clip.mpv", "data").c_str()), 2, 4096));
    EXPECT_EQ(absent.GetStreamIn(), nullptr);
}

TEST_F(MPEGDeviceProcessor, IsAConfiguredEISADeviceBeforeItHasADriver) {
    KSCDeviceConfig config;
    config.EISASlot(3);
    config.DriverPath("/dev/x");
    KSCMPEGDeviceProcessor configured(config);

    EXPECT_EQ(configured.EISASlot(), 3u);
    EXPECT_STREQ(configured.KSCDeviceConfig::DriverPath().Text(), "/dev/x");
    EXPECT_EQ(LastError(), keErrorNone);
    for (const int id : {80, 104, 118, 31, 29, 27, 28, 23, 30, 33, 111})
        EXPECT_TRUE(configured.IsA(teKSClassID(id))) << id;
    EXPECT_FALSE(configured.IsA(keClassDevice));
    // Construction succeeds without a driver; its absence comes out only when the first step needs
    // it.
    EXPECT_FAILS(configured.Initialize(), keErrorOpen);
}

}  // namespace
