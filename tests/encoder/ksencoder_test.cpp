#include "common/ksencoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/ksvidinput.h"
#include "mpegmux/ksmux.h"
#include "sim/kssimclock.h"
#include "support/errors.h"
#include "support/locations.h"
#include "support/pools.h"
#include "support/recordingencoder.h"
#include "support/settings.h"

namespace {

constexpr auto gknVideo = KSCMPEGStream::keTypeVideo;
constexpr auto gknAudio = KSCMPEGStream::keTypeAudio;
constexpr auto gknProgram = KSCMPEGStream::keTypeMPEG2Program;

const std::string gkszAllTypesOff = "55(1,0) 55(2,0) 55(3,0) 55(4,0) 55(5,0) 55(6,0) 55(7,0) ";

// A stream of that type with video and 224 kbit/s audio.
std::unique_ptr<KSCMPEGStreamSystem> SystemStream(KSCMPEGStream::teType type = gknProgram,
                                                  uint32_t videoRate = 4'000'000,
                                                  uint32_t vbvSize = 40960) {
    std::unique_ptr<KSCMPEGStreamSystem> stream(KSCMPEGStreamSystem::NewByType(type, 4, 65536));
    KSCMPEGStreamVideoSettings video = VideoSettings(videoRate);
    video.SetVBVBufferSize(vbvSize);
    KSCMPEGStreamSystemSettings& settings = stream->GetSystemSettings();
    settings.Add(video);
    settings.Add(AudioSettings(224'000));
    settings.SetBitRate(KSCMPEGBitRate::FromBps(6'000'000));
    settings.UpdateSystemInfo();
    return stream;
}

// A whole run that fails the test instead of hanging.
bool Record(KSCMPEGEncoder& encoder) {
    return RunToEnd({&encoder});
}

}  // namespace

// ---- Elementary streams ----

TEST(Encoder, TellsTheBoardEverythingBeforeInitializingIt) {
    struct Input : KSCVideoInput {
        boolean_t Prepare() override { return ready || kclFail(keErrorNoBoard); }
        bool ready = false;
    } input;
    KSCMPEGStreamAudio audio(AudioSettings(96'000), 2, 4096);
    KSCMPEGStreamVideo video(2, 4096);
    EncoderRig rig;
    rig.encoder.AttachOut(&audio, nullptr);
    rig.encoder.AttachOut(&video, nullptr);
    rig.encoder.ConnectVideoInput(&input);
    EXPECT_OK(rig.encoder.ISAPort(0x2000));
    EXPECT_FAILS(rig.encoder.Initialize(), keErrorNoBoard);

    input.ready = true;
    rig.TakeControls();
    ASSERT_OK(rig.encoder.Initialize());
    EXPECT_EQ(rig.TakeControls(), "70(0,0) " + gkszAllTypesOff +
                                      "55(2,1) 39(36,*) 55(1,1) 11(36,*) 68(0,0) 1(8192,0) ");
    EXPECT_EQ(rig.device.GetSettings().audio, audio.GetSettings());

    // The streams take turns.
    ASSERT_OK(rig.encoder.Start());
    EXPECT_EQ(rig.TakeControls(), "54(2,*) 54(1,*) 54(2,*) 54(1,*) ");

    rig.device.refusedHooks = {"Reset"};
    EXPECT_FAILS(rig.encoder.Reset(), keErrorRange);
    EXPECT_FALSE(rig.encoder.IsInitialized() || rig.device.IsInitialized());
}

TEST(Encoder, WritesTheBoardsBytesToFilesWhateverTheBuffers) {
    const Bytes video = RandomBytes(100'001, 1);
    const Bytes audio = RandomBytes(8192, 2);
    for (const auto& [count, size] : {std::pair{1u, 4096u}, {3u, 333u}, {20u, 1024u}}) {
        SCOPED_TRACE(count);
        const TempDir dir;
        EncoderRig rig;
        rig.device.sources = {{gknVideo, {video, 5000}}, {gknAudio, {audio, 700}}};
        ASSERT_OK(rig.encoder.Create(KSCFileName(dir.Path("o.mpv").c_str()), count, size));
        ASSERT_OK(rig.encoder.Create(KSCFileName(dir.Path("o.mpa").c_str()), count, size));
        ASSERT_OK(Record(rig.encoder));
        EXPECT_EQ(ReadFile(dir.Path("o.mpv")), video);
        EXPECT_EQ(ReadFile(dir.Path("o.mpa")), audio);
        EXPECT_EQ(rig.encoder.GetTransportState(), KSCMPEGEncoder::keTransportStateStopped);
    }
}

TEST(Encoder, HasMoreUntilTheReaderHasTheTailAndRunsAgainAfterAClose) {
    KSCMPEGStreamAudio audio(4, 4096);
    EncoderRig rig;
    const Bytes bytes = RandomBytes(5000);
    rig.device.sources = {{gknAudio, {bytes, 3000}}};
    rig.encoder.AttachOut(&audio, nullptr);

    // An aborted run leaves buffers with the board.
    ASSERT_OK(Step({&rig.encoder}) && rig.encoder.Stop());
    EXPECT_FAILS(rig.encoder.Start(), keErrorWrongState);
    ASSERT_OK(rig.encoder.Close());

    ASSERT_OK(Step({&rig.encoder}, 5));
    EXPECT_TRUE(audio.IsEOS() && rig.encoder.IsMore());
    EXPECT_EQ(TakeAll(audio), bytes);
    ASSERT_OK(rig.encoder.Process());
    EXPECT_FALSE(rig.encoder.IsMore());
}

TEST(Encoder, SaysHowLongItRanBeforeAStalledReaderOverflowedTheBoard) {
    KSCSimClock clock;
    KSCMPEGStreamAudio audio(2, 100);
    EncoderRig rig;
    rig.device.sources = {{gknAudio, {RandomBytes(1000), 100}}};
    rig.device.runsFree = true;
    rig.encoder.AttachOut(&audio, nullptr);
    ASSERT_OK(Step({&rig.encoder}, 2));
    clock.Advance(std::chrono::seconds(3725));
    EXPECT_FAILS(rig.encoder.Process(), keErrorFull);
    EXPECT_EQ(LastExtra(), "Overflow\nStopped after 3725 seconds (01:02:05)");
}

TEST(Encoder, TakesBackABufferThatTheBoardRefuses) {
    KSCMPEGStreamAudio audio(1, 100);
    EncoderRig rig;
    rig.encoder.AttachOut(&audio, nullptr);
    rig.refusedControls = {keEncoderOutputBuffer};
    EXPECT_FAILS(rig.encoder.Start(), keErrorUnsupported);
    rig.refusedControls = {};
    ASSERT_OK(rig.encoder.Start());
    EXPECT_NE(rig.device.GetBuffer(gknAudio), nullptr);
}

TEST(Encoder, FetchesPictureReportsAndTheTransportStateAtEachStep) {
    EncoderRig rig;
    ASSERT_OK(rig.encoder.Start());
    KSCMPEGVideoPicture picture;
    for (picture.displayOffset = 0; picture.displayOffset < 3; ++picture.displayOffset)
        rig.device.GetPictureQueue().Append(picture);
    ASSERT_OK(rig.encoder.Process());
    EXPECT_EQ(rig.encoder.GetPictureQueue().Count(), 0u);
    EXPECT_EQ(rig.encoder.GetTransportState(), KSCMPEGEncoder::keTransportStateRunning);

    rig.refusedQueries = {keEncoderTransportState};
    ASSERT_OK(rig.encoder.EnableVideoPictureReport(TRUE) && rig.encoder.Process());
    EXPECT_EQ(rig.encoder.GetTransportState(), 8);
    for (uint32_t offset = 0; offset < 3; ++offset) {
        ASSERT_TRUE(rig.encoder.GetPictureQueue().GetAndRemoveFirst(picture));
        EXPECT_EQ(picture.displayOffset, offset);
    }
    EXPECT_EQ(rig.device.GetPictureQueue().Count(), 0u);
}

TEST(Encoder, RefusesOutputsThatTheBoardCannotFill) {
    const auto expectRefused = [](std::initializer_list<KSCBufferPool*> outputs, teError error) {
        EncoderRig rig;
        rig.device.SetTypeSupported(KSCMPEGStream::keTypePrivate2, TRUE);
        for (KSCBufferPool* output : outputs)
            rig.encoder.AttachOut(output, nullptr);
        EXPECT_FAILS(rig.encoder.Initialize(), error);
        EXPECT_EQ(rig.encoder.GetOutputCount(), outputs.size());
    };
    KSCMPEGStreamAudio audio(1, 100);
    KSCMPEGStreamAudio bufferless(0, 0);
    KSCMPEGStreamPrivate2 other(1, 100);
    KSCBufferPool plain(1, 100);
    const auto system = SystemStream();
    expectRefused({&bufferless}, keErrorNoMemory);
    expectRefused({&other}, keErrorRange);
    expectRefused({&plain}, keErrorRange);
    expectRefused({system.get(), &audio}, keErrorUnsupported);
    system->SetAudioSettings(AudioSettings(96'000, 0xC1));
    expectRefused({system.get()}, keErrorUnsupported);
}

// ---- Multiplexing in software ----

TEST(EncoderMultiplexing, GivesTheBoardsStreamsBackFromEverySystemType) {
    const Bytes video = ReadFile(Fixture("mpeg1.mpv"));
    const Bytes audio = ReadFile(Fixture("44k.mpa"));
    for (const auto type :
         {KSCMPEGStream::keTypeMPEG1System, gknProgram, KSCMPEGStream::keTypeMPEG2Transport}) {
        SCOPED_TRACE(type);
        const TempDir dir;
        const auto system = SystemStream(type);
        EncoderRig rig;
        rig.device.sources = {{gknVideo, {video, 5750}}, {gknAudio, {audio, 1120}}};
        ASSERT_OK(
            rig.encoder.CreateFileWithStream(KSCFileName(dir.Path("o").c_str()), system.get()));
        ASSERT_OK(Record(rig.encoder));
        EXPECT_EQ(rig.encoder.GetStreamOut(), system.get());

        const CommandResult split =
            RunCommand("cd " + dir.Path() +
                       " && ffmpeg -nostdin -v error -i o -map 0:v -c copy -f data v"
                       " -map 0:a -c copy -f data a");
        ASSERT_EQ(split.status, 0) << split.output;
        EXPECT_TRUE(ReadFile(dir.Path("v")) == video);
        EXPECT_TRUE(ReadFile(dir.Path("a")) == audio);
    }
}

TEST(EncoderMultiplexing, FailsWithTheEnginesError) {
    const auto system = SystemStream();
    EncoderRig rig;
    rig.device.sources = {{gknVideo, {Bytes(9000, 0x55), 4096}}, {gknAudio, {Bytes(9000), 4096}}};
    rig.encoder.AttachOut(system.get(), nullptr);
    EXPECT_FAILS(Record(rig.encoder), keErrorSyntax);
}

TEST(EncoderMultiplexing, SizesTheEnginesInputsFromRatesAndBlocks) {
    constexpr uint32_t gknMost = 0xFFFFFFFF;
    const struct {
        uint32_t videoRate, vbvSize, videoBlock, audioBlock, total;
        uint32_t videoBuffers;  // 0 when it fails
        teError error;
    } cases[] = {
        {4'000'000, 40960, 2048, 2048, gknMost, 75, keErrorNone},
        {4'000'000, 0x20000, 2048, 2048, gknMost, 128, keErrorNone},
        {1'000'000, 40960, 4096, 2048, gknMost, 32, keErrorNone},
        {4'000'000, 0x20000, 2048, 2048, 0x30000, 96, keErrorNone},
        // Four times 8192 audio blocks would wrap to nearly nothing in 32 bits.
        {8191u * 224'000, 40960, 2048, 0x20000, gknMost, 2048, keErrorNone},
        {4'000'000, 40960, 2048, 2048, 0x10000, 0, keErrorRange},
        {4'000'000, 40960, 2047, 2048, gknMost, 0, keErrorDevice},
        {4'000'000, 40960, 2048, 0, gknMost, 0, keErrorDevice},
        {4'000'000, 40960, 2048, 0x20001, gknMost, 0, keErrorNoMemory},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        const auto system = SystemStream(gknProgram, each.videoRate, each.vbvSize);
        EncoderRig rig;
        rig.device.SetBufferSize(gknVideo, each.videoBlock);
        rig.device.SetBufferSize(gknAudio, each.audioBlock);
        rig.encoder.SetTotalBuffering(each.total);
        rig.encoder.AttachOut(system.get(), nullptr);
        if (each.error != keErrorNone) {
            EXPECT_FAILS(rig.encoder.Initialize(), each.error);
            EXPECT_EQ(LastExtra() == "Not enough elementary stream buffers to multiplex",
                      each.error == keErrorRange);
            continue;
        }
        ASSERT_OK(rig.encoder.Initialize());
        const KSCMPEGMultiplexer& engine = *rig.encoder.GetMultiplexer();
        EXPECT_EQ(engine.GetInput(0)->GetBufferCount(), each.videoBuffers);
        EXPECT_EQ(engine.GetInput(0)->GetCapacity(), each.videoBuffers * each.videoBlock);
        EXPECT_EQ(engine.GetInput(1)->GetCapacity(), 0x20000u);
    }
}

TEST(EncoderMultiplexing, FollowsTheSettingsOfAStreamThatTheEngineWrites) {
    const auto system = SystemStream();
    EncoderRig rig;
    rig.encoder.isExternal = true;
    rig.encoder.SetDeviceMultiplexing(TRUE);
    rig.encoder.AttachOut(system.get(), nullptr);
    ASSERT_OK(rig.encoder.Initialize());
    EXPECT_EQ(rig.TakeControls(), "71(0,0) 70(1,0) 64(36,*) " + gkszAllTypesOff +
                                      "55(1,1) 11(36,*) 55(2,1) 39(36,*) 68(0,0) 1(1024,0) ");
    EXPECT_EQ(system->GetWriter(), rig.encoder.GetMultiplexer());
    EXPECT_TRUE(rig.device.GetSettings().audio.IsPES());
    EXPECT_FALSE(rig.device.GetSettings().video.IsPES());

    system->SetAudioSettings(AudioSettings(128'000));
    EXPECT_EQ(rig.TakeControls(), "11(36,*) 39(36,*) ");
    EXPECT_EQ(rig.device.GetSettings().audio.GetBitRate().bps(), 128'000u);
    EXPECT_FAILS(rig.encoder.ProviderChanged(system.get(), keClassMPEGStream, 1, 0, 0, nullptr),
                 keErrorInternal);
}

TEST(EncoderMultiplexing, OwnsOneEngineAndTakesItsOutputBack) {
    const auto system = SystemStream();
    EncoderRig rig;
    auto* first = new KSCMPEGMultiplexer;
    first->AttachOut(system.get(), nullptr);
    ASSERT_OK(rig.encoder.Attach(first) && rig.encoder.Attach(first) &&
              rig.encoder.Attach(nullptr));
    EXPECT_EQ(system->GetWriter(), first);

    KSCMPEGMultiplexerConfig config;
    config.SetMode(KSCMPEGMultiplexerConfig::keModeFixedInterleave);
    rig.encoder.ConfigureMultiplexer(config);
    EXPECT_EQ(first->GetConfig().GetMode(), config.GetMode());
    EXPECT_EQ(first->GetConfig().GetVideoStartCodeAlign(), 64u);

    ASSERT_OK(rig.encoder.Attach(new KSCMPEGMultiplexer));
    EXPECT_EQ(rig.encoder.GetStreamOut(), system.get());
}

TEST(EncoderMultiplexing, AnEngineWhoseOutputFindsNoSlotLeavesWithAFailure) {
    const auto system = SystemStream();
    EncoderRig rig;
    KSCMPEGMultiplexer engine;
    ASSERT_TRUE(engine.AttachOut(system.get(), nullptr));
    ASSERT_OK(rig.encoder.Attach(&engine));
    std::vector<std::unique_ptr<KSCBufferPool>> others;
    while (rig.encoder.FindOutput(nullptr) != KSCBufferPoolProcessor::gknNotFound) {
        others.push_back(std::make_unique<KSCBufferPool>(1, 16));
        ASSERT_TRUE(rig.encoder.AttachOut(others.back().get(), nullptr));
    }
    EXPECT_FAILS(rig.encoder.Detach(&engine), keErrorFull);
    EXPECT_EQ(rig.encoder.GetMultiplexer(), nullptr);
}

// ---- Multiplexing on the board ----

TEST(EncoderMultiplexing, LeavesASupportedTypeToTheBoard) {
    for (const auto type :
         {KSCMPEGStream::keTypeMPEG1System, gknProgram, KSCMPEGStream::keTypeMPEG2Transport}) {
        SCOPED_TRACE(type);
        const auto system = SystemStream(type);
        KSCBufferPool input(2, 16);
        KSCBuffer output(16);
        KSCMPEGMultiplexerConfig config;
        config.SetBoardInputPool(&input);
        config.SetBoardOutputBuffer(&output);

        EncoderRig rig;
        const Bytes bytes = RandomBytes(70000);
        rig.device.sources = {{type, {bytes, 10000}}};
        rig.device.SetTypeSupported(type, TRUE);
        rig.encoder.SetDeviceMultiplexing(TRUE);
        rig.encoder.ConfigureMultiplexer(config);
        rig.encoder.AttachOut(system.get(), nullptr);
        ASSERT_OK(rig.encoder.Initialize());
        EXPECT_EQ(rig.TakeControls(),
                  std::to_string(62 + type) + "(36,*) 71(36,*) 70(1,0) 64(36,*) " +
                      gkszAllTypesOff + "55(" + std::to_string(type) +
                      ",1) 55(1,1) 11(36,*) 55(2,1) 39(36,*) 68(1,0) 1(1024,0) ");
        EXPECT_EQ(rig.encoder.GetMultiplexer(), nullptr);

        const auto& board = rig.device.GetSettings();
        const KSCMPEGStreamSettings* held[] = {&board.mpeg1System, &board.mpeg2Program,
                                               &board.mpeg2Transport};
        EXPECT_EQ(held[type - KSCMPEGStream::keTypeMPEG1System]->GetBitRate().bps(), 6'000'000u);
        EXPECT_EQ(board.multiplexerOutput, output.Struct());
        EXPECT_EQ(board.multiplexer.GetVideoStartCodeAlign(), 64u);

        // Input goes down one buffer at a time, and one that is refused is offered again.
        ASSERT_OK(rig.encoder.Start());
        PutBuffer(input, {1});
        PutBuffer(input, {2});
        rig.refusedControls = {keEncoderMultiplexerInput};
        EXPECT_FAILS(rig.encoder.Process(), keErrorUnsupported);
        rig.refusedControls = {};
        for (const uint8_t expected : {1, 2}) {
            ASSERT_OK(Step({&rig.encoder}, 2));
            KSCBuffer taken(rig.device.TakeMultiplexerInput());
            EXPECT_EQ(taken[0], expected);
            taken.MarkEmpty();
        }

        PoolDrainer reader(*system);
        ASSERT_OK(RunToEnd({&rig.encoder, &reader}));
        EXPECT_EQ(reader.bytes, bytes);
        EXPECT_FALSE(input.IsAttached());
    }
}
