#include "common/ksencdev.h"

#include <gtest/gtest.h>

#include "common/ksguts.h"
#include "sim/kssimclock.h"
#include "support/errors.h"
#include "support/recordingencoder.h"
#include "support/settings.h"

namespace {

constexpr auto gknVideo = KSCMPEGStream::keTypeVideo;
constexpr auto gknAudio = KSCMPEGStream::keTypeAudio;
constexpr uint32_t gknTag = KSCBuffer::gknDescriptorTag;

uint32_t AskWord(RecordingDevice& device, int code) {
    uint32_t word = 0xDEAD;
    EXPECT_TRUE(device.Query(code, sizeof word, kclMessageValue(&word))) << code;
    return word;
}

uintptr_t DescriptorOf(const KSCBuffer& buffer) {
    return kclMessageValue(buffer.Struct());
}

}  // namespace

TEST(EncoderDevice, IsADeviceAProcessorChipAndATransport) {
    const RecordingDevice device;
    EXPECT_EQ(device.GetClassID(), 82);
    for (const teKSClassID id :
         {keClassMPEGEncoderDevice, keClassDevice, keClassDeviceCPU, keClassTransportControllable})
        EXPECT_TRUE(device.IsA(id)) << id;
    EXPECT_FALSE(device.IsA(keClassMPEGEncoder));
}

TEST(EncoderDevice, RefusesMalformedControlsAndSpoilsTheStepForSome) {
    uint32_t record[4] = {};
    const uintptr_t address = kclMessageValue(record);
    const KSCBuffer empty(16);
    KSCGuts nonIntra;
    KSCMPEGVideoQuantMatrix(KSCMPEGVideoQuantMatrix::keTypeNonIntra,
                            KSCMPEGVideoQuantMatrix::keStandardFlat)
        .PutTo(nonIntra);

    const struct {
        int code;
        uint32_t size;
        uintptr_t value;
        int error;
        bool spoilsStep;
    } cases[] = {
        {2, 0, 0, 44, false},
        {72, 0, 0, 44, false},
        {15, 4, address, 46, false},
        {15, 8, 0, 47, false},
        {43, 4, address, 46, true},
        {43, 8, 0, 47, false},
        {44, 12, address, 46, true},
        {44, 16, 0, 47, true},
        {55, 8, 0, 46, false},
        {55, 3, 1, 24, false},
        {54, 1, 0, 47, false},
        {54, 0x80000000, DescriptorOf(empty), 46, false},
        {54, 3, DescriptorOf(empty), 24, false},
        {11, 40, DescriptorOf(empty), 46, true},
        {47, gknTag, 0, 47, true},
        {19, gknTag, DescriptorOf(empty), 16, true},
        {27, gknTag, DescriptorOf(empty), 16, true},
        {27, gknTag, DescriptorOf(nonIntra), 47, true},
        {4, gknTag, DescriptorOf(empty), 24, true},
        {5, gknTag, DescriptorOf(empty), 24, true},
        {6, gknTag, DescriptorOf(empty), 24, true},
        {10, gknTag, DescriptorOf(empty), 24, true},
    };
    for (const auto& [code, size, value, error, spoilsStep] : cases) {
        SCOPED_TRACE(testing::Message() << code << " with size " << size);
        RecordingDevice device;
        ASSERT_OK(device.Initialize());
        EXPECT_FAILS(device.Control(code, size, value), error);
        EXPECT_EQ(AskWord(device, 7), spoilsStep ? 5u : 4u);
        EXPECT_EQ(device.TakeHooks(), "");
    }

    RecordingDevice closed;
    EXPECT_FAILS(closed.Control(keEncoderStart, empty.Struct()), keErrorUnknownCode);
    EXPECT_EQ(closed.GetInitStep(), keInitStepNone);
    EXPECT_TRUE(closed.Control(55, 3, 0));
}

TEST(EncoderDevice, WritesAnAnswerOnlyWhereItFits) {
    RecordingDevice device;
    device.SetVideoProcessorsAvailable(5);
    ASSERT_OK(device.Control(21, 2, 0));

    using Words = std::vector<uint32_t>;
    const Words untouched{9, 9, 9};
    const struct {
        int code;
        uint32_t size;
        Words expected;
    } cases[] = {
        {21, 2, untouched}, {21, 7, {2, 9, 9}},           {21, 12, {2, 5, 9}},
        {7, 8, untouched},  {9, 4, {0xFFFFFFFF, 9, 9}},   {62, 4, {1, 9, 9}},
        {22, 4, untouched}, {22, 8, {29970, 0, 9}},       {14, 12, untouched},
        {63, 8, untouched}, {63, gknAudio, {2048, 9, 9}}, {43, 12, {0, 0, 9}},
        {38, 8, untouched}, {27, 4, untouched},           {12, 4, untouched},
    };
    for (const auto& [code, size, expected] : cases) {
        Words room = untouched;
        EXPECT_EQ(device.Query(code, size, kclMessageValue(room.data())), expected != untouched);
        EXPECT_EQ(room, expected) << code << " with size " << size;
    }
    for (const int code : {7, 11, 19, 27, 38, 39})
        EXPECT_FALSE(device.Query(code, code == 7 ? 4 : gknTag, 0)) << code;
    EXPECT_EQ(LastError(), keErrorNone);

    EXPECT_FAILS(device.Query(43, 4, kclMessageValue(&untouched)), keErrorNoSuchItem);
    EXPECT_FAILS(device.Query(43, 8, 0), keErrorBadRequest);
}

TEST(EncoderDevice, ValidatesAGOPWithoutTakingIt) {
    RecordingDevice device;
    KSCMPEGVideoEncoderGOP gop;
    for (const bool valid : {true, false}) {
        KSCGuts guts;
        gop.PutTo(guts);
        EXPECT_EQ(device.Query(keEncoderGOP, gknTag, DescriptorOf(guts)), valid);
        gop.referenceDistance = 0;
    }
    EXPECT_EQ(device.GetSettings().gop, KSCMPEGVideoEncoderGOP());
}

TEST(EncoderDevice, KnowsWhatItRecordsFromTheEnabledTypes) {
    RecordingDevice device;
    device.SetTypeSupported(KSCMPEGStream::keTypeMPEG2Program, TRUE);
    ASSERT_OK(device.Control(55, gknAudio, 1));
    EXPECT_TRUE(device.IsAudioRecording());
    EXPECT_FALSE(device.IsVideoRecording());
    EXPECT_EQ(device.GetMultiplexType(), 8);
    EXPECT_TRUE(device.IsSupported(55, 4, 0));
    EXPECT_FALSE(device.IsSupported(54, 4, 0));

    ASSERT_OK(device.Control(55, 4, 1));
    EXPECT_EQ(device.GetMultiplexType(), 4);
    EXPECT_TRUE(device.IsVideoRecording());
    EXPECT_TRUE(device.IsSupported(54, 4, 0));
    for (int code = 0; code < 72; ++code)
        EXPECT_EQ(device.IsSupported(code, 8, 0), code == 22 || (code >= 58 && code <= 61)) << code;
}

TEST(EncoderDevice, QueuesSevenBuffersOfATypeInOrderAndFlushesThem) {
    RecordingDevice device;
    std::vector<KSCBuffer> buffers(10, KSCBuffer(8));
    const auto offer = [&](size_t index) {
        buffers[index].Dispatch(TRUE);
        return device.Control(54, gknVideo, DescriptorOf(buffers[index]));
    };

    device.NextBuffer(gknVideo);
    device.NextBuffer(RecordingDevice::gknTypeNotMultiplexed);
    for (size_t index = 0; index < 7; ++index)
        ASSERT_OK(offer(index));
    EXPECT_FALSE(device.Query(54, gknVideo, 0));
    EXPECT_TRUE(device.Query(54, gknAudio, 0));
    EXPECT_FAILS(offer(7), keErrorFull);

    for (size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(device.GetBuffer(gknVideo), buffers[index].Struct());
        device.NextBuffer(gknVideo);
        ASSERT_OK(offer(7 + index));
    }
    buffers[3].Full(5);
    device.Flush();
    EXPECT_EQ(device.GetBuffer(gknVideo), nullptr);
    for (size_t index = 3; index < buffers.size(); ++index) {
        EXPECT_FALSE(buffers[index].IsPending());
        EXPECT_EQ(buffers[index].IsReady(), index == 3);
    }
}

TEST(EncoderDevice, HoldsOneMultiplexerInputAtATime) {
    RecordingDevice device;
    const KSCBuffer buffer(8);
    ASSERT_OK(device.Control(69, gknTag, DescriptorOf(buffer)));
    EXPECT_FALSE(device.Query(69, 0, 0));
    EXPECT_FAILS(device.Control(69, gknTag, DescriptorOf(buffer)), keErrorWrongState);
    EXPECT_EQ(device.TakeMultiplexerInput(), buffer.Struct());
    EXPECT_TRUE(device.Query(69, 0, 0));
}

TEST(EncoderDevice, SharesTheProgressOutByTheStepsDurations) {
    // The second scale overflows 32 bits when multiplied by the progress.
    for (const uint32_t scale : {1'000u, 1'000'000'000u}) {
        RecordingDevice device;
        device.AddInitStep(scale);
        device.AddInitStep(3 * scale);
        ASSERT_OK(device.SetInitStep(keInitStepLoadMap));
        EXPECT_EQ(AskWord(device, 8), 2499u);
        EXPECT_FAILS(device.SetInitStep(keInitStepDone), keErrorDevice);
        ASSERT_OK(device.SetInitStep(keInitStepLoadImage));
        EXPECT_EQ(AskWord(device, 8), 9999u);
        EXPECT_EQ(AskWord(device, 9), 3 * scale);
        EXPECT_FAILS(device.SetInitStep(keInitStepWait), keErrorDevice);
        ASSERT_OK(device.SetInitStep(keInitStepDone));
        EXPECT_EQ(AskWord(device, 8), 10000u);
        EXPECT_EQ(AskWord(device, 9), 0u);
    }

    RecordingDevice device;
    for (int step = 0; step < 63; ++step)
        ASSERT_OK(device.AddInitStep(0));
    EXPECT_FAILS(device.AddInitStep(0), keErrorFull);
    ASSERT_OK(device.SetInitStep(keInitStepLoadMap));
    EXPECT_EQ(AskWord(device, 8), 0u);
}

TEST(EncoderDevice, StopForgetsTheRunWithoutTouchingItsBuffersAndKeepsTheSettings) {
    KSCSimClock clock;
    RecordingDevice device;
    ASSERT_OK(device.Start());
    {
        const KSCBuffer gone(8);
        ASSERT_OK(device.AddBuffer(gknVideo, gone.Struct()));
    }
    ASSERT_OK(device.Control(keEncoderClosedGOPs, 7, 0));
    device.SetVideoFramesEncoded(12);
    device.GetPictureQueue().Append({});
    device.BeginPostroll();
    clock.Advance(std::chrono::milliseconds(40));
    device.BeginPostroll();
    EXPECT_EQ(device.GetPostrollTimer().GetMilliseconds(), 40u);
    device.SetFinished();
    EXPECT_TRUE(device.Query(56, 0, 0) && device.Query(57, 0, 0) && !device.IsMore());

    ASSERT_OK(device.Stop());
    EXPECT_FALSE(device.Query(56, 0, 0) || device.Query(57, 0, 0) || device.GetBuffer(gknVideo));
    for (const int code : {7, 8, 23, 38, 49, 53})
        EXPECT_EQ(AskWord(device, code), 0u) << code;
    EXPECT_EQ(device.GetSettings().closedGOPs, TRUE);
}
