#include <gtest/gtest.h>
#include <mpgkit.h>

#include "mpegmux/ksmux.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

using testing::IsSubstring;

struct Multiplexer : KSTKCMPEGMultiplexer {
    using KSTKCMPEGMultiplexer::KSTKCMPEGMultiplexer;

    boolean_t OpenFixture(const char* name) { return Open(Fixture(name).c_str(), 8, 65536); }
    const KSCMPEGMultiplexerConfig& EngineConfig() const {
        return static_cast<KSCMPEGMultiplexer*>(GetBufferPoolProcessor())->GetConfig();
    }
};

TEST(ToolkitMultiplexer, TheExampleWritesEachTypeWithItsInputsIntact) {
    const TempDir folder;
    const std::pair<const char*, int> outputs[] = {{"o.m1s", 3}, {"o.m2p", 4}, {"o.m2t", 5}};
    for (const auto& [name, type] : outputs) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        const CommandResult result =
            RunCommand(BuildPath("examples/mux") + " " + path + " " + Fixture("mpeg1.mpv") + " " +
                       Fixture("44k.mpa") + " && ffmpeg -nostdin -y -v error -i " + path +
                       " -map 0:v -c copy -f mpeg1video " + folder.Path("v") +
                       " -map 0:a -c copy -f mp2 " + folder.Path("a"));
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(ReadFile(folder.Path("v")), ReadFile(Fixture("mpeg1.mpv")));
        EXPECT_EQ(ReadFile(folder.Path("a")), ReadFile(Fixture("44k.mpa")));
        EXPECT_EQ(Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 1, 100))->GetType(), type);
    }
}

TEST(ToolkitMultiplexer, TheExampleSaysWhyItFailsAndLeavesTheUsersFiles) {
    const TempDir folder;
    const Bytes audio = ReadFile(Fixture("44k.mpa"));
    folder.Write("a.m1s", audio);
    folder.Write("muxed", ReadFile(Fixture("vcd.m1s")));
    const struct {
        const char* arguments;
        int status;
        const char* why;
    } failures[] = {{"o.avi a.m1s", 2, "usage"},
                    {"a.m1s absent", 1, "absent: "},
                    {"a.m1s muxed", 1, "input cannot be a muxed file"},
                    {"a.m1s ./a.m1s", 1, "It is the input ./a.m1s"}};
    for (const auto& [arguments, status, why] : failures) {
        const CommandResult result = RunCommand("cd " + folder.Path() + " && " +
                                                BuildPath("examples/mux") + " " + arguments);
        EXPECT_EQ(result.status, status) << arguments;
        EXPECT_PRED_FORMAT2(IsSubstring, why, result.output);
    }
    EXPECT_EQ(ReadFile(folder.Path("a.m1s")), audio);
}

TEST(ToolkitMultiplexer, RefusesAnOutputThatIsOneOfItsInputsUnderAnyName) {
    const TempDir folder;
    const Bytes video = ReadFile(Fixture("mpeg1.mpv"));
    const std::string input = folder.Write("v.m1s", video);
    ASSERT_EQ(RunCommand("ln " + input + " " + folder.Path("link.m1s")).status, 0);
    for (const std::string& output : {input, folder.Path("./v.m1s"), folder.Path("link.m1s")}) {
        SCOPED_TRACE(output);
        Multiplexer mux(keStreamMPEG1System);
        ASSERT_OK(mux.Open(input.c_str(), 2, 65536) && mux.OpenFixture("44k.mpa"));
        EXPECT_FAILS(mux.Create(output.c_str(), 2, 65536), keErrorInvalid);
        EXPECT_EQ(mux.GetOutputStreamCount(), 0u);
    }
    EXPECT_EQ(ReadFile(input), video);
}

TEST(ToolkitMultiplexer, ChecksTheTypeOnEveryWayIn) {
    const TempDir folder;
    const std::string kept = folder.Write("kept.m1s", "precious");
    const char* name = kept.c_str();
    const KSTKCMPEGStreamVideoSettings videoSettings;
    const KSTKCMPEGStreamMPEG1SystemSettings systemSettings;
    KSTKCMPEGStreamVideo video(1, 100);
    KSTKCMPEGStreamMPEG1System system(1, 100);
    Multiplexer mux(keStreamNone);
    KSTKCFileMethods& files = mux;

    EXPECT_FAILS(mux.OpenFixture("vcd.m1s"), keErrorUnsupported);
    EXPECT_FAILS(files.OpenByType(name, keStreamMPEG2Program, 1, 100), keErrorUnsupported);
    EXPECT_FAILS(files.OpenBySettings(name, &systemSettings, 1, 100), keErrorUnsupported);
    EXPECT_FAILS(files.OpenFileWithStream(name, &system), keErrorUnsupported);
    EXPECT_FAILS(mux.AttachIn(&systemSettings, 1, 100), keErrorUnsupported);
    EXPECT_FAILS(mux.AttachIn(teStreamType(7), 1, 100), keErrorStreamType);
    EXPECT_FAILS(mux.AttachIn(&system), keErrorInvalid);

    EXPECT_FAILS(files.Create(name, 1, 100), keErrorStreamType);
    EXPECT_FAILS(files.CreateBySettings(name, &videoSettings, 1, 100), keErrorStreamType);
    EXPECT_FAILS(files.CreateBySettings(name, nullptr, 1, 100), keErrorBadArgument);
    EXPECT_FAILS(files.CreateFileWithStream(name, &video), keErrorStreamType);
    EXPECT_FAILS(mux.AttachOut(&videoSettings, 1, 100), keErrorStreamType);
    EXPECT_FAILS(mux.AttachOut(keStreamAudio, 1, 100), keErrorStreamType);
    EXPECT_FAILS(mux.AttachOut(&video), keErrorInvalid);

    EXPECT_EQ(mux.GetInputStreamCount() + mux.GetOutputStreamCount(), 0u);
    EXPECT_EQ(ReadText(kept), "precious");
}

TEST(ToolkitMultiplexer, TakesTheTypeOfItsLastOutputAndRunsOnlyWithOne) {
    const TempDir folder;
    const KSTKCMPEGStreamMPEG2TransportSettings transport;
    Multiplexer mux(keStreamMPEG2Program);
    ASSERT_OK(mux.AttachOut(&transport, 2, 1000));
    EXPECT_EQ(mux.GetType(), keStreamMPEG2Transport);
    EXPECT_FAILS(mux.Run(), keErrorWrongState);

    ASSERT_OK(mux.OpenFixture("44k.mpa") && mux.Create(folder.Path("o.m1s").c_str(), 2, 1000));
    EXPECT_FAILS(mux.Run(), keErrorWrongState);
    ASSERT_OK(mux.DetachOut() && mux.Run());
    EXPECT_EQ(ReadFile(folder.Path("o.m1s")).at(0), 0x47);
}

TEST(ToolkitMultiplexer, RunsAgainOnlyAfterAClose) {
    const TempDir folder;
    const std::string path = folder.Path("out");
    Multiplexer mux(keStreamMPEG2Program);
    ASSERT_OK(mux.Open(Fixture("44k.mpa").c_str(), 2, 1000) && mux.Create(path.c_str(), 2, 4096));
    ASSERT_OK(mux.Go());
    const Bytes first = ReadFile(path);
    EXPECT_FAILS(mux.Go(), keErrorWrongState);
    ASSERT_OK(mux.Close() && mux.Run());
    EXPECT_EQ(ReadFile(path), first);
}

TEST(ToolkitMultiplexer, TurnsTheDelayIntoTicksAtTheVideosRate) {
    const struct {
        int frameRate;  // -1 without video
        float frames;
        int64_t ticks;
    } cases[] = {
        {25000, 15, 54000}, {25000, -15, -54000}, {25000, 0, 0}, {-1, 10, 30030}, {0, 10, 30030}};
    for (const auto& [frameRate, frames, ticks] : cases) {
        Multiplexer mux(keStreamNone);
        mux.SetAVDelay(frames);
        ASSERT_OK(mux.AttachIn(keStreamAudio, 1, 100) &&
                  mux.AttachOut(keStreamMPEG1System, 1, 100));
        if (frameRate >= 0) {
            KSTKCMPEGStreamVideoSettings video;
            video.SetFrameRate(frameRate);
            ASSERT_OK(mux.AttachIn(&video, 1, 100));
        }
        ASSERT_OK(mux.Start());
        EXPECT_EQ(mux.EngineConfig().GetAVDelay().GetSignedTicks(), ticks) << frameRate;
    }
}

TEST(ToolkitMultiplexer, DetachingAudioClosesItAndTheNextRunHasTheNewOptions) {
    const TempDir folder;
    const std::string path = folder.Path("out");
    Multiplexer mux(keStreamMPEG2Program);
    ASSERT_OK(mux.OpenFixture("32k.mpa") && mux.OpenFixture("48k.mpa") &&
              mux.OpenFixture("mpeg1.mpv"));
    ASSERT_OK(mux.Create(path.c_str(), 4, 4096) && mux.Start() && mux.Process());
    mux.EnableFixedInterleaveMuxing();
    mux.SetVideoStartCodeAlign(4);
    ASSERT_OK(mux.Initialize());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 1);

    ASSERT_OK(mux.DetachAudio());
    EXPECT_FALSE(mux.IsInitialized() || mux.HasElementaryAudioStream());
    EXPECT_TRUE(mux.HasElementaryVideoStream());
    ASSERT_OK(mux.Run());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 2);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 4u);
    const auto written = Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 1, 100));
    EXPECT_TRUE(written->HasVideo() && !written->HasAudio());
}

TEST(ToolkitMultiplexerOptions, TheModeAndAlignmentReadBackAndReachTheEngineAtInitialization) {
    Multiplexer mux(keStreamMPEG1System);
    EXPECT_EQ(mux.GetVideoStartCodeAlign(), 1u);
    const auto mode = KSCMPEGMultiplexerConfig().GetMode();
    EXPECT_EQ(mux.IsSTDCompliantMuxingEnabled(), mode == 1) << "the engine's default";
    EXPECT_EQ(mux.IsFixedInterleaveMuxingEnabled(), mode == 2);

    mux.EnableSTDCompliantMuxing();
    EXPECT_TRUE(mux.IsSTDCompliantMuxingEnabled());
    EXPECT_FALSE(mux.IsFixedInterleaveMuxingEnabled());
    mux.SetVideoStartCodeAlign(2048);
    EXPECT_EQ(mux.GetVideoStartCodeAlign(), 2048u);
    ASSERT_OK(mux.AttachIn(keStreamAudio, 1, 100) && mux.AttachOut(keStreamMPEG1System, 1, 100));
    ASSERT_OK(mux.Initialize());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 1);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 2048u);

    // An initialized engine keeps what it has until the next initialization.
    mux.EnableFixedInterleaveMuxing();
    mux.SetVideoStartCodeAlign(64);
    EXPECT_TRUE(mux.IsFixedInterleaveMuxingEnabled());
    EXPECT_FALSE(mux.IsSTDCompliantMuxingEnabled());
    EXPECT_EQ(mux.GetVideoStartCodeAlign(), 64u);
    ASSERT_OK(mux.Start());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 1);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 2048u);
    ASSERT_OK(mux.Close() && mux.Initialize());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 2);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 64u);

    mux.EnableSTDCompliantMuxing();
    EXPECT_TRUE(mux.IsSTDCompliantMuxingEnabled());
    EXPECT_FALSE(mux.IsFixedInterleaveMuxingEnabled());
}

TEST(ToolkitMultiplexerOptions, TheTypeIsTheConstructorsUntilAnOutputComes) {
    for (const teStreamType type :
         {keStreamNone, keStreamVideo, teStreamType(9), keStreamMPEG2Program}) {
        Multiplexer mux(type);
        EXPECT_EQ(mux.GetType(), type);
    }
    Multiplexer mux(keStreamNone);
    EXPECT_FAILS(mux.AttachOut(keStreamAudio, 1, 100), keErrorStreamType);
    EXPECT_EQ(mux.GetType(), keStreamNone);
    ASSERT_OK(mux.AttachOut(keStreamMPEG2Program, 1, 100));
    EXPECT_EQ(mux.GetType(), keStreamMPEG2Program);
}

TEST(ToolkitMultiplexerOptions, DetachingTakesEveryInputOfTheKindAndNoOther) {
    const TempDir folder;
    Multiplexer mux(keStreamMPEG1System);
    EXPECT_OK(mux.DetachVideo() && mux.DetachAudio()) << "with no inputs";
    ASSERT_OK(mux.AttachIn(keStreamVideo, 2, 1000));
    ASSERT_OK(mux.Open(Fixture("44k.mpa").c_str(), 2, 4096));
    ASSERT_OK(mux.Open(Fixture("mpeg1.mpv").c_str(), 2, 4096));
    ASSERT_OK(mux.Open(Fixture("48k.mpa").c_str(), 2, 4096));
    ASSERT_EQ(mux.GetInputStreamCount(), 4u);

    ASSERT_OK(mux.DetachVideo());
    EXPECT_FALSE(mux.HasElementaryVideoStream());
    EXPECT_TRUE(mux.HasElementaryAudioStream());
    EXPECT_EQ(mux.GetInputStreamCount(), 2u);

    // A started multiplexer is closed first, and runs again with what is left.
    const std::string path = folder.Path("out");
    ASSERT_OK(mux.Create(path.c_str(), 4, 4096) && mux.Start() && mux.Process());
    ASSERT_OK(mux.DetachAudio());
    EXPECT_FALSE(mux.IsInitialized() || mux.HasElementaryAudioStream());
    EXPECT_EQ(mux.GetInputStreamCount(), 0u);
    ASSERT_OK(mux.Open(Fixture("mpeg1.mpv").c_str(), 2, 4096) && mux.Run());
    const auto written = Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 1, 100));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->HasVideo() && !written->HasAudio());
}

}  // namespace
