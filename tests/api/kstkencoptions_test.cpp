// What the calls of a toolkit encoder make of their arguments, as a recording device sees it.
#include <mpgkit.h>

#include <functional>

#include "dvib/ksdvib.h"
#include "support/errors.h"
#include "support/recordingencoder.h"
#include "support/toolkit.h"

namespace {

using Settings = KSCMPEGEncoderDevice::trSettings;
using Filter = KSTKCMPEGVideoEncoderFilter;

// Each test gets a toolkit encoder wrapped around a RecordingEncoder that is linked to the rig's
// driver, so the effect of a call can be read from `board` or from the device's list of hooks. The
// order of the members matters: `device` and `board` are references into `rig`, and `encoder` is
// built from `internal`, so each must come after what it uses.
class ToolkitEncoderCalls : public testing::Test {
protected:
    ToolkitEncoderCalls() {
        rig.driver.Link(*internal);
        pal.PictureRatePAL();
        pal.SetResolution(kePictureSizeSIF);
        pal.CalculateVBVBufferSize();
    }

    // Attaches a system stream of PAL video and default audio, with 4 buffers of 4096 bytes. The
    // rate can be set only once `system` exists, because the minimum is calculated from the
    // streams in it.
    bool AttachPALMultiplex() {
        KSTKCMPEGStreamMPEG1SystemSettings system(pal, KSTKCMPEGStreamAudioSettings());
        system.SetBitRate(system.CalculateMuxRateMin());
        return encoder.AttachOut(&system, 4, 4096);
    }

    // The hooks that a call which succeeds has run.
    std::string HooksOf(const std::function<bool()>& call) {
        // Throws away what earlier calls recorded, so that the text returned belongs to `call`
        // alone.
        device.TakeHooks();
        EXPECT_OK(call());
        return device.TakeHooks();
    }

    EncoderRig rig;
    RecordingDevice& device = rig.device;
    const Settings& board = device.GetSettings();
    KSCMPEGEncoder* internal = new RecordingEncoder;
    KSTKCMPEGEncoder encoder{internal};
    KSTKCMPEGStreamVideoSettings pal;
};

// ---- Options ----

TEST_F(ToolkitEncoderCalls, EveryOptionReachesTheBoard) {
    EXPECT_OK(encoder.SetVideoEncodingWindowOffset(-4, 6));
    EXPECT_EQ(std::pair(board.windowOffset.x, board.windowOffset.y), std::pair(-4, 6));
    // The operands run from left to right: the option is off, the call succeeds, the option is on.
    // A check of the end state alone would also pass if the option had been on from the start.
    EXPECT_TRUE(!board.closedGOPs && encoder.SetVideoClosedGOPs() && board.closedGOPs);
    EXPECT_TRUE(encoder.DisableVideoSceneChangeDetection() && !board.sceneChangeDetection);
    EXPECT_FALSE(encoder.IsVideoSceneChangeDetectionEnabled());
    EXPECT_TRUE(encoder.EnableVideoSceneChangeDetection(TRUE) && board.sceneChangeDetection);
    EXPECT_TRUE(encoder.EnableVideoAlternateScan(TRUE) && board.alternateScan);
    EXPECT_FALSE(encoder.IsVideoAdaptiveFieldFrame());
    EXPECT_TRUE(encoder.EnableVideoAdaptiveFieldFrame(TRUE) && board.adaptiveFieldFrame);
    EXPECT_TRUE(encoder.IsVideoAdaptiveFieldFrame());
    EXPECT_TRUE(encoder.SetVideoSliceHeaderInterval(11) && board.sliceHeaderInterval == 11);
    EXPECT_TRUE(encoder.SetVBVBufferInitialFullness(9000) && board.vbvInitialFullness == 9000);
    EXPECT_EQ(encoder.GetVBVBufferInitialFullness(), 9000u);
    EXPECT_TRUE(encoder.MuteAudioChannels(FALSE, TRUE) && !board.muteLeft && board.muteRight);

    // The limit, the processors available and the frames encoded get three different numbers, so a
    // getter that returned the wrong one would show.
    device.SetVideoProcessorsAvailable(8);
    device.SetVideoFramesEncoded(21);
    EXPECT_TRUE(encoder.LimitVRPs(4) && board.videoProcessorLimit == 4);
    EXPECT_EQ(encoder.GetVRPLimit(), 4u);
    EXPECT_EQ(encoder.GetVRPsAvailable(), 8u);
    EXPECT_EQ(encoder.GetVideoFramesEncoded(), 21u);

    EXPECT_OK(encoder.SetVideoPreprocessingFilter(Filter(Filter::keDefaultsPassThrough)));
    EXPECT_EQ(board.filter.GetTapDefaults(), KSCMPEGVideoEncoderFilter::keDefaultsPassThrough);
    // The filter goes down as a toolkit type, is held by the board as a library type, and comes
    // back through the converting constructor and an assignment. The defaults must survive all of
    // these steps.
    Filter copy;
    copy = Filter(encoder.GetVideoPreprocessingFilter());
    EXPECT_EQ(copy.GetDefaults(), Filter::keDefaultsPassThrough);
}

TEST_F(ToolkitEncoderCalls, GainsGoDownExactlyAndComeBackInWholeDecibels) {
    const auto gains = [&] { return std::pair(board.gainLeft.Value(), board.gainRight.Value()); };
    // A single argument sets both channels; the calls for the left or right channel must leave the
    // other one as it was.
    EXPECT_OK(encoder.SetAudioInputGain(-6.0f));
    EXPECT_EQ(gains(), std::pair(-6000, -6000));
    EXPECT_OK(encoder.SetAudioInputGain(1.5f, 0.0016f));
    EXPECT_EQ(gains(), std::pair(1500, 2));
    EXPECT_OK(encoder.SetAudioInputGainLeft(-6.5f));
    EXPECT_EQ(gains(), std::pair(-6500, 2));
    EXPECT_OK(encoder.SetAudioInputGainRight(3.9f));
    EXPECT_EQ(gains(), std::pair(-6500, 3900));

    float left = 0;
    float right = 0;
    EXPECT_OK(encoder.GetAudioInputGain(&left, &right));
    EXPECT_EQ(std::pair(left, right), std::pair(-6.0f, 3.0f));
    EXPECT_FAILS(encoder.GetAudioInputGain(&left, nullptr), keErrorBadArgument);
    rig.refusedQueries = {keEncoderAudioInputGain};
    // The pointers are swapped on purpose. If the refused query still wrote its results, left and
    // right would change places and the next check would see it.
    EXPECT_FALSE(encoder.GetAudioInputGain(&right, &left));
    EXPECT_EQ(std::pair(left, right), std::pair(-6.0f, 3.0f));
}

TEST_F(ToolkitEncoderCalls, BitRatesChangeOnlyElementaryOutputs) {
    ASSERT_OK(AttachPALMultiplex());
    // The call is refused but records no error, hence keErrorNone. With a multiplexed output the
    // video rate is part of a system stream and cannot be changed by itself.
    EXPECT_FAILS(encoder.SetVideoBitRate(1000000), keErrorNone);
    ASSERT_OK(encoder.AttachOut(keStreamAudio, 4, 4096) && encoder.AttachOut(&pal, 4, 4096));
    EXPECT_OK(encoder.SetVideoBitRate(1000001) && encoder.SetAudioBitRate(128000));
    // Video rates are held in units of 400 bit/s and rounded up: 1000001 / 400 is just over 2500,
    // so 2501 units give 1000400. The audio rate passes unchanged.
    EXPECT_EQ(board.video.GetBitRate().bps(), 1000400u);
    EXPECT_EQ(board.audio.GetBitRate().bps(), 128000u);
}

TEST_F(ToolkitEncoderCalls, TheGOPFollowsTheOutputAndShowsWhatTheBoardAccepted) {
    // No output is attached yet, and the default size is 15. The PAL output below brings it down
    // to 12.
    EXPECT_TRUE(encoder.SetGOP(keGOPDefaultsIPB) && board.gop.size == 15);

    // By now the output belongs to the multiplexer.
    ASSERT_OK(AttachPALMultiplex() && encoder.Initialize() && encoder.SetGOP(keGOPDefaultsIP));
    EXPECT_EQ(std::pair(board.gop.size, board.gop.referenceDistance), std::pair(12u, 1u));

    // This is a copy, so the edits that follow reach the board only through SetGOP.
    KSTKCMPEGVideoEncoderGOP gop = *encoder.GetGOP();
    EXPECT_EQ(gop.GetDefaults(), keGOPDefaultsIP);
    // The new settings change the size back from 12 to 15 but keep the kind of defaults, so the
    // reference distance stays 1.
    gop.ResetDefaults(KSTKCMPEGStreamVideoSettings());
    EXPECT_EQ(std::pair(gop.GetGOPSize(), gop.GetGOPReferenceDistance()), std::pair(15u, 1u));
    // An explicit size ends the state of being a default, even before the other distances are set.
    gop.SetGOPSize(16);
    EXPECT_FALSE(gop.IsDefaults());
    gop.SetGOPIntraDistance(8);
    gop.SetGOPReferenceDistance(2);
    gop.SetGOPRepeatInterval(3);
    EXPECT_OK(encoder.SetGOP(gop));
    EXPECT_EQ(std::tuple(board.gop.size, board.gop.intraDistance, board.gop.referenceDistance,
                         board.gop.repeatInterval),
              std::tuple(16u, 8u, 2u, 3u));

    // Here the encoder's own object is edited in place. When the board refuses it, the encoder
    // must put back what the board last accepted, in the same object: the intra distance returns
    // from 4 to 8 and the pointer stays valid.
    KSTKCMPEGVideoEncoderGOP* borrowed = encoder.GetGOP();
    device.refusedHooks = {"GOP"};
    borrowed->SetGOPIntraDistance(4);
    EXPECT_FAILS(encoder.SetGOP(*borrowed), keErrorRange);
    EXPECT_EQ(encoder.GetGOP(), borrowed);
    EXPECT_EQ(std::pair(borrowed->GetGOPIntraDistance(), borrowed->GetGOPRepeatInterval()),
              std::pair(8u, 3u));
}

TEST_F(ToolkitEncoderCalls, MultiplexingOptionsWaitForTheNextInitialization) {
    EXPECT_TRUE(encoder.IsSTDCompliantMuxingEnabled());
    EXPECT_OK(encoder.EnableFixedInterleaveMuxing() && encoder.MuxSetAVDelay(3.0f));
    EXPECT_TRUE(encoder.IsFixedInterleaveMuxingEnabled());

    device.SetTypeSupported(KSCMPEGStream::keTypeMPEG1System, TRUE);
    ASSERT_OK(encoder.EnableDeviceMultiplexing() && AttachPALMultiplex() && encoder.Initialize());
    EXPECT_TRUE(device.IsMultiplexing());
    EXPECT_EQ(board.multiplexer.GetMode(), KSCMPEGMultiplexerConfig::keModeFixedInterleave);
    // The delay of 3 counts video frames: at 25 per second that is 0.12 s, or 10800 ticks of the
    // 90 kHz clock. One tick is allowed for rounding.
    EXPECT_NEAR(board.multiplexer.GetAVDelay().GetSignedTicks(), 0.12 * 90000, 1);

    // The request succeeds while the board is initialized, but the getter goes on reporting the
    // mode in use. The new choice shows after Close.
    EXPECT_OK(encoder.EnableSTDCompliantMuxing());
    EXPECT_FALSE(encoder.IsSTDCompliantMuxingEnabled());
    ASSERT_OK(encoder.Close() && encoder.DisableDeviceMultiplexing());
    EXPECT_TRUE(encoder.IsSTDCompliantMuxingEnabled());

    // Only the library's own multiplexer needs that buffering.
    EXPECT_OK(encoder.SetTotalBuffering(65536));
    // The size is accepted when it is set and judged only here, once it is known which multiplexer
    // will run.
    EXPECT_FAILS(encoder.Initialize(), keErrorRange);
}

TEST_F(ToolkitEncoderCalls, AConnectedInputTakesItsShareOfTheWindowOffset) {
    KSTKCDigitalInput input;
    // This input can shift the picture horizontally itself and adds 3 lines at the top. The whole
    // 8 therefore goes to the input, leaving the board 0, while the board's vertical offset
    // becomes 2 + 3 = 5.
    input.Handle()->SetCapabilities({.horizontalOffset = true, .linesAdded = 3});
    EXPECT_EQ(input.GetVerticalOffset(), 3);
    ASSERT_OK(encoder.ConnectVideoInput(&input) && encoder.SetVideoEncodingWindowOffset(8, 2));
    EXPECT_EQ(input.Handle()->GetSettings().horizontalOffset, 8);
    EXPECT_EQ(std::pair(board.windowOffset.x, board.windowOffset.y), std::pair(0, 5));
    EXPECT_OK(encoder.AttachOut(&pal, 4, 4096) && encoder.Initialize());

    EXPECT_EQ(encoder.GetConnectedVideoInput(), input.Handle());
    EXPECT_OK(encoder.ConnectVideoInput(nullptr));
    EXPECT_EQ(encoder.GetConnectedVideoInput(), nullptr);
}

// ---- Times ----

TEST_F(ToolkitEncoderCalls, CommandsCountAtTheVideosRateAndEventsAtTheNominalOne) {
    // Frame 27 of second 1 shows which rate was used: 30 + 27 = 57 at the nominal rate, but 25 +
    // 27 = 52 once the PAL output is initialized. Mutes, scene changes and fades stay at 57.
    const KSTKCTimeCode at(27, 1, 0, 0);
    EXPECT_EQ(HooksOf([&] { return encoder.TransportStart(at); }), "Start@57/29970 ");
    EXPECT_TRUE(encoder.SetVideoOutputTime(at) && board.outputTimecode.IsDropFrame());

    ASSERT_OK(AttachPALMultiplex() && encoder.Initialize());
    EXPECT_EQ(HooksOf([&] {
                  return encoder.TransportStart(at) && encoder.TransportPause(at) &&
                         encoder.TransportContinue(at) && encoder.TransportStop(at);
              }),
              "Start@52/25000 Pause@52/25000 Continue@52/25000 Stop@52/25000 ");
    // Without a time the hooks carry no frame number, so the command takes effect without waiting
    // for one.
    EXPECT_EQ(HooksOf([&] {
                  return encoder.TransportStart() && encoder.TransportPause() &&
                         encoder.TransportContinue() && encoder.TransportStop();
              }),
              "Start Pause Continue Stop ");
    EXPECT_EQ(HooksOf([&] {
                  return encoder.MuteAudioChannelsAt(at, TRUE, FALSE) &&
                         encoder.ChangeSceneAt(at) && encoder.BeginFadeAt(at) &&
                         encoder.EndFadeAt(at);
              }),
              "Mute10@57/29970 Scene@57/29970 BeginFade@57/29970 EndFade@57/29970 ");

    EXPECT_OK(encoder.SetVideoOutputTime("01:02:03:04"));
    EXPECT_EQ(board.outputTimecode.GetPacked(), 0x01020304u);
    EXPECT_EQ(board.outputTimecode.GetFrameRate(), 25000u);
}

TEST_F(ToolkitEncoderCalls, StartArmsTheRequestsAndThenReportsThem) {
    EXPECT_FALSE(encoder.IsStartTimeValid());
    EXPECT_EQ(TextOf(encoder.GetStartTime()), "00:00:00;00");
    // One request is given as a time and the other as a frame, since they react differently to a
    // change of rate. The time 2:05 becomes frame 2 * 25 + 5 = 55, while frame 150 stays 150 and
    // its time moves from 5 to 6 seconds.
    EXPECT_OK(encoder.SetStartTime("00:00:02:05") && encoder.SetStopFrame(150));
    EXPECT_EQ(TextOf(encoder.GetStopTime()), "00:00:05;00");

    // Until they are used, they follow the output's rate.
    ASSERT_OK(AttachPALMultiplex() && encoder.Initialize());
    // The second Start succeeds and adds no hooks, so the requests are armed once.
    EXPECT_EQ(HooksOf([&] { return encoder.Start() && encoder.Start(); }),
              "Start@55/25000 Stop@150/25000 ");
    EXPECT_TRUE(encoder.IsStartTimeValid() && encoder.IsStopTimeValid());
    EXPECT_EQ(TextOf(encoder.GetStartTime()), "00:00:02:05");
    EXPECT_EQ(TextOf(encoder.GetStopTime()), "00:00:06:00");
    EXPECT_EQ(std::pair(encoder.GetStartFrame(), encoder.GetStopFrame()), std::pair(0ul, 150ul));

    ASSERT_OK(encoder.Close() && encoder.Initialize());
    EXPECT_FALSE(encoder.IsStartTimeValid() || encoder.IsStopTimeValid());
    EXPECT_OK(encoder.SetStopTime(KSTKCTimeCodeEx("00:01:00:02")));
    // Drop-frame counting skips the numbers 00 and 01 at minute 1, so 00:01:00:02 is frame 60 * 30
    // + 2 - 2 = 1800. Start passes it on at 29970, although the output runs at 25000.
    EXPECT_EQ(encoder.GetStopFrame(), 1800u);
    EXPECT_EQ(HooksOf([&] { return encoder.Start(); }), "Start Stop@1800/29970 ");
}

TEST_F(ToolkitEncoderCalls, AStartThatFailsUsesTheRequestsUp) {
    ASSERT_OK(encoder.AttachOut(&pal, 4, 4096) && encoder.SetStartFrame(10));
    EXPECT_FAILS(encoder.Start(), keErrorInvalid);
    EXPECT_EQ(LastExtra(), "Stop time is not set");
    // The start request is gone although the device never saw it: the missing stop time made Start
    // fail first.
    EXPECT_FALSE(encoder.IsStarted() || encoder.IsStartTimeValid());

    device.TakeHooks();
    device.refusedHooks = {"Start"};
    EXPECT_OK(encoder.SetStopFrame(10));
    EXPECT_FAILS(encoder.Start(), keErrorRange);
    // The stop is not armed after the start has been refused.
    EXPECT_EQ(device.TakeHooks(), "Start ");
    // The device still refuses the Start hook, so this call can succeed only because it runs no
    // hook: the failed request is not tried again.
    EXPECT_EQ(HooksOf([&] { return encoder.Start(); }), "");
}

TEST_F(ToolkitEncoderCalls, TheClockCountsAsTheApplicationDoes) {
    EXPECT_OK(encoder.SetCurrentTime("00:01:00:02"));
    EXPECT_EQ(encoder.GetCurrentFrame(), 1800u);
    // The device holds a plain frame number, and the counting mode changes only how it is written.
    // Frame 1800 reads as 00:01:00:00 without dropping, and the text 00:01:00:02 now means 1802.
    encoder.SetDropFrameCounting(FALSE);
    EXPECT_EQ(TextOf(encoder.GetCurrentTimeCode()), "00:01:00:00");
    EXPECT_OK(encoder.SetCurrentTime("00:01:00:02"));
    EXPECT_EQ(device.GetVideoFrame(), 1802u);
    EXPECT_OK(encoder.SetCurrentFrame(77));
    EXPECT_EQ(device.GetVideoFrame(), 77u);
}

// A null internal encoder stands for an allocation that failed. Calls that can report an error
// give keErrorNoMemory; the getters answer with false or zero.
TEST(ToolkitEncoderWithoutMemory, FailsInsteadOfCrashing) {
    KSTKCMPEGEncoder encoder(nullptr);
    EXPECT_FAILS(encoder.AttachOut(keStreamAudio, 4, 4096), keErrorNoMemory);
    EXPECT_FAILS(encoder.SetGOP(keGOPDefaultsI), keErrorNoMemory);
    EXPECT_FAILS(encoder.MuxSetAVDelay(1), keErrorNoMemory);
    EXPECT_FAILS(encoder.SetStopFrame(1) && encoder.Run(), keErrorNoMemory);
    EXPECT_FALSE(encoder.IsFixedInterleaveMuxingEnabled() || encoder.GetCurrentFrame());
}

}  // namespace
