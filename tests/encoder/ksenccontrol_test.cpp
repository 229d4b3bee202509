#include <gtest/gtest.h>

#include <functional>

#include "common/ksvidinput.h"
#include "support/errors.h"
#include "support/persistence.h"
#include "support/recordingencoder.h"
#include "support/settings.h"

namespace {

using Matrix = KSCMPEGVideoQuantMatrix;
using Settings = RecordingDevice::trSettings;

// Ten seconds at 25 frames a second: frame 250, packed as 0x0A00.
KSCTimecode TenSeconds() {
    KSCTimecode timecode(0, 0, 10, 0);
    timecode.SetFrameRate(25000);
    return timecode;
}

KSCMPEGVideoEncoderGOP IntraOnly() {
    KSCMPEGVideoEncoderGOP gop;
    gop.SetDefaults(KSCMPEGVideoEncoderGOP::keDefaultsI, KSCMPEGStreamVideoSettings());
    return gop;
}

KSCMPEGVideoEncoderFilter Softening() {
    return KSCMPEGVideoEncoderFilter(KSCMPEGVideoEncoderFilter::keDefaults1);
}

struct Setter {
    const char* control;  // as the rig prints it
    const char* hooks;
    std::function<boolean_t(KSCMPEGEncoder&)> call;
    std::function<bool(const Settings&)> shows;

    int Code() const { return std::atoi(control); }
};

#define SETTER(control, hooks, call, shows)                       \
    Setter {                                                      \
        control, hooks, [](KSCMPEGEncoder& e) { return e.call; }, \
            [](const Settings& s) { return shows; }               \
    }

// Each of these is kept, and stored by `PutTo`.
std::vector<Setter> KeptSetters() {
    return {
        SETTER("16(1,0) ", "", SendVideoInputPolarity(5), s.videoInputPolarity == TRUE),
        SETTER("15(8,*) ", "Window ", SetVideoEncodingWindowOffset(8, -2),
               s.windowOffset.x == 8 && s.windowOffset.y == -2),
        SETTER("20(0,4000) ", "", SetVBVBufferInitialFullness(4000), s.vbvInitialFullness == 4000),
        SETTER("18(1,0) ", "", SendVideoAdaptiveFieldFrame(TRUE), s.adaptiveFieldFrame),
        SETTER("31(1,0) ", "", SendVideoConcealmentMotionVectors(TRUE), s.concealmentVectors),
        SETTER("32(1,0) ", "", SendVideoAlternateScan(TRUE), s.alternateScan),
        SETTER("33(0,0) ", "", SendVideoSceneChangeDetection(FALSE), !s.sceneChangeDetection),
        SETTER("34(1,0) ", "", SendVideoClosedGOPs(TRUE), s.closedGOPs),
        SETTER("25(9,0) ", "Scale ", SendVideoQuantizerScaleCode(9), s.quantizerScaleCode == 9),
        SETTER("26(2,0) ", "", SendVideoQuantizerScaleType(2), s.quantizerScaleType == 2),
        SETTER("29(3,0) ", "", SetVideoSliceHeaderInterval(3), s.sliceHeaderInterval == 3),
        SETTER("38(1,0) ", "Reports ", EnableVideoPictureReport(TRUE), s.pictureReports),
        SETTER("30(4294967292,0) ", "", SetVideoTransportDelay(-4), s.videoTransportDelay == -4),
        SETTER("14(25000,2560) ", "", SetVideoOutputTimecode(TenSeconds()),
               s.outputTimecodeSet && s.outputTimecode.GetTotalFrames() == 250),
        SETTER("24(36,*) ", "Filter ", SetVideoPreprocessingFilter(Softening()),
               s.filter == Softening()),
        SETTER("19(36,*) ", "GOP ", SetGOP(IntraOnly()), s.gop == IntraOnly()),
        SETTER("44(16,*) ", "Mute ", MuteAudioChannels(TRUE, FALSE), s.muteLeft && !s.muteRight),
        SETTER("43(8,*) ", "Gain ", SetAudioInputGain(KSCGain(-6000), KSCGain(1500)),
               s.gainLeft.Value() == -6000 && s.gainRight.Value() == 1500),
        SETTER("46(6,0) ", "", SetAudioTransportDelay(6), s.audioTransportDelay == 6),
    };
}

std::vector<Setter> OtherSetters() {
    return {
        SETTER("11(36,*) ", "Video ", SendVideoSettings(VideoSettings(800'000)),
               s.video.GetBitRate().bps() == 800'000),
        SETTER("12(0,1200000) ", "Video ", SendVideoBitRate(KSCMPEGBitRate::FromBps(1'200'000)),
               s.video.GetBitRate().bps() == 1'200'000),
        SETTER("13(0,25000) ", "Video ", SendVideoPictureRate(KSCMPEGClock::kePictureRate25),
               s.video.IsPAL()),
        SETTER("17(1,0) ", "", SendVideoPTSInUserData(TRUE), s.videoPTSInUserData),
        SETTER("21(2,0) ", "", LimitVRPs(2), s.videoProcessorLimit == 2),
        SETTER("39(36,*) ", "Audio ", SendAudioSettings(AudioSettings(96'000)),
               s.audio.GetBitRate().bps() == 96'000),
        SETTER("40(0,128000) ", "Audio ", SendAudioBitRate(KSCMPEGBitRate::FromBps(128'000)),
               s.audio.GetBitRate().bps() == 128'000),
        SETTER("41(1,0) ", "Audio ", SendAudioSamplingFrequency(keAudioFrequency48kHz),
               s.audio.GetSamplingFrequency() == keAudioFrequency48kHz),
        SETTER("42(2,0) ", "Audio ", SendAudioCompressionMode(keAudioModeDualChannel),
               s.audio.GetMode() == keAudioModeDualChannel),
        SETTER("45(1,0) ", "", SendAudioPTSInAncillaryData(TRUE), s.audioPTSInAncillaryData),
    };
}

struct MovableInput : KSCVideoInput {
    boolean_t Prepare() override { return TRUE; }
    int GetVerticalOffset() const override { return 10; }
    boolean_t SupportsHOffsetChange() const override { return movesH; }
    boolean_t SupportsVOffsetChange() const override { return movesV; }
    boolean_t SetHOffset(int pels) override { return (x = pels) >= 0; }
    boolean_t SetVOffset(int lines) override { return (y = lines) >= 0; }

    bool movesH = false;
    bool movesV = false;
    int x = 0;
    int y = 0;
};

}  // namespace

TEST(EncoderControl, EverySetterShowsInTheDevice) {
    for (const auto& setters : {KeptSetters(), OtherSetters()}) {
        for (const Setter& setter : setters) {
            SCOPED_TRACE(setter.control);
            EncoderRig rig;
            EXPECT_FALSE(setter.shows(rig.device.GetSettings()));
            EXPECT_OK(setter.call(rig.encoder));
            EXPECT_EQ(rig.TakeControls(), setter.control);
            EXPECT_EQ(rig.device.TakeHooks(), setter.hooks);
            EXPECT_TRUE(setter.shows(rig.device.GetSettings()));
        }
    }
}

TEST(EncoderControl, KeepsAValueOnlyWhenTheBoardTakesIt) {
    for (const Setter& setter : KeptSetters()) {
        SCOPED_TRACE(setter.control);
        EncoderRig rig;
        const Bytes before = PersistentForm(rig.encoder);
        rig.refusedControls = {setter.Code()};
        EXPECT_FAILS(setter.call(rig.encoder), keErrorUnsupported);
        EXPECT_EQ(PersistentForm(rig.encoder), before);

        rig.refusedControls = {};
        EXPECT_OK(setter.call(rig.encoder));
        EXPECT_NE(PersistentForm(rig.encoder), before);
        EXPECT_EQ(PersistentForm(rig.encoder.GetEncoderOptions()),
                  PersistentForm(rig.device.GetSettings()));
    }
}

TEST(EncoderControl, TheDeviceForgetsARefusedValueOnlyWhereARepeatWouldBeIgnored) {
    for (const Setter& setter : KeptSetters()) {
        const std::string hook = setter.hooks;
        if (hook.empty())
            continue;
        SCOPED_TRACE(hook);
        const bool onChangeOnly = hook == "Scale " || hook == "Reports " || hook == "Mute ";
        EncoderRig rig;
        rig.device.refusedHooks = {hook.substr(0, hook.size() - 1)};
        EXPECT_FAILS(setter.call(rig.encoder), keErrorRange);
        EXPECT_EQ(setter.shows(rig.device.GetSettings()), !onChangeOnly);

        rig.device.refusedHooks = {};
        EXPECT_OK(setter.call(rig.encoder) && setter.call(rig.encoder));
        EXPECT_EQ(rig.device.TakeHooks(), hook + hook + (onChangeOnly ? "" : hook));
    }
}

TEST(EncoderControl, ThePersistentFormRestoresAFreshEncoderAndItsBoard) {
    MemoryStream expected;
    KSCString("Studio").PutTo(expected);
    expected.PutWords(
        {1, 1, 8, 0xFFFFFFFE, 4000, 1, 1, 1, 0, 1, 9, 2, 3, 1, 0xFFFFFFFC, 25000, 0xA00});
    Softening().PutTo(expected);
    IntraOnly().PutTo(expected);
    expected.PutWords({1, 0, static_cast<uint32_t>(-6000), 1500, 6});

    std::string controls;
    {
        EncoderRig rig;
        rig.encoder.Name() = "Studio";
        rig.encoder.SetDeviceMultiplexing(TRUE);
        for (const Setter& setter : KeptSetters())
            ASSERT_OK(setter.call(rig.encoder));
        EXPECT_EQ(PersistentForm(rig.encoder), expected.bytes);
        controls = rig.TakeControls();
    }

    EncoderRig rig;
    const Bytes fresh = PersistentForm(rig.encoder);
    for (size_t size = 0; size < expected.bytes.size(); ++size) {
        MemoryStream cut(Bytes(expected.bytes.data(), expected.bytes.data() + size));
        EXPECT_FALSE(rig.encoder.GetFrom(cut)) << size;
        MemoryStream full;
        full.capacity = size % fresh.size();
        EXPECT_FALSE(rig.encoder.PutTo(full)) << size;
    }
    EXPECT_EQ(PersistentForm(rig.encoder), fresh);
    EXPECT_EQ(rig.TakeControls(), "");

    rig.refusedControls = {keEncoderPreprocessingFilter};
    EXPECT_FAILS(rig.encoder.GetFrom(expected), keErrorUnsupported);
    EXPECT_EQ(rig.encoder.GetEncoderOptions().filter, KSCMPEGVideoEncoderFilter());
    EXPECT_EQ(rig.encoder.GetEncoderOptions().gop, KSCMPEGVideoEncoderGOP());

    rig.refusedControls = {};
    rig.TakeControls();
    expected.Rewind();
    ASSERT_OK(rig.encoder.GetFrom(expected));
    EXPECT_EQ(rig.TakeControls(), controls);
    EXPECT_EQ(PersistentForm(rig.encoder), expected.bytes);
    for (const Setter& setter : KeptSetters())
        EXPECT_TRUE(setter.shows(rig.device.GetSettings())) << setter.control;
}

TEST(EncoderControl, CommandsReachTheDeviceWithTheirTimeCodes) {
    EncoderRig rig;
    KSCMPEGEncoder& e = rig.encoder;
    EXPECT_OK(e.TransportStart() && e.TransportPause() && e.TransportContinue() &&
              e.TransportStop());
    EXPECT_EQ(rig.TakeControls(), "58(0,0) 61(0,0) 60(0,0) 59(0,0) ");
    EXPECT_EQ(rig.device.TakeHooks(), "Start Pause Continue Stop ");

    const KSCTimecode at = TenSeconds();
    EXPECT_OK(e.ChangeSceneAt(at) && e.BeginFadeAt(at) && e.EndFadeAt(at) &&
              e.MuteAudioChannelsAt(at, 7, FALSE));
    EXPECT_EQ(rig.device.TakeHooks(),
              "Scene@250/25000 BeginFade@250/25000 EndFade@250/25000 Mute10@250/25000 ");
    EXPECT_FALSE(e.GetEncoderOptions().muteLeft || rig.device.GetSettings().muteLeft);
    EXPECT_EQ(e.GetCurrentTimeCode().GetFrameRate(), 29970u);

    EXPECT_OK(e.TransportStart(at) && e.TransportPause(at) && e.TransportContinue(at) &&
              e.TransportStop(at));
    EXPECT_EQ(rig.device.TakeHooks(),
              "Start@250/25000 Pause@250/25000 Continue@250/25000 Stop@250/25000 ");
    EXPECT_EQ(e.GetCurrentTimeCode().GetFrameRate(), 25000u);

    EXPECT_OK(e.SetCurrentTimeCode(KSCTimecode(0, 1, 0, 2)));
    EXPECT_EQ(rig.device.GetVideoFrame(), 1800u);
    EXPECT_EQ(e.GetCurrentTimeCode().GetPacked(), 0x010002u);
    EXPECT_TRUE(e.CanTransportContinue());
}

TEST(EncoderControl, GettersAskTheBoardAndAnswerZeroWhenItDoesNotTell) {
    EncoderRig rig;
    KSCMPEGEncoder& e = rig.encoder;
    rig.device.SetVideoProcessorsAvailable(8);
    rig.device.SetVideoFramesEncoded(77);
    ASSERT_OK(e.LimitVRPs(3));
    EXPECT_EQ(std::tuple(e.GetVRPLimit(), e.GetVRPsAvailable(), e.GetVideoFramesEncoded()),
              std::tuple(3u, 8u, 77u));

    // Until one is set, the output time code follows the video's rate.
    KSCMPEGStreamVideoSettings video;
    video.SetFrameRate(24000);
    ASSERT_OK(e.SendVideoSettings(video));
    EXPECT_EQ(e.GetVideoOutputTimecode().GetFrameRate(), 24000u);
    EXPECT_EQ(e.GetEncoderOptions().outputTimecode.GetFrameRate(), 24000u);
    ASSERT_OK(e.SetVideoOutputTimecode(TenSeconds()) && e.SendVideoSettings(video));
    EXPECT_EQ(e.GetVideoOutputTimecode().GetTotalFrames(), 250u);

    ASSERT_OK(e.SetAudioInputGainLeft(KSCGain(100)) && e.SetAudioInputGainRight(KSCGain(-200)));
    KSCGain left;
    KSCGain right;
    EXPECT_OK(e.GetAudioInputGain(left, right));
    EXPECT_EQ(std::pair(left.Value(), right.Value()), std::pair(100, -200));

    const Bytes kept = PersistentForm(e);
    rig.refusedQueries = {14, 21, 23, 28, 43};
    EXPECT_EQ(e.GetVRPLimit() + e.GetVRPsAvailable() + e.GetVideoFramesEncoded(), 0u);
    EXPECT_EQ(e.GetVideoOutputTimecode().GetTotalFrames(), 0u);
    EXPECT_FALSE(e.SetAudioInputGainLeft(KSCGain(1)));
    EXPECT_TRUE(e.GetVideoQuantMatrixNonIntra().IsZero());
    EXPECT_EQ(e.GetVideoQuantMatrixNonIntra().GetType(), Matrix::keTypeNonIntra);
    EXPECT_EQ(PersistentForm(e), kept);
}

TEST(EncoderControl, MatricesAreTheStandardOnesUnlessLoaded) {
    EncoderRig rig;
    KSCMPEGEncoder& e = rig.encoder;
    Matrix intra(Matrix::keTypeIntra, Matrix::keStandardMPEG);
    Matrix nonIntra(Matrix::keTypeNonIntra, Matrix::keStandardMPEG);
    intra[63] = nonIntra[63] = 99;

    ASSERT_OK(e.LoadVideoQuantMatrixIntra(intra) && e.LoadVideoQuantMatrixNonIntra(nonIntra));
    EXPECT_EQ(e.GetVideoQuantMatrixIntra(), intra);
    EXPECT_EQ(e.GetVideoQuantMatrixNonIntra(), nonIntra);
    EXPECT_FAILS(e.LoadVideoQuantMatrixNonIntra(Matrix()), keErrorBadRequest);
    EXPECT_TRUE(e.GetEncoderOptions().intraMatrixLoaded &&
                e.GetEncoderOptions().nonIntraMatrixLoaded);

    ASSERT_OK(e.LoadVideoQuantMatrixIntra(Matrix()) && e.UnloadVideoQuantMatrixNonIntra());
    EXPECT_FALSE(e.GetEncoderOptions().intraMatrixLoaded ||
                 e.GetEncoderOptions().nonIntraMatrixLoaded);
    EXPECT_EQ(e.GetVideoQuantMatrixIntra()[63], 83);
    EXPECT_EQ(e.GetVideoQuantMatrixNonIntra()[63], 16);
    ASSERT_OK(e.SendVideoAdaptiveFieldFrame(TRUE));
    EXPECT_TRUE(e.GetVideoQuantMatrixNonIntra().IsStandard(Matrix::keStandardNonFlat));

    ASSERT_OK(e.LoadVideoQuantMatrixIntra(intra) && e.UnloadVideoQuantMatrixIntra());
    EXPECT_FALSE(rig.device.GetSettings().intraMatrixLoaded);
}

TEST(EncoderControl, TheVideoInputTakesItsShareOfTheWindowOffset) {
    const struct {
        bool movesH, movesV;
        std::array<int, 4> inputThenBoard;
    } cases[] = {
        {false, false, {0, 0, 8, 12}}, {true, false, {8, 0, 0, 12}}, {true, true, {8, 12, 0, 0}}};
    for (const auto& [movesH, movesV, expected] : cases) {
        MovableInput input;
        input.movesH = movesH;
        input.movesV = movesV;
        EncoderRig rig;
        rig.encoder.ConnectVideoInput(&input);
        ASSERT_OK(rig.encoder.SetVideoEncodingWindowOffset(8, 2));
        const trEncoderOffset board = rig.device.GetSettings().windowOffset;
        EXPECT_EQ((std::array{input.x, input.y, board.x, board.y}), expected);
        EXPECT_EQ(rig.encoder.GetEncoderOptions().windowOffset.y, board.y);
        EXPECT_EQ(rig.encoder.SetVideoEncodingWindowOffset(-1, 0), !movesH);
        EXPECT_EQ(rig.encoder.SetVideoEncodingWindowOffset(0, -11), !movesV);

        KSCMPEGStreamVideoSettings video;
        video.SetResolution(KSCMPEGStreamVideoSettings::keResolutionHalf);
        ASSERT_OK(rig.encoder.SendVideoSettings(video));
        EXPECT_EQ(input.GetResolution(), KSCMPEGStreamVideoSettings::keResolutionHalf);
    }
}

TEST(EncoderControl, SettingsAreValidWhenTheBoardAgrees) {
    EncoderRig rig;
    KSCMPEGEncoder& e = rig.encoder;
    const KSCMPEGStreamVideoSettings video;
    EXPECT_TRUE(e.IsValid(video) && e.IsValid(AudioSettings(224'000)));
    EXPECT_FALSE(e.IsValid(AudioSettings(1'000)));
    rig.refusedQueries = {11, 39};
    EXPECT_FALSE(e.IsValid(video) || e.IsValid(AudioSettings(224'000)));

    KSCMPEGVideoEncoderGOP gop;
    EXPECT_TRUE(e.IsGOPValid(video, gop));
    gop.referenceDistance = 0;
    EXPECT_FALSE(e.IsGOPValid(video, gop));
}
