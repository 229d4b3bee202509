/*
 * Exercises the toolkit's multiplexer on fixture files and compares what it writes with the
 * inputs, with ffmpeg's reading of the output and with the expected error codes. It works at three
 * levels: the example program run through a shell, a multiplexer object given files or settings,
 * and a demultiplexer that feeds a multiplexer through shared toolkit streams. On an object,
 * inputs and one output are attached first, then it is initialized, started, processed, stopped
 * and closed, step by step or through Run. Options reach the engine at initialization, so several
 * tests read the engine's own configuration after Initialize or Start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <memory>
#include <vector>

#include "common/ksdemux.h"
#include "mpegmux/checker.h"
#include "mpegmux/ksmux.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

using testing::IsSubstring;

// Opens the toolkit class to the tests: fixtures by short name, and the configuration of the
// engine that does the work, to compare with what the toolkit object reports about itself.
struct Multiplexer : KSTKCMPEGMultiplexer {
    using KSTKCMPEGMultiplexer::KSTKCMPEGMultiplexer;

    // The last two arguments size the buffer pool: 8 buffers of 65536 bytes, so 512 KiB for an
    // input.
    boolean_t OpenFixture(const char* name) { return Open(Fixture(name).c_str(), 8, 65536); }
    const KSCMPEGMultiplexerConfig& EngineConfig() const {
        // The cast is unchecked. It holds as long as the processor behind a toolkit multiplexer is
        // a KSCMPEGMultiplexer.
        return static_cast<KSCMPEGMultiplexer*>(GetBufferPoolProcessor())->GetConfig();
    }
};

// Muxes the same two inputs three times. Just the output's extension differs between the runs, so
// the example has to choose the stream type from it.
TEST(ToolkitMultiplexer, TheExampleWritesEachTypeWithItsInputsIntact) {
    const TempDir folder;
    const std::pair<const char*, int> outputs[] = {{"o.m1s", 3}, {"o.m2p", 4}, {"o.m2t", 5}};
    for (const auto& [name, type] : outputs) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        // The && lets ffmpeg run only after a successful mux, so the one status covers both
        // programs. With -c copy ffmpeg takes the streams apart without encoding them again, which
        // is what makes a comparison byte by byte with the inputs possible.
        const CommandResult result =
            RunCommand(BuildPath("examples/mux") + " " + path + " " + Fixture("mpeg1.mpv") + " " +
                       Fixture("44k.mpa") + " && ffmpeg -nostdin -y -v error -i " + path +
                       " -map 0:v -c copy -f mpeg1video " + folder.Path("v") +
                       " -map 0:a -c copy -f mp2 " + folder.Path("a"));
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(ReadFile(folder.Path("v")), ReadFile(Fixture("mpeg1.mpv")));
        EXPECT_EQ(ReadFile(folder.Path("a")), ReadFile(Fixture("44k.mpa")));
        // One buffer of 100 bytes will do here, as the stream serves only to tell the detected
        // type.
        EXPECT_EQ(Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 1, 100))->GetType(), type);
    }
}

// The output comes first on the command line. Each failure must give its own status and reason, 2
// for wrong usage and 1 for inputs or outputs that cannot work.
TEST(ToolkitMultiplexer, TheExampleSaysWhyItFailsAndLeavesTheUsersFiles) {
    const TempDir folder;
    const Bytes audio = ReadFile(Fixture("44k.mpa"));
    // Audio under a system stream's extension, so that the one file can stand as a valid output
    // name and as an input. Three of the four cases name it as the output, and the last check
    // finds it unchanged.
    folder.Write("a.m1s", audio);
    folder.Write("muxed", ReadFile(Fixture("vcd.m1s")));
    const struct {
        const char* arguments;
        int status;
        const char* why;
    } failures[] = {
        {"o.avi a.m1s", 2, "usage"},
        {"a.m1s absent", 1, "absent: "},
        {"a.m1s muxed", 1, "input cannot be a muxed file; take it apart with demux first"},
        {"a.m1s ./a.m1s", 1, "It is the input ./a.m1s"}};
    for (const auto& [arguments, status, why] : failures) {
        // The cd makes the relative names in the table resolve inside the temporary folder. The
        // last case needs this, since a.m1s and ./a.m1s differ as text but are one file.
        const CommandResult result = RunCommand("cd " + folder.Path() + " && " +
                                                BuildPath("examples/mux") + " " + arguments);
        EXPECT_EQ(result.status, status) << arguments;
        EXPECT_PRED_FORMAT2(IsSubstring, why, result.output);
    }
    EXPECT_EQ(ReadFile(folder.Path("a.m1s")), audio);
}

// Asks for 1 Mbit/s, which is too little for these inputs, takes the rate that the error message
// proposes and runs again with it. The message is thus held to be true, not just present.
TEST(ToolkitMultiplexer, TheExampleNamesTheRateThatItTakesByItselfWhenOneIsTooLow) {
    const TempDir folder;
    const std::string inputs = " " + Fixture("mpeg2.mpv") + " " + Fixture("48k.mpa");
    for (const char* name : {"o.m2p", "o.m2t"}) {
        SCOPED_TRACE(name);
        const std::string output = folder.Path(name);
        const CommandResult low =
            RunCommand(BuildPath("examples/mux") + " --rate 1M " + output + inputs);
        EXPECT_EQ(low.status, 1);
        const std::string said = "without a rate it takes ";
        const size_t at = low.output.find(said);
        ASSERT_NE(at, std::string::npos) << low.output;
        // Cuts out the number between the phrase and the next space. With the 24 characters of the
        // phrase found at 10, the number begins at 34, and a space at 41 gives a length of 41 - 10
        // - 24 = 7.
        const std::string rate = low.output.substr(
            at + said.size(), low.output.find(' ', at + said.size()) - at - said.size());
        // The same rate must also close the message, followed by its unit, so the text cut out
        // above really is the number that the user is told.
        EXPECT_THAT(low.output, testing::EndsWith(rate + " bit/s for these inputs\n"));

        // That rate delivers, as ffmpeg finds.
        const CommandResult named =
            RunCommand(BuildPath("examples/mux") + " --rate " + rate + " " + output + inputs +
                       " && ffmpeg -nostdin -v error -i " + output + " -f null -");
        EXPECT_EQ(named.status, 0) << named.output;
        // With -v error ffmpeg reports nothing but errors, so empty output means that it read the
        // whole file without a complaint.
        EXPECT_EQ(named.output, "");
    }
}

// An output opened for writing over an input would destroy it before it is read. Create has to
// recognize the file itself, since the three names differ as text.
TEST(ToolkitMultiplexer, RefusesAnOutputThatIsOneOfItsInputsUnderAnyName) {
    const TempDir folder;
    const Bytes video = ReadFile(Fixture("mpeg1.mpv"));
    // Elementary video under a system stream's name: Open accepts it, so the content and not the
    // extension decides what an input is.
    const std::string input = folder.Write("v.m1s", video);
    // A hard link shares neither name nor path text with the input, so comparing normalized paths
    // would not find it.
    ASSERT_EQ(RunCommand("ln " + input + " " + folder.Path("link.m1s")).status, 0);
    for (const std::string& output : {input, folder.Path("./v.m1s"), folder.Path("link.m1s")}) {
        SCOPED_TRACE(output);
        Multiplexer mux(keStreamMPEG1System);
        ASSERT_OK(mux.Open(input.c_str(), 2, 65536) && mux.OpenFixture("44k.mpa"));
        EXPECT_FAILS(mux.Create(output.c_str(), 2, 65536), keErrorInvalid);
        // A refused output must not stay attached, or it would count as the multiplexer's one
        // output later.
        EXPECT_EQ(mux.GetOutputStreamCount(), 0u);
    }
    EXPECT_EQ(ReadFile(input), video);
}

// Takes the calls that add an input or an output, by name, type, settings or stream object, and
// gives each a kind it must refuse. An input has to be elementary and an output muxed.
TEST(ToolkitMultiplexer, ChecksTheTypeOnEveryWayIn) {
    const TempDir folder;
    // The file calls below name this existing file. Its text survives only if the type is checked
    // before the file is opened for writing.
    const std::string kept = folder.Write("kept.m1s", "precious");
    const char* name = kept.c_str();
    const KSTKCMPEGStreamVideoSettings videoSettings;
    const KSTKCMPEGStreamMPEG1SystemSettings systemSettings;
    KSTKCMPEGStreamVideo video(1, 100);
    KSTKCMPEGStreamMPEG1System system(1, 100);
    Multiplexer mux(keStreamNone);
    // The same object seen through its base class, as code that knows only the file methods would
    // use it.
    KSTKCFileMethods& files = mux;

    EXPECT_FAILS(mux.OpenFixture("vcd.m1s"), keErrorUnsupported);
    EXPECT_FAILS(files.OpenByType(name, keStreamMPEG2Program, 1, 100), keErrorUnsupported);
    EXPECT_FAILS(files.OpenBySettings(name, &systemSettings, 1, 100), keErrorUnsupported);
    EXPECT_FAILS(files.OpenFileWithStream(name, &system), keErrorUnsupported);
    EXPECT_FAILS(mux.AttachIn(&systemSettings, 1, 100), keErrorUnsupported);
    // The error code tells the cases apart: a muxed type gives keErrorUnsupported and type 7
    // keErrorStreamType, while a ready stream object of the wrong kind, handed to AttachIn or
    // AttachOut, gives keErrorInvalid.
    EXPECT_FAILS(mux.AttachIn(teStreamType(7), 1, 100), keErrorStreamType);
    EXPECT_FAILS(mux.AttachIn(&system), keErrorInvalid);

    // Create takes no type argument and falls back on the multiplexer's own, which is keStreamNone
    // here, so there is nothing it could write.
    EXPECT_FAILS(files.Create(name, 1, 100), keErrorStreamType);
    EXPECT_FAILS(files.CreateBySettings(name, &videoSettings, 1, 100), keErrorStreamType);
    // Null settings are reported as a bad argument, not as a wrong type.
    EXPECT_FAILS(files.CreateBySettings(name, nullptr, 1, 100), keErrorBadArgument);
    EXPECT_FAILS(files.CreateFileWithStream(name, &video), keErrorStreamType);
    EXPECT_FAILS(mux.AttachOut(&videoSettings, 1, 100), keErrorStreamType);
    EXPECT_FAILS(mux.AttachOut(keStreamAudio, 1, 100), keErrorStreamType);
    EXPECT_FAILS(mux.AttachOut(&video), keErrorInvalid);

    // Both counts are unsigned, so a sum of 0 means that each is 0 and no refused call left a
    // stream behind.
    EXPECT_EQ(mux.GetInputStreamCount() + mux.GetOutputStreamCount(), 0u);
    EXPECT_EQ(ReadText(kept), "precious");
}

// The type given to the constructor lasts only until an output with a type of its own is attached.
// Run then insists on an input and on exactly one output.
TEST(ToolkitMultiplexer, TakesTheTypeOfItsLastOutputAndRunsOnlyWithOne) {
    const TempDir folder;
    const KSTKCMPEGStreamMPEG2TransportSettings transport;
    Multiplexer mux(keStreamMPEG2Program);
    ASSERT_OK(mux.AttachOut(&transport, 2, 1000));
    EXPECT_EQ(mux.GetType(), keStreamMPEG2Transport);
    // There is an output now but no input, so Run is refused.
    EXPECT_FAILS(mux.Run(), keErrorWrongState);

    // Create adds a second output, which takes the current type, transport, whatever the extension
    // says. Two outputs are one too many for Run.
    ASSERT_OK(mux.OpenFixture("44k.mpa") && mux.Create(folder.Path("o.m1s").c_str(), 2, 1000));
    EXPECT_FAILS(mux.Run(), keErrorWrongState);
    // DetachOut takes away the output attached first, the one without a file, and leaves the file
    // as the only output.
    ASSERT_OK(mux.DetachOut() && mux.Run());
    // 0x47 is the sync byte that begins a transport packet. An MPEG-1 system stream would begin
    // with the zero bytes of a start code.
    EXPECT_EQ(ReadFile(folder.Path("o.m1s")).at(0), 0x47);
}

// Go runs through to the stop but does not close, and a multiplexer in that state refuses another
// Go. After Close the attached input and output serve again from their beginning.
TEST(ToolkitMultiplexer, RunsAgainOnlyAfterAClose) {
    const TempDir folder;
    const std::string path = folder.Path("out");
    Multiplexer mux(keStreamMPEG2Program);
    ASSERT_OK(mux.Open(Fixture("44k.mpa").c_str(), 2, 1000) && mux.Create(path.c_str(), 2, 4096));
    ASSERT_OK(mux.Go());
    // Read before Close, so the comparison below also shows that Go by itself leaves a complete
    // file.
    const Bytes first = ReadFile(path);
    EXPECT_FAILS(mux.Go(), keErrorWrongState);
    ASSERT_OK(mux.Close() && mux.Run());
    EXPECT_EQ(ReadFile(path), first);
}

// The delay is given in frames and reaches the engine in ticks of 90 kHz. At 25 frames a second,
// 15 frames are 15 / 25 * 90000 = 54000 ticks. Without a video, or with a rate of 0, it counts at
// 29.97, and 10 frames are 30030 ticks.
TEST(ToolkitMultiplexer, TurnsTheDelayIntoTicksAtTheVideosRate) {
    const struct {
        // In thousandths of a frame per second, so 25000 is 25.
        int frameRate;  // -1 without video
        float frames;
        int64_t ticks;
    } cases[] = {
        {25000, 15, 54000}, {25000, -15, -54000}, {25000, 0, 0}, {-1, 10, 30030}, {0, 10, 30030}};
    for (const auto& [frameRate, frames, ticks] : cases) {
        Multiplexer mux(keStreamNone);
        // Set before a video is attached, so the multiplexer has to keep the frames and convert
        // them once the rate is known.
        mux.SetAVDelay(frames);
        ASSERT_OK(mux.AttachIn(keStreamAudio, 1, 100) &&
                  mux.AttachOut(keStreamMPEG1System, 1, 100));
        if (frameRate >= 0) {
            KSTKCMPEGStreamVideoSettings video;
            video.SetFrameRate(frameRate);
            ASSERT_OK(mux.AttachIn(&video, 1, 100));
        }
        // The engine's configuration is read only after Start, as the initialization it brings
        // fills it in.
        ASSERT_OK(mux.Start());
        EXPECT_EQ(mux.EngineConfig().GetAVDelay().GetSignedTicks(), ticks) << frameRate;
    }
}

// Changes options in the middle of a run and shows when they take effect: not through another
// Initialize, but after the close that DetachAudio brings about.
TEST(ToolkitMultiplexer, DetachingAudioClosesItAndTheNextRunHasTheNewOptions) {
    const TempDir folder;
    const std::string path = folder.Path("out");
    Multiplexer mux(keStreamMPEG2Program);
    ASSERT_OK(mux.OpenFixture("32k.mpa") && mux.OpenFixture("48k.mpa") &&
              mux.OpenFixture("mpeg1.mpv"));
    ASSERT_OK(mux.Create(path.c_str(), 4, 4096) && mux.Start() && mux.Process());
    mux.EnableFixedInterleaveMuxing();
    mux.SetVideoStartCodeAlign(4);
    // Initialize succeeds on a multiplexer that is already running but does not load the options
    // again, so the engine stays in mode 1.
    ASSERT_OK(mux.Initialize());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 1);

    ASSERT_OK(mux.DetachAudio());
    EXPECT_FALSE(mux.IsInitialized() || mux.HasElementaryAudioStream());
    EXPECT_TRUE(mux.HasElementaryVideoStream());
    // Run initializes anew, now with mode 2 and alignment 4, and writes the same file again from
    // the remaining video.
    ASSERT_OK(mux.Run());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 2);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 4u);
    const auto written = Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 1, 100));
    EXPECT_TRUE(written->HasVideo() && !written->HasAudio());
}

// An option lives in two places, the toolkit object and the engine's configuration. The getters
// answer from the first at once, and the second follows at initialization.
TEST(ToolkitMultiplexerOptions, TheModeAndAlignmentReadBackAndReachTheEngineAtInitialization) {
    Multiplexer mux(keStreamMPEG1System);
    EXPECT_EQ(mux.GetVideoStartCodeAlign(), 1u);
    // The default is asked from a fresh configuration instead of being written down here, so the
    // two checks hold for whichever mode it is. Mode 1 is the STD compliant one, mode 2 the fixed
    // interleave.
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
    // Close is what makes this Initialize count. It moves the engine from mode 1 and alignment
    // 2048 to mode 2 and 64.
    ASSERT_OK(mux.Close() && mux.Initialize());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 2);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 64u);

    mux.EnableSTDCompliantMuxing();
    EXPECT_TRUE(mux.IsSTDCompliantMuxingEnabled());
    EXPECT_FALSE(mux.IsFixedInterleaveMuxingEnabled());
}

// The constructor takes a type unchecked, even an elementary one or the number 9. An output
// changes it only when it is accepted: the refused audio leaves keStreamNone in place.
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

// Video and audio inputs alternate here, and one comes from AttachIn and the others from files, so
// a detach that skipped a neighbour or looked only at files would show in the counts.
TEST(ToolkitMultiplexerOptions, DetachingTakesEveryInputOfTheKindAndNoOther) {
    const TempDir folder;
    Multiplexer mux(keStreamMPEG1System);
    EXPECT_OK(mux.DetachVideo() && mux.DetachAudio()) << "with no inputs";
    ASSERT_OK(mux.AttachIn(keStreamVideo, 2, 1000));
    ASSERT_OK(mux.Open(Fixture("44k.mpa").c_str(), 2, 4096));
    ASSERT_OK(mux.Open(Fixture("mpeg1.mpv").c_str(), 2, 4096));
    ASSERT_OK(mux.Open(Fixture("48k.mpa").c_str(), 2, 4096));
    // Two videos and two audios. Detaching the videos must leave 2, detaching the audios after
    // that 0.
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
    // The output stayed attached through the detach and the close, so a new input is enough to run
    // again.
    ASSERT_OK(mux.Open(Fixture("mpeg1.mpv").c_str(), 2, 4096) && mux.Run());
    const auto written = Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 1, 100));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->HasVideo() && !written->HasAudio());
}

// ---- Fed by a demultiplexer, stream by stream ----

// A stream of the toolkit for each stream of the input, which the demultiplexer writes and the
// multiplexer reads, as one pipeline stepped in turn. Each pool has `bufferCount` buffers of 64
// KiB.
class Pipeline {
public:
    Pipeline(const std::string& input, unsigned int bufferCount) {
        m_pInput = Own(KSTKCMPEGStream::NewByAutoDetect(input.c_str(), 8, 65536));
        EXPECT_TRUE(m_pInput) << LastMessage();
        // A constructor cannot return a failure, so it leaves the list of streams empty. The test
        // checks StreamCount before it goes on.
        if (!m_pInput)
            return;
        auto* system = KSCMPEGStreamSystem::TypeSafeDownCast(m_pInput->Handle());
        EXPECT_OK(m_demux.AttachIn(system, new KSCFileBinary(input.c_str())));
        const auto settings = Own(m_pInput->GetSettings());
        // The iterator works on the settings object itself and is of no use once that is gone, so
        // `settings` has to live through the loop.
        KSTKCMPEGStreamElementarySettingsIterator each(
            static_cast<KSTKCMPEGStreamSystemSettings*>(settings.get()));
        while (each.Next()) {
            // Built from the entry's own settings, so the stream keeps its description on the way
            // to the multiplexer. The vector holds pointers, so a stream stays at its address when
            // the vector grows, and both processors can refer to it.
            m_streams.push_back(
                Own(KSTKCMPEGStream::NewBySettings(*each.Item(), bufferCount, 65536)));
            // The demultiplexer gets no file for this output. The same stream becomes an input of
            // the multiplexer on the next line, and its buffers are the only link between the two.
            EXPECT_OK(m_demux.AttachOut(m_streams.back()->Handle(), nullptr));
            EXPECT_OK(m_mux.AttachIn(m_streams.back().get()));
        }
    }

    size_t StreamCount() const { return m_streams.size(); }

    // FALSE when a step fails, or when `steps` pass without an end.
    boolean_t Run(const std::string& output, int steps) {
        if (!m_mux.Create(output.c_str(), 8, 65536) || !m_demux.Initialize() || !m_demux.Start() ||
            !m_mux.Start())
            return FALSE;
        // One step for each side in a round. Either side can end before the other, so IsMore is
        // asked again for each before it is stepped.
        for (; steps > 0 && (m_demux.IsMore() || m_mux.IsMore()); --steps) {
            if ((m_demux.IsMore() && !m_demux.Process()) || (m_mux.IsMore() && !m_mux.Process()))
                return FALSE;
        }
        // When the steps run out with work left, the two sides are waiting for each other, and the
        // test fails here instead of hanging.
        const boolean_t ended = !m_demux.IsMore() && !m_mux.IsMore();
        EXPECT_TRUE(ended) << "the pipeline spins";
        return ended && m_demux.Stop() && m_mux.Stop() && m_demux.Close() && m_mux.Close();
    }

private:
    std::unique_ptr<KSTKCMPEGStream> m_pInput;
    KSCMPEGDemultiplexer m_demux;
    KSTKCMPEGMultiplexer m_mux{keStreamMPEG2Transport};
    std::vector<std::unique_ptr<KSTKCMPEGStream>> m_streams;
};

// ffmpeg's copy of each stream, the video first.
std::vector<Bytes> StreamsByFFmpeg(const std::string& path, size_t count, const TempDir& dir) {
    // ffmpeg must look far into the file to find a stream that begins late, as the audio of
    // late-audio.m2t does, hence the 20M for probing.
    std::string command = "ffmpeg -nostdin -y -v error -probesize 20M -analyzeduration 20M -i " +
                          path + " -map 0:v:0 -c copy -f data " + dir.Path("s0");
    // File s0 is the video, so audio n goes to file n + 1: with a count of 3, 0:a:0 goes to s1 and
    // 0:a:1 to s2.
    for (size_t audio = 1; audio < count; ++audio) {
        command += " -map 0:a:" + std::to_string(audio - 1) + " -c copy -f data " +
                   dir.Path("s" + std::to_string(audio));
    }
    const CommandResult result = RunCommand(command);
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<Bytes> streams;
    // Read into memory before returning, because a second call with the same folder overwrites
    // these files.
    for (size_t stream = 0; stream < count; ++stream)
        streams.push_back(ReadFile(dir.Path("s" + std::to_string(stream))));
    return streams;
}

TEST(ToolkitMultiplexer, FedByADemultiplexerEndsOrSaysWhatItsBuffersNeedWhateverTheirCount) {
    // 16 buffers a stream are what a program of one's own takes first. late-audio.m2t holds 4.5 MB
    // of video before its audio begins, more than 4 MiB read ahead and a buffer or two.
    const struct {
        const char* input;
        unsigned int bufferCount;
        // Whether the run must reach its end. For late-audio.m2t, 4 MiB and one buffer of 64 KiB
        // make about 4.26 MB, less than the 4.5 MB of video; with 16 buffers it is about 5.24 MB,
        // which is enough.
        bool ends;
    } cases[] = {{"five-audio.m2p", 1, true},  {"five-audio.m2p", 2, true},
                 {"five-audio.m2p", 16, true}, {"five-audio.m2t", 1, true},
                 {"five-audio.m2t", 2, true},  {"five-audio.m2t", 16, true},
                 {"late-audio.m2t", 1, false}, {"late-audio.m2t", 16, true}};
    for (const auto& [input, bufferCount, ends] : cases) {
        SCOPED_TRACE(testing::Message() << input << " with " << bufferCount << " buffers");
        const TempDir dir;
        Pipeline pipeline(Fixture(input), bufferCount);
        ASSERT_GE(pipeline.StreamCount(), 2u);
        const std::string output = dir.Path("out.m2t");
        // Clears what an earlier case left, so that the error read below belongs to this run.
        ResetError();
        const boolean_t ran = pipeline.Run(output, 20000);
        ASSERT_EQ(ran, ends) << LastMessage();
        if (!ends) {
            // Running out of room must be a clear error that names the input's present size, here
            // one buffer of 65536 bytes, and not an endless wait.
            EXPECT_EQ(LastError(), keErrorFull);
            EXPECT_PRED_FORMAT2(IsSubstring, "give that input more than 65536 bytes of buffers",
                                LastExtra());
            continue;
        }
        const CheckedFile file = CheckFile(ReadFile(output));
        EXPECT_EQ(file.syntaxFaults, "");
        EXPECT_EQ(file.modelFaults, "");
        const std::vector<Bytes> expected =
            StreamsByFFmpeg(Fixture(input), pipeline.StreamCount(), dir);
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of stream data.
        EXPECT_TRUE(StreamsByFFmpeg(output, pipeline.StreamCount(), dir) == expected);
        EXPECT_EQ(file.streams.size(), expected.size());
    }
}

}  // namespace
