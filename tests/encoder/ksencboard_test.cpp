// Both encoder classes on their simulated boards, from the settings to a file that ffmpeg decodes.
#include "common/ksencboard.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/ksgain.h"
#include "mpeg1enc/ksm1enc.h"
#include "mpeg2enc/ksm2enc.h"
#include "support/audioframes.h"
#include "support/demux.h"
#include "support/encoderboard.h"
#include "support/errors.h"
#include "support/memorystream.h"
#include "support/pools.h"
#include "support/settings.h"
#include "support/videobench.h"

namespace {

using Video = KSCMPEGStreamVideoSettings;
using enum KSCMPEGStreamSettings::tkeType;
using enum KSCTransportControllable::tkeTransportState;

// The time code of a frame counted from 0 at the given rate: Frame(50, 25000) is two seconds.
KSCTimecode Frame(uint32_t frame, uint32_t rate = 29970) {
    KSCTimecode at;
    at.SetFrameRate(rate);
    at.SetTotalFrames(frame);
    return at;
}

// Looks for a group start code followed by these three bytes, which hold the drop-frame flag and
// the time code in their upper 25 bits.
bool HasGroupHeader(const Bytes& video, std::array<uint8_t, 3> start) {
    const Bytes header{0, 0, 1, 0xB8, start[0], start[1], start[2]};
    return std::search(video.begin(), video.end(), header.begin(), header.end()) != video.end();
}

template <class System = KSCMPEGStreamMPEG1SystemSettings>
System SystemOf(const Video& video, const KSCMPEGStreamAudioSettings& audio = {}) {
    System system;
    EXPECT_OK(system.Add(video) && system.Add(audio));
    // The lowest mux rate depends on the streams, so it is calculated after both have been added.
    system.SetBitRate(system.CalculateMuxRateMin());
    return system;
}

template <class Board, class Encoder>
struct Recorder : EncoderBoardRig<Board> {
    using EncoderBoardRig<Board>::EncoderBoardRig;

    // The stream serves the encoder as input and output, so both sides must let go of it. Without
    // a stream there is nothing to do.
    void DetachFile() {
        KSCMPEGStream* const stream = encoder.GetStreamOut();
        EXPECT_OK(!stream || (encoder.DetachIn(stream) && encoder.DetachOut(stream)));
    }

    bool Create(const KSCMPEGStreamSettings& settings) {
        // The stream of the last recording has to go before a new one can take its place. Each
        // call gets a new path, so earlier files stay until the rig is gone.
        DetachFile();
        const char* const extensions[] = {"", ".mpv", ".mpa", ".m1s", ".m2p", ".m2t"};
        path = dir.Path(std::to_string(++files) + extensions[settings.GetType()]);
        return encoder.CreateBySettings(path.c_str(), settings, 16, 32768);
    }

    bool Record(const KSCMPEGStreamSettings& settings, uint32_t frames) {
        // The stop is set before Run(), which works until the encoder has no more to do. Frames
        // count from the start at 0, so Record(settings, 40) gives 40 pictures.
        return Create(settings) && encoder.TransportStart() &&
               encoder.TransportStop(Frame(frames)) && encoder.Run();
    }

    // Steps until the encoder's time code has reached the frame. It counts frames of the
    // transport, which go on before a timed start and during a pause.
    bool RunTo(uint32_t frame) {
        return StepUntil({&encoder},
                         [&] { return encoder.GetCurrentTimeCode().GetTotalFrames() >= frame; });
    }

    // The directory comes before the encoder, so it is removed only after the encoder has been
    // destroyed and has no file open in it.
    TempDir dir;
    std::string path;
    int files = 0;
    Encoder encoder;
};

using ISARecorder = Recorder<KSCSimISAEncoderBoard, KSCMPEG1Encoder>;

struct EISARecorder : Recorder<KSCSimEncoderBoard, KSCMPEG2Encoder> {
    explicit EISARecorder(KSCProduct::tkeType product = KSCProduct::keTypeM2EFullAFF)
        : Recorder(2, product) {}
};

// ---- What both boards do ----

template <class Rig>
class EncoderBoards : public testing::Test {};

using Rigs = testing::Types<ISARecorder, EISARecorder>;
// Each TYPED_TEST below runs once on either board.
TYPED_TEST_SUITE(EncoderBoards, Rigs);

// 300 frames last 10.01 s. At 224 kbit/s that is more than the host's ring holds.
TYPED_TEST(EncoderBoards, EncodeAudioAtEveryFrequencyAndMode) {
    TypeParam rig;
    const struct {
        teAudioFrequency frequency;
        teAudioMode mode;
        uint32_t bitRate, frames, bytes;
    } cases[] = {
        {keAudioFrequency44_1kHz, keAudioModeStereo, 224000, 384, 280868},
        {keAudioFrequency44_1kHz, keAudioModeSingleChannel, 56000, 384, 70217},
        {keAudioFrequency48kHz, keAudioModeJointStereo, 128000, 418, 418 * 384},
        {keAudioFrequency32kHz, keAudioModeDualChannel, 224000, 279, 279 * 1008},
    };
    // The last frame is completed, so counts are rounded up. At 44.1 kHz a frame lasts 26.122 ms,
    // and 10.01 s are 383.2 frames, hence 384. At 48 kHz it lasts 24 ms, which gives 418, and at
    // 32 kHz 36 ms, which gives 279.
    for (const auto& [frequency, mode, bitRate, frameCount, byteCount] : cases) {
        SCOPED_TRACE(byteCount);
        KSCMPEGStreamAudioSettings settings = AudioSettings(bitRate);
        settings.SetSamplingFrequency(frequency);
        settings.SetMode(mode);
        ASSERT_OK(rig.Record(settings, 300));

        const Bytes bytes = ReadFile(rig.path);
        const std::vector<AudioFrame> frames = AudioFrames(bytes);
        ASSERT_EQ(frames.size(), frameCount);
        EXPECT_EQ(bytes.size(), byteCount);
        EXPECT_EQ(frames.back().header.mode, mode);
        EXPECT_EQ(DecodeFile(rig.path).audioFrames, frameCount);
    }
}

TYPED_TEST(EncoderBoards, MultiplexExactlyWhatTheElementaryRunsGive) {
    TypeParam rig;
    const Video video = SIFSettings();
    // The two elementary runs come first and serve as the reference. As the simulated input
    // repeats itself for each run, the multiplexed streams must hold the same bytes.
    ASSERT_OK(rig.Record(video, 40));
    const Bytes videoBytes = ReadFile(rig.path);
    ASSERT_OK(rig.Record(KSCMPEGStreamAudioSettings(), 40));
    const Bytes audioBytes = ReadFile(rig.path);

    const auto check = [&](const KSCMPEGStreamSettings& system, uint32_t videoID,
                           uint32_t audioID) {
        ASSERT_OK(rig.Record(system, 40));
        SCOPED_TRACE(rig.path);
        const DecodedFile file = DecodeFile(rig.path);
        EXPECT_EQ(file.pictureTypes.size(), 40u);
        EXPECT_EQ(file.audioFrames, 52u);  // 1.335 s
        StreamBytes streams = Demultiplex(rig.path);
        EXPECT_TRUE(streams[videoID] == videoBytes);
        EXPECT_TRUE(streams[audioID] == audioBytes);
    };
    check(SystemOf(video), 0xE0, 0xC0);
    check(SystemOf<KSCMPEGStreamMPEG2ProgramSettings>(video), 0xE0, 0xC0);
    // In a transport stream the two are told apart by their packet identifiers, not by the stream
    // ids of the checks before.
    check(SystemOf<KSCMPEGStreamMPEG2TransportSettings>(video), 482, 481);
}

// A second lasts 25 pictures and 41.67 audio frames. Changes show in the first frame that begins
// after them.
TYPED_TEST(EncoderBoards, FollowTimedAndLiveCommandsAndForgetThemForTheNextRun) {
    TypeParam rig;
    KSCMPEGEncoder& encoder = rig.encoder;
    KSCMPEGStreamAudioSettings audio;
    audio.SetSamplingFrequency(keAudioFrequency48kHz);
    const auto system = SystemOf(VideoSettings(Video::keResolutionSIF, 25000), audio);
    ASSERT_OK(rig.Create(system));

    // The mute's fields count at 25 Hz, so it falls on frame 50.
    ASSERT_OK(encoder.MuteAudioChannelsAt(KSCTimecode(0, 0, 2, 0), TRUE, FALSE));
    // The stop may be given before the start. From frame 30 to 90 the run has 60 pictures, or 2.4
    // s, which are 100 audio frames of 24 ms.
    ASSERT_OK(encoder.TransportStop(Frame(90, 25000)) && encoder.TransportStart(Frame(30, 25000)));
    ASSERT_OK(encoder.EnableVideoPictureReport(TRUE) && rig.RunTo(30));
    // The time code runs on towards the timed start, and up to that frame the transport is merely
    // ready.
    EXPECT_EQ(encoder.GetTransportState(), keTransportStateReady);
    ASSERT_OK(rig.RunTo(70) && encoder.SetAudioInputGain(KSCGain(3000), KSCGain(10000)));
    EXPECT_EQ(encoder.GetTransportState(), keTransportStateStarted);
    ASSERT_OK(rig.RunTo(80) && encoder.MuteAudioChannels(FALSE, FALSE));
    ASSERT_OK(StepUntil({&encoder}, [&] { return !encoder.IsMore(); }));
    EXPECT_EQ(encoder.GetTransportState(), keTransportStateStopped);
    EXPECT_EQ(encoder.GetVideoFramesEncoded(), 60u);
    EXPECT_EQ(encoder.GetPictureQueue().Count(), 60u);
    ASSERT_OK(encoder.Close());

    EXPECT_EQ(DecodeFile(rig.path).pictureTypes.size(), 60u);
    const std::vector<AudioFrame> frames = AudioFrames(Demultiplex(rig.path)[0xC0]);
    EXPECT_EQ(frames.size(), 100u);
    for (const auto& [header, mark] : frames) {
        // Frame 50 is 20 pictures after the start, 0.8 s or 33.3 audio frames, so the mute shows
        // from 34 on. The live unmute at 80 comes after 2 s, or 83.3 frames, and shows at 84.
        EXPECT_EQ(mark.muteLeft, mark.frame >= 34 && mark.frame < 84) << mark.frame;
        EXPECT_FALSE(mark.muteRight);
        // The gain changes at frame 70, which is 1.6 s or 66.7 audio frames after the start.
        EXPECT_EQ(mark.gain, mark.frame >= 67 ? 0x27u : 0u) << mark.frame;
    }

    ASSERT_OK(rig.Record(system, 7));
    EXPECT_EQ(DecodeFile(rig.path).pictureTypes.size(), 7u);
    const KSCSimDSP::trMark first = AudioFrames(Demultiplex(rig.path)[0xC0]).at(0).mark;
    // The gain is a setting and lasts into the next run, while the timed mute does not.
    EXPECT_EQ(first.gain, 0x27u);
    EXPECT_FALSE(first.muteLeft);
}

TYPED_TEST(EncoderBoards, HoldTheInputForAStalledReaderAndLoseNothing) {
    TypeParam rig;
    const auto system = SystemOf(SIFSettings());
    ASSERT_OK(rig.Record(system, 240));
    const Bytes expected = ReadFile(rig.path);
    rig.DetachFile();

    // Four small buffers that nobody reads fill up soon, and then the encoder has to stop taking
    // pictures.
    KSCMPEGStreamMPEG1System stream(system, 4, 4096);
    ASSERT_OK(rig.encoder.AttachOut(&stream, nullptr));
    ASSERT_OK(rig.encoder.TransportStart() && rig.encoder.TransportStop(Frame(240)));
    EXPECT_OK(Step({&rig.encoder}, 3000));
    // 3000 steps without a reader must leave the run well short of its 240 pictures. Otherwise the
    // test would not show that the input is held.
    EXPECT_LT(rig.encoder.GetVideoFramesEncoded(), 200u);

    Bytes drained;
    EXPECT_OK(StepUntil({&rig.encoder}, [&] {
        // The stream is drained before IsMore() is asked, so the bytes of the last step are not
        // left behind.
        const Bytes taken = TakeAll(stream);
        drained.insert(drained.end(), taken.begin(), taken.end());
        return !rig.encoder.IsMore();
    }));
    EXPECT_TRUE(drained == expected) << drained.size() << " of " << expected.size();
    EXPECT_OK(rig.encoder.Close() && rig.encoder.DetachOut(&stream));
}

TYPED_TEST(EncoderBoards, ReportAnOverrunWhenALiveInputMeetsAStalledReader) {
    TypeParam rig;
    // A live source cannot be told to wait as in the test above, so full buffers must end in an
    // error.
    rig.board.SetLiveInput(true);
    KSCMPEGStreamAudio audio(4, 4096);
    KSCMPEGStreamVideo video(SIFSettings(), 4, 4096);
    for (KSCMPEGStream* stream : std::initializer_list<KSCMPEGStream*>{&audio, &video}) {
        ASSERT_OK(rig.encoder.AttachOut(stream, nullptr) && rig.encoder.TransportStart());
        EXPECT_FAILS(Step({&rig.encoder}, 400), keErrorFull);
        EXPECT_NE(LastExtra().find("Stopped after 0 seconds (00:00:00)"), std::string::npos);
        // Closing and detaching lets the second stream run on the same encoder after the first has
        // failed.
        EXPECT_OK(rig.encoder.Close() && rig.encoder.DetachOut(stream));
    }
}

// ---- The device behind both ----

class EncoderBoard : public testing::Test, public EISARecorder {};

TEST(EncoderProducts, TakeTheBestModelThatTheirChipsAllow) {
    const struct {
        KSCProduct::tkeType product;
        Video::tkeResolution resolution;
        uint32_t frameRate, width, height;
    } cases[] = {
        {KSCProduct::keTypeM2EHalf, Video::keResolutionHalf, 25000, 352, 576},
        {KSCProduct::keTypeM2EFull, Video::keResolutionFull, 29970, 704, 480},
        {KSCProduct::keTypeM2EFullAFF, Video::keResolutionFull, 25000, 704, 576},
    };
    for (const auto& [product, resolution, frameRate, width, height] : cases) {
        SCOPED_TRACE(product);
        EISARecorder rig(product);
        const Video video = VideoSettings(resolution, frameRate, 4000000);
        ASSERT_OK(rig.Record(SystemOf<KSCMPEGStreamMPEG2ProgramSettings>(video), 20));
        const DecodedFile file = DecodeFile(rig.path);
        EXPECT_EQ(file.videoCodec, "mpeg2video");
        EXPECT_EQ(std::pair(file.width, file.height), std::pair(width, height));
        EXPECT_EQ(file.pictureTypes.size(), 20u);
        // 20 pictures at 25 Hz last 0.8 s, or 30.6 audio frames. At 29.97 Hz they last 0.667 s, or
        // 25.5.
        EXPECT_EQ(file.audioFrames, frameRate == 25000 ? 31u : 26u);
    }
}

TEST_F(EncoderBoard, RefusesWhatItCannotEncode) {
    EXPECT_EQ(encoder.GetVRPsAvailable(), 13u);
    const Video half = VideoSettings(Video::keResolutionHalf);
    EXPECT_TRUE(encoder.IsValid(half));
    // With only three of its 13 VRPs the same half-resolution settings are no longer valid.
    ASSERT_OK(encoder.LimitVRPs(3));

    KSCMPEGStreamAudioSettings layerI;
    layerI.SetLayer(keAudioLayerI);
    // IsValid() only answers the question and leaves no error behind. Trying to record the same
    // settings does set one.
    EXPECT_FAILS(encoder.IsValid(layerI), keErrorNone);
    EXPECT_FAILS(Record(layerI, 1), keErrorUnsupported);
    for (const Video& video : {half, VideoSettings(Video::keResolutionQSIF),
                               VideoSettings(Video::keResolutionSIF, 30000)}) {
        EXPECT_FAILS(encoder.IsValid(video), keErrorNone);
        EXPECT_FAILS(Record(video, 1), keErrorUnsupported);
    }

    // New settings have no size.
    ASSERT_OK(Record(Video(), 3));
    EXPECT_EQ(DecodeFile(path).height, 240u);
}

// The engine's video pool then has an odd number of buffers, and the audio is slow to fill one.
TEST_F(EncoderBoard, KeepsFastVideoGoingBesideSlowAudioOrSaysThatItCannot) {
    KSCMPEGStreamAudioSettings mono = AudioSettings(32000);
    mono.SetMode(keAudioModeSingleChannel);
    for (const KSCMPEGStreamAudioSettings& audio : {KSCMPEGStreamAudioSettings(), mono}) {
        Video video;
        video.SetBitRate(KSCMPEGBitRate::FromBps(4000000));
        ASSERT_OK(Record(SystemOf(video, audio), 100));
        EXPECT_EQ(DecodeFile(path).pictureTypes.size(), 100u);
    }

    // The first block of this audio takes a second, and so much video does not fit.
    encoder.SetTotalBuffering(0x20000);
    EXPECT_FAILS(Record(SystemOf(VideoSettings(Video::keResolutionSIF, 29970, 6000000), mono), 100),
                 keErrorFull);
}

TEST_F(EncoderBoard, LeavesOutAPauseAndTakesChangesAfterItsInitialization) {
    // The explicit Initialize() matters: the changes that follow must reach chips and a DSP that
    // are already set up.
    ASSERT_OK(Create(SystemOf(SIFSettings())) && encoder.Initialize());
    ASSERT_OK(encoder.SetGOP(MakeGOP(6, 6, 1)) && encoder.MuteAudioChannels(FALSE, TRUE));
    ASSERT_OK(encoder.SendAudioCompressionMode(keAudioModeDualChannel));
    ASSERT_OK(encoder.SetVideoOutputTimecode(KSCTimecode(1, 2, 3, 4)));
    // Frames 0 to 4 and 50 to 56 are encoded, 12 pictures in all, and the 45 frames of the pause
    // are left out.
    ASSERT_OK(encoder.TransportStart() && encoder.TransportPause(Frame(5)) &&
              encoder.TransportContinue(Frame(50)) && encoder.ChangeSceneAt(Frame(53)));
    ASSERT_OK(RunTo(40));
    EXPECT_EQ(encoder.GetTransportState(), keTransportStatePaused);
    // This stop has no time code and takes effect at the current frame, 57.
    ASSERT_OK(RunTo(57) && encoder.TransportStop() && encoder.Run());

    EXPECT_EQ(DecodeFile(path).pictureTypes, "IPPPPPIPIPPP");
    const StreamBytes streams = Demultiplex(path);
    const std::vector<AudioFrame> frames = AudioFrames(streams.at(0xC0));
    ASSERT_EQ(frames.size(), 16u);  // 0.4 s
    EXPECT_TRUE(frames[0].mark.muteRight);
    EXPECT_EQ(frames[0].header.mode, keAudioModeDualChannel);

    // ISO 11172-2, 2.4.2.4: drop frame, 01:02, a marker, 03:04
    EXPECT_TRUE(HasGroupHeader(streams.at(0xE0), {0x84, 0x28, 0x62}));
}

// The persistent form always has a time code, at 29.97 Hz unless the application has set another.
TEST_F(EncoderBoard, StampsATimeCodeOfTheDefaultRateAtTheVideos) {
    MemoryStream form;
    // Writing and reading back the form leaves the encoder with a stored time code at the default
    // rate, the state that this test is about.
    ASSERT_OK(encoder.PutTo(form) && encoder.GetFrom(form));
    ASSERT_OK(Create(VideoSettings(Video::keResolutionFull, 25000, 4000000)));
    ASSERT_OK(encoder.Initialize() && encoder.SetVideoOutputTimecode(KSCTimecode(1, 2, 3, 4)));
    ASSERT_OK(encoder.TransportStart() && encoder.TransportStop(Frame(5, 25000)));
    ASSERT_OK(StepUntil({&encoder}, [&] { return !encoder.IsMore(); }));
    EXPECT_EQ(encoder.GetVideoFramesEncoded(), 5u);
    ASSERT_OK(encoder.Close());

    // ISO 13818-2, 6.2.2.6: no drop frame, 01:02, a marker, 03:04
    EXPECT_TRUE(HasGroupHeader(ReadFile(path), {0x04, 0x28, 0x62}));
}

// Two seconds are 76.6 audio frames.
TEST_F(EncoderBoard, TimesAudioAloneByTheTransportsTimeCodes) {
    for (const auto& [videoRate, stop] :
         {std::pair{25000u, Frame(60)}, std::pair{29970u, Frame(50, 25000)}}) {
        // The stop's own rate must count, not that of the video. Frame(60) is 2.002 s; taken at 25
        // Hz it would be 2.4 s and give 92 audio frames instead of 77.
        ASSERT_OK(encoder.SendVideoFrameRate(videoRate) && Create(KSCMPEGStreamAudioSettings()));
        ASSERT_OK(encoder.TransportStart() && encoder.TransportStop(stop) && encoder.Run());
        EXPECT_EQ(AudioFrames(ReadFile(path)).size(), 77u) << videoRate;
    }
}

TEST(EncoderProducts, RefuseWhatBroadcastMicrocodeCannotFollowAndForgetIt) {
    EISARecorder rig(KSCProduct::keTypeM2EFull);
    KSCMPEGEncoder& encoder = rig.encoder;
    const Video full = VideoSettings(Video::keResolutionFull, 29970, 4000000);
    // This microcode cannot change a scene, and the timed command is refused even though it lies
    // far beyond any frame that is reached.
    ASSERT_OK(rig.Create(full) && encoder.ChangeSceneAt(Frame(1000)));
    EXPECT_FAILS(encoder.Initialize(), keErrorUnsupported);
    ASSERT_OK(encoder.SetVideoSliceHeaderInterval(11));
    EXPECT_FAILS(encoder.Initialize(), keErrorUnsupported);

    // The scene change was not withdrawn by a call, yet this succeeds, so the failed Initialize()
    // has dropped it. The slice interval is a setting and has to be put back to 0.
    ASSERT_OK(encoder.SetVideoSliceHeaderInterval(0) && encoder.Initialize());
    EXPECT_FAILS(encoder.SetVideoSliceHeaderInterval(11), keErrorUnsupported);
    EXPECT_FAILS(encoder.SendVideoInputPolarity(TRUE), keErrorWrongState);
    EXPECT_FAILS(encoder.SendVideoPTSInUserData(TRUE), keErrorWrongState);
    // FALSE is the value in force, so there is nothing to change and no error.
    EXPECT_OK(encoder.SendVideoInputPolarity(FALSE));
    EXPECT_FAILS(encoder.BeginFadeAt(Frame(1)), keErrorUnsupported);
    EXPECT_FAILS(encoder.EndFadeAt(Frame(2)), keErrorUnsupported);
    // The refused fades must leave nothing behind that would make the next run fail.
    EXPECT_OK(encoder.Close() && rig.Record(full, 3));
}

TEST_F(EncoderBoard, EndsARunThatHasNothingToEncode) {
    // No stream is attached yet, and Run() must still return instead of waiting for one.
    ASSERT_OK(encoder.TransportStart() && encoder.TransportStop(Frame(3)) && encoder.Run());

    ASSERT_OK(Record(SIFSettings(), 0));
    EXPECT_EQ(ReadFile(path), Bytes{});
    // Here the transport is stopped without ever having started, so the run ends with an empty
    // file.
    ASSERT_OK(Create(KSCMPEGStreamAudioSettings()) && encoder.TransportStop() && encoder.Run());
    EXPECT_EQ(ReadFile(path), Bytes{});
}

TEST_F(EncoderBoard, DoesNotCarryAStopBetweenRunsIntoTheNext) {
    // The stop comes while nothing runs. Were it kept, the recording would end early instead of
    // giving its 77 frames for 2 s.
    ASSERT_OK(encoder.TransportStop() && Record(KSCMPEGStreamAudioSettings(), 60));
    EXPECT_EQ(AudioFrames(ReadFile(path)).size(), 77u);
}

TEST_F(EncoderBoard, NeedsACloseAfterAnAbortAndThenRunsAgain) {
    ASSERT_OK(Create(SystemOf(SIFSettings())) && encoder.TransportStart() && RunTo(20));
    // Stop() aborts the run and leaves it unfinished. Another Start() is refused until Close() has
    // cleaned up.
    ASSERT_OK(encoder.Stop());
    EXPECT_FAILS(encoder.Start(), keErrorWrongState);
    ASSERT_OK(encoder.Close() && Record(SystemOf(SIFSettings()), 5));
    EXPECT_EQ(DecodeFile(path).pictureTypes.size(), 5u);
}

TEST_F(EncoderBoard, GivesUpOnABoardThatFailsDuringTheRun) {
    ASSERT_OK(Create(SIFSettings()) && encoder.TransportStart() && RunTo(5));
    board.Video().Chips().Find(0xF3)->StopAcknowledging();
    EXPECT_FAILS(encoder.Process(), keErrorHardwareTimeout);
    // The result is not checked, since the silent chip may well make the close fail too. The
    // encoder has to be closed all the same before the next recording.
    encoder.Close();

    board.StallAudio();
    // The stalled audio does not deliver the end of its stream, so the run has to give up after a
    // time rather than wait for it.
    EXPECT_FAILS(Record(KSCMPEGStreamAudioSettings(), 5), keErrorHardwareTimeout);
    EXPECT_EQ(LastExtra(), "The encoder did not end its stream");
}

TEST_F(EncoderBoard, ShowsRisingProgressThroughALargeImage) {
    // The image is large so that loading takes many steps and the progress can be watched.
    ASSERT_OK(KSCSimDSP::WriteDataFiles(data.Path(), 1 << 18));
    ASSERT_OK(Create(SystemOf(SIFSettings())));
    // The caller owns the initializer and has to step it to its end in place of
    // encoder.Initialize().
    const std::unique_ptr<KSCProcessorInitializer> initializer(encoder.CreateInitializer());
    std::vector<int> progress;
    ASSERT_OK(StepUntil({initializer.get()}, [&] {
        progress.push_back(initializer->GetProgress());
        return !initializer->IsMore();
    }));
    EXPECT_TRUE(std::ranges::is_sorted(progress));
    EXPECT_EQ(progress.back(), 10000);
    // std::unique() drops only neighbouring duplicates, which is enough for sorted values. It also
    // rearranges the vector, so this check must come last.
    EXPECT_GT(std::unique(progress.begin(), progress.end()) - progress.begin(), 32);

    // The encoder that the initializer has set up must be ready to run without another
    // Initialize().
    ASSERT_OK(encoder.TransportStart() && encoder.TransportStop(Frame(4)) && encoder.Run());
    EXPECT_EQ(DecodeFile(path).pictureTypes.size(), 4u);
}

TEST_F(EncoderBoard, KeepsTheErrorOfABadDataFileAndSucceedsOnARetry) {
    // Changes one bit of the image and leaves its length alone, so the error depends only on where
    // the bit lies.
    const auto flip = [&](size_t offset) {
        Bytes image = ReadFile(data.Path("audio.dat"));
        image.at(offset) ^= 1;
        data.Write("audio.dat", image);
    };
    const std::pair<teError, std::function<void()>> cases[] = {
        {keErrorLocate, [&] { std::filesystem::remove(data.Path("audiomap.dat")); }},
        {keErrorBadImage, [&] { flip(7); }},  // the data id
        {keErrorDevice, [&] { flip(1000); }},
        {keErrorBadImage,
         [&] { KSCSimDSP::WriteDataFiles(data.Path(), KSCSimDSP::gknRAMWords + 1); }},
    };
    ASSERT_OK(Create(KSCMPEGStreamAudioSettings()));
    for (const auto& [error, damage] : cases) {
        damage();
        EXPECT_FAILS(encoder.Initialize(), error);
        // The files are put back, and the retry has to succeed on the same encoder. The Reset()
        // after it makes the next case load its damaged files again.
        data.Restore();
        EXPECT_OK(encoder.Initialize() && encoder.Reset());
    }
}

}  // namespace
