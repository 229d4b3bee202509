// The toolkit's encoders on simulated boards, from the application's calls to a playable file.
#include <gmock/gmock.h>
#include <mpgkit.h>

#include <filesystem>
#include <functional>

#include "common/ksproduct.h"
#include "support/audioframes.h"
#include "support/demux.h"
#include "support/encoderboard.h"
#include "support/errors.h"
#include "support/locations.h"
#include "support/pools.h"
#include "support/toolkit.h"

namespace {

using testing::HasSubstr;
using Audio = KSTKCMPEGStreamAudioSettings;
using Video = KSTKCMPEGStreamVideoSettings;

Video PAL(unsigned int bitRate = 1150000) {
    Video video;
    video.PictureRatePAL();
    video.SetResolution(kePictureSizeSIF);
    video.SetBitRate(bitRate);
    video.CalculateVBVBufferSize();
    return video;
}

// The streams go in first, because the minimum multiplex rate is calculated by the system from
// what it holds.
template <class System = KSTKCMPEGStreamMPEG1SystemSettings>
System Multiplex(const Video& video = PAL(), const Audio& audio = {}) {
    System system(video, audio);
    system.SetBitRate(system.CalculateMuxRateMin());
    return system;
}

// Pairs a simulated board with an encoder and a folder for its files. Members are destroyed in
// reverse order, so the encoder goes first, while the folder and the board in the base class still
// exist.
template <class Board, class Encoder>
struct Studio : EncoderBoardRig<Board> {
    using EncoderBoardRig<Board>::EncoderBoardRig;

    // Each file gets a name of its own.
    bool Create(const KSTKCMPEGStreamSettings& settings) {
        // The stream type is the index: video is 1, audio 2 and an MPEG-1 system 3, so a system
        // created as the second file is named "2.m1s". Entry 0 only fills the gap.
        const char* const extensions[] = {"", ".mpv", ".mpa", ".m1s", ".m2p", ".m2t"};
        path = dir.Path(std::to_string(++files) + extensions[settings.GetStreamType()]);
        return encoder->CreateBySettings(path.c_str(), &settings, 16, 32768);
    }

    // Detaching first drops the outputs of an earlier recording. The stop frame is set once the
    // new output exists, and the chain ends at the first call that fails.
    bool Record(const KSTKCMPEGStreamSettings& settings, unsigned long frames) {
        return encoder->DetachAllOut() && Create(settings) && encoder->SetStopFrame(frames) &&
               encoder->Run();
    }

    bool ProcessUntil(const std::function<bool()>& done) {
        return RepeatUntil([&] { return encoder->Process(); }, done);
    }

    bool ProcessTo(unsigned long frame) {
        return ProcessUntil([&] { return encoder->GetCurrentFrame() >= frame; });
    }

    // Needs an end to be arranged beforehand, by a stop frame or TransportStop(). Stop() comes
    // only after IsMore() turns false, so that output still on its way is written.
    bool Finish() {
        return ProcessUntil([&] { return !encoder->IsMore(); }) && encoder->Stop();
    }

    // Leaves it in the middle of a recording.
    bool Begin(const KSTKCMPEGStreamSettings& settings) {
        // No stop frame is set here, so a caller that wants a complete file calls TransportStop()
        // before Finish().
        return Create(settings) && encoder->Start() && encoder->TransportStart() && ProcessTo(20);
    }

    size_t Pictures() const { return DecodeFile(path).pictureTypes.size(); }

    TempDir dir;
    std::string path;
    int files = 0;
    std::unique_ptr<Encoder> encoder = std::make_unique<Encoder>();
};

using ISAStudio = Studio<KSCSimISAEncoderBoard, KSTKCMPEG1Encoder>;

// The 2 is the board's slot, which the encoder reports as address 0x2000.
struct EISAStudio : Studio<KSCSimEncoderBoard, KSTKCMPEG2Encoder> {
    EISAStudio() : Studio(2) {}
};

class ToolkitEncoder : public testing::Test, public EISAStudio {};

// ---- Recording ----

// 300 frames last 10.01 s, and an audio frame holds 1152 samples.
TEST_F(ToolkitEncoder, RecordsAudioUpToTheStopFrame) {
    // The frame counts are rounded up, so that the sound covers the last picture: 10.01 s at 44.1
    // kHz is 441441 samples, or 383.2 frames, hence 384. At 48 kHz 417.1 becomes 418, and at 32
    // kHz 278.1 becomes 279.
    const struct {
        tkeSamplingFrequency frequency;
        tkeAudioMode mode;
        unsigned int bitRate, frames;
    } cases[] = {
        {keSamplingFrequency44_1kHz, keModeStereo, 224000, 384},
        {keSamplingFrequency48kHz, keModeSingleChannel, 64000, 418},
        {keSamplingFrequency32kHz, keModeJointStereo, 192000, 279},
    };
    for (const auto& [frequency, mode, bitRate, frameCount] : cases) {
        Audio audio;
        audio.SetSamplingFrequency(frequency);
        audio.SetAudioMode(mode);
        audio.SetBitRate(bitRate);
        ASSERT_OK(encoder->IsValid(audio) && Record(audio, 300));

        const Bytes bytes = ReadFile(path);
        const std::vector<AudioFrame> frames = AudioFrames(bytes);
        ASSERT_EQ(frames.size(), frameCount);
        EXPECT_EQ(frames.back().header.bitRate, bitRate);
        EXPECT_EQ(int{mode}, static_cast<int>(frames.back().header.mode));
        EXPECT_EQ(DecodeFile(path).audioFrames, frameCount);
        // The size is checked for the 224000 row alone: 384 frames last about 10.03 s, which at
        // 28000 bytes a second is some 280800 bytes, above the limit of 262144.
        EXPECT_TRUE(bitRate < 224000 || bytes.size() > 256 * 1024);
    }
}

template <class Rig>
class ToolkitEncoders : public testing::Test {};

using Studios = testing::Types<ISAStudio, EISAStudio>;
// Each typed test runs once on the ISA studio and once on the EISA studio.
TYPED_TEST_SUITE(ToolkitEncoders, Studios);

// At this rate the video has 75 buffers on its way to the multiplexer.
TYPED_TEST(ToolkitEncoders, MultiplexTheBytesOfTwoElementaryFiles) {
    TypeParam studio;
    const Video video = PAL(4000000);
    ASSERT_OK(studio.Create(video));
    // The copy is needed because the next Create() overwrites path with the audio file's name.
    const std::string videoPath = studio.path;
    // Nothing is detached in between, so the video and audio outputs are both attached and a
    // single run fills both files.
    ASSERT_OK(studio.Create(Audio()) && studio.encoder->SetStopFrame(30) && studio.encoder->Run());
    const Bytes videoBytes = ReadFile(videoPath);
    const Bytes audioBytes = ReadFile(studio.path);

    const auto check = [&](const KSTKCMPEGStreamSettings& system, uint32_t videoID,
                           uint32_t audioID) {
        // Record() detaches the two elementary outputs and encodes the same 30 frames again. The
        // comparison relies on the simulated board giving the same bytes in each run.
        ASSERT_OK(studio.Record(system, 30));
        SCOPED_TRACE(studio.path);
        EXPECT_EQ(studio.Pictures(), 30u);
        const StreamBytes expected = {{videoID, videoBytes}, {audioID, audioBytes}};
        EXPECT_TRUE(Demultiplex(studio.path) == expected);
    };
    check(Multiplex(video), 0xE0, 0xC0);
    check(Multiplex<KSTKCMPEGStreamMPEG2ProgramSettings>(video), 0xE0, 0xC0);
    // A transport stream is told apart by PIDs, not by the stream IDs 0xE0 and 0xC0, so the
    // expected keys come from the settings.
    check(Multiplex<KSTKCMPEGStreamMPEG2TransportSettings>(video), video.GetPID(),
          Audio().GetPID());
}

// A picture lasts 40 ms and an audio frame 24 ms. A change shows in the first frame that begins
// after it, and a gain counts in steps of 1.5 dB.
TEST_F(ToolkitEncoder, RecordsBetweenTwoFramesWithChangesAndThenIntoANewFile) {
    Audio audio;
    audio.SetSamplingFrequency_48kHz();
    ASSERT_OK(Create(Multiplex(PAL(), audio)) && encoder->SetGOP(keGOPDefaultsI));
    // Frames 30 to 90 make 60 pictures, or 2400 ms, which is exactly 100 audio frames of 24 ms.
    ASSERT_OK(encoder->SetStartFrame(30) && encoder->SetStopFrame(90) && encoder->Start());
    // Two seconds is frame 50 at 25 pictures a second, 20 pictures or 800 ms into the file. 800 /
    // 24 is 33.3, so audio frame 34 is the first one muted on the right.
    ASSERT_OK(encoder->MuteAudioChannelsAt("00:00:02:00", FALSE, TRUE));
    // Frame 70 is 1600 ms into the file, and 1600 / 24 is 66.7, so the gain begins with audio
    // frame 67. 3 dB is two steps and 6 dB four, which the mark holds as 0x24, the left channel in
    // the upper digit.
    ASSERT_OK(ProcessTo(70) && encoder->SetAudioInputGain(3.0f, 6.0f) && Finish());

    // The encoder is still initialized: it cannot go again as it is, but its output can be
    // replaced.
    EXPECT_FAILS(encoder->Go(), keErrorWrongState);
    const std::string first = path;
    ASSERT_OK(encoder->Create(dir.Path("next.mpv").c_str(), 16, 32768));
    ASSERT_OK(encoder->SetStopFrame(7) && encoder->Go());
    EXPECT_EQ(DecodeFile(dir.Path("next.mpv")).pictureTypes, "IIIIIII");

    EXPECT_EQ(DecodeFile(first).pictureTypes, std::string(60, 'I'));
    const std::vector<AudioFrame> frames = AudioFrames(Demultiplex(first)[0xC0]);
    EXPECT_EQ(frames.size(), 100u);
    for (const auto& [header, mark] : frames) {
        EXPECT_EQ(mark.muteRight, mark.frame >= 34) << mark.frame;
        EXPECT_EQ(mark.gain, mark.frame >= 67 ? 0x24u : 0u) << mark.frame;
    }
}

TEST_F(ToolkitEncoder, RecordsByHandAfterAnInitializerAndStampsTheFirstPicture) {
    ASSERT_OK(Create(PAL()) && encoder->SetVideoOutputTime("10:20:30:24"));
    {
        // The block destroys the initializer before Start() is called.
        const auto initializer = Own(encoder->CreateInitializer());
        ASSERT_OK(initializer && initializer->Run());
        EXPECT_EQ(initializer->GetProgress(), initializer->GetProgressMax());
    }
    // Processing before TransportStart() moves the frame counter but records nothing: from frame 5
    // to frame 17 gives the 12 pictures expected below.
    ASSERT_OK(encoder->Start() && ProcessTo(5) && encoder->TransportStart() && ProcessTo(17));
    ASSERT_OK(encoder->TransportStop() && Finish() && encoder->Close());
    EXPECT_EQ(Pictures(), 12u);
    // The interval stops ffprobe after three packets, so the time code has to be found at the very
    // start of the file.
    EXPECT_THAT(RunCommand("ffprobe -v error -read_intervals %+#3 -show_frames " + path).output,
                HasSubstr("timecode=10:20:30:24"));
}

// ---- Draining by hand ----

TEST_F(ToolkitEncoder, LendsTheBytesThatAFileWouldGet) {
    KSTKCBuf buffer;
    // With no output attached there is nothing to lend or take back, and both calls return false
    // without an error code. A null pointer is reported as a bad argument.
    EXPECT_FAILS(encoder->GetOutputBuffer(&buffer), keErrorNone);
    EXPECT_FAILS(encoder->PutOutputBuffer(&buffer), keErrorNone);
    EXPECT_FAILS(encoder->GetOutputBuffer(nullptr), keErrorBadArgument);

    const auto check = [&](const KSTKCMPEGStreamSettings& settings) {
        ASSERT_OK(Record(settings, 40));
        // The buffered output takes the place of the file output left by Record(). AttachOut()
        // does not touch path, which still names the reference file compared at the end.
        ASSERT_OK(encoder->AttachOut(&settings, 4, 4096) && encoder->SetStopFrame(40));
        ASSERT_OK(encoder->Start());
        Bytes drained;
        // The condition itself does the draining between the calls to Process(). There are only
        // four buffers, so each must be returned for the encoder to go on, and IsMore() is asked
        // once no filled buffer is left.
        ASSERT_OK(ProcessUntil([&] {
            while (encoder->GetOutputBuffer(&buffer)) {
                // The data begin at offset, and filled counts the bytes from there, not from the
                // start of the buffer.
                const unsigned char* bytes = buffer.data + buffer.offset;
                drained.insert(drained.end(), bytes, bytes + buffer.filled);
                EXPECT_EQ(buffer.capacity, 4096u);
                EXPECT_OK(encoder->PutOutputBuffer(&buffer));
                // Returning a buffer also clears the caller's copy, so it cannot be used or
                // returned again by accident.
                EXPECT_FALSE(buffer.data || buffer.handle);
            }
            return !encoder->IsMore();
        }));
        EXPECT_TRUE(drained == ReadFile(path)) << path;
    };
    check(Audio());
    check(Multiplex());
}

TEST_F(ToolkitEncoder, SaysHowLongItKeptUpWhenItsReaderStalls) {
    board.SetLiveInput(true);
    const auto system = Multiplex();
    // Nobody takes the buffers here. Together they hold 16384 bytes, about 0.11 s of video at
    // 1150000 bits a second, so they fill long before frame 5000 while the live input keeps
    // coming.
    ASSERT_OK(encoder->AttachOut(&system, 4, 4096) && encoder->SetStopFrame(5000));
    EXPECT_FAILS(encoder->Run(), keErrorFull);
    EXPECT_THAT(LastExtra(), HasSubstr("Stopped after "));
}

// ---- Failures and teardowns ----

// The shortest recording fits the buffers, so only its last write can fail.
TEST_F(ToolkitEncoder, AFullDiskEndsTheRunWithAnError) {
    for (const teStreamType type : {keStreamAudio, keStreamVideo, keStreamMPEG1System}) {
        for (const unsigned long frames : {1, 100000}) {
            SCOPED_TRACE(testing::Message() << type << ", " << frames);
            const auto system = Multiplex();
            // The same encoder goes through all six failures, so the output of the previous one is
            // removed first.
            ASSERT_OK(encoder->DetachAllOut());
            ASSERT_OK(type == keStreamMPEG1System
                          ? encoder->CreateBySettings("/dev/full", &system, 16, 32768)
                          : encoder->CreateByType("/dev/full", type, 16, 32768));
            EXPECT_FAILS(encoder->SetStopFrame(frames) && encoder->Run(), keErrorWrite);
        }
    }
    // After the failures the encoder must still make a good recording.
    ASSERT_OK(Record(PAL(), 5));
    EXPECT_EQ(Pictures(), 5u);
}

TEST_F(ToolkitEncoder, KeepsOneMultiplexOrOneStreamOfEachKind) {
    // Each digit is the type of an attached stream, in order of attachment. Video displaces the
    // system ("1") and audio joins it ("12"). A second video drops the first and goes to the end
    // ("21"), a second audio does likewise ("12"), and the transport stream displaces both.
    const std::pair<teStreamType, std::string> steps[] = {
        {keStreamMPEG1System, "3"}, {keStreamVideo, "1"},  {keStreamAudio, "12"},
        {keStreamVideo, "21"},      {keStreamAudio, "12"}, {keStreamMPEG2Transport, "5"},
    };
    for (const auto& [type, expected] : steps) {
        ASSERT_OK(encoder->AttachOut(type, 4, 4096));
        std::string types;
        for (auto* each = encoder->FirstOutputStream(); each; each = encoder->NextOutputStream())
            types += std::to_string(each->GetType());
        EXPECT_EQ(types, expected);
    }
}

TEST_F(ToolkitEncoder, ARefusedStreamLeavesTheRecordingAlone) {
    ASSERT_OK(Begin(Multiplex()));
    const std::string other = dir.Path("other");
    // This stream is already the encoder's output, so offering it again must fail both with a file
    // and without one.
    KSTKCMPEGStream* own = encoder->GetOutputStream();
    EXPECT_FAILS(encoder->CreateFileWithStream(other.c_str(), own), keErrorInvalid);
    EXPECT_FAILS(encoder->AttachOut(own), keErrorInvalid);
    EXPECT_EQ(LastExtra(), "Stream is already attached");
    EXPECT_FAILS(encoder->CreateByType(other.c_str(), teStreamType{7}, 4, 4096), keErrorStreamType);
    EXPECT_FALSE(encoder->Create(dir.Path("missing/x.mpv").c_str(), 4, 4096));
    EXPECT_FAILS(encoder->Open(Fixture("program.m2p").c_str(), 4, 4096), keErrorUnsupported);

    ASSERT_OK(encoder->TransportStop() && Finish() && encoder->Close());
    // Begin() had reached frame 20, and none of the refused calls may add, lose or detach
    // anything.
    EXPECT_EQ(Pictures(), 20u);
}

TEST_F(ToolkitEncoder, ItsOutputsCanChangeInTheMiddleOfARecording) {
    // This stream is a local and is destroyed before the fixture's encoder. The DetachAllOut() at
    // the end of each round makes the encoder let go of it in time.
    KSTKCMPEGStreamVideo mine(PAL(), 4, 4096);
    const std::string other = dir.Path("other.mpv");
    // The three ways are detaching and creating anew, creating streams over the present ones, and
    // attaching the test's own stream, which is accepted a second time even after Start().
    const std::function<bool()> changes[] = {
        [&] { return encoder->DetachOut() && Create(PAL()); },
        [&] { return Create(Audio()) && Create(PAL()); },
        [&] {
            path = other;
            return encoder->CreateFileWithStream(other.c_str(), &mine) && encoder->Start() &&
                   encoder->CreateFileWithStream(other.c_str(), &mine);
        },
    };
    for (const auto& change : changes) {
        for (const bool multiplexed : {false, true}) {
            ASSERT_OK(multiplexed ? Begin(Multiplex()) : Begin(PAL()));
            // A change of outputs ends the initialized state, so Run() sets the encoder up afresh
            // and the new file holds 6 pictures, with none from the interrupted recording.
            ASSERT_OK(change() && !encoder->IsInitialized());
            ASSERT_OK(encoder->SetStopFrame(6) && encoder->Run());
            EXPECT_EQ(Pictures(), 6u);
            ASSERT_OK(encoder->DetachAllOut());
        }
    }

    // An added stream would otherwise never be filled.
    ASSERT_OK(Begin(PAL()) && Create(Audio()) && encoder->SetStopFrame(6) && encoder->Run());
    // Create(Audio()) came last, so path is the audio file. Six pictures last 240 ms, which takes
    // 10 audio frames: exactly 10 at 48 kHz, or 9.2 rounded up at 44.1 kHz.
    EXPECT_EQ(AudioFrames(ReadFile(path)).size(), 10u);
}

TEST_F(ToolkitEncoder, CanBeDeletedInTheMiddleOfARecording) {
    KSTKCMPEGStreamMPEG1System mine(Multiplex(), 4, 4096);
    KSTKCBuf lent;
    // The encoder is deleted with a multiplex, with two separate files, and with a stream of the
    // test's own that has a buffer still lent out.
    const std::function<bool()> beginnings[] = {
        [&] { return Begin(Multiplex()); },
        [&] { return Create(Audio()) && Begin(PAL()); },
        [&] {
            return encoder->AttachOut(&mine) && encoder->SetStopFrame(99) && encoder->Start() &&
                   ProcessUntil([&] { return encoder->GetOutputBuffer(&lent); });
        },
    };
    for (const auto& begin : beginnings) {
        ASSERT_OK(begin());
        // The new encoder is constructed before the assignment destroys the old one, so for a
        // moment both exist on the same board. The new one must then cope with a board left in the
        // middle of a recording.
        encoder = std::make_unique<KSTKCMPEG2Encoder>();
    }
    ASSERT_OK(Record(PAL(), 3));
    EXPECT_EQ(Pictures(), 3u);
}

// ---- The boards ----

TEST_F(ToolkitEncoder, TellsTheProductInItsSlot) {
    EXPECT_EQ(encoder->GetEncoderType(), keProductMPEG2EncoderFullAFF);
    EXPECT_EQ(encoder->GetBoardAddress(), 0x2000);
    Video film = PAL();
    film.SetPictureRate(keFrameRate60);
    EXPECT_TRUE(encoder->IsValid(PAL()) && !encoder->IsValid(film));

    const KSCSimBoard foreign(3, KSCProduct::keTypeM2EFull, 0, "ABC");
    // Slot 1 is empty and slot 3 holds a board with another maker's code. Choosing either slot
    // succeeds, and the error appears only when the board is needed.
    for (const unsigned int slot : {1, 3}) {
        EXPECT_OK(encoder->EISASlot(slot));
        EXPECT_FAILS(encoder->GetEncoderType() != keProductUnknown, keErrorNoBoard);
        EXPECT_FAILS(Record(Audio(), 1), keErrorNoBoard);
    }
}

TEST(ToolkitMPEG1Encoder, HasAPortAndAnAnalogueInput) {
    using Encoder = KSTKCMPEG1Encoder;
    ISAStudio studio(0x280);
    Encoder& encoder = *studio.encoder;
    EXPECT_EQ(encoder.GetEncoderType(), 5);
    // The type is known without a board, but the encoder has not been told the port yet, so it
    // finds none until ISAPort() names the studio's 0x280.
    EXPECT_FAILS(encoder.Initialize(), keErrorNoBoard);
    ASSERT_OK(encoder.ISAPort(0x280) && encoder.Initialize());
    testing::internal::CaptureStdout();
    ShowDeviceAddress(&encoder);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ISA Addresses [0x 280 - 0x 287]\n");

    char texts[3][80];
    char *name = texts[0], *version = texts[1], *copyright = texts[2];
    EXPECT_OK(encoder.GetVersionInfo(name, 80, version, 80, copyright, 80));
    EXPECT_STREQ(name, "MPEG-1 Encoder");

    EXPECT_OK(encoder.SetInputPort(Encoder::kePortSVideo) && encoder.SetFilm(TRUE));
    EXPECT_OK(encoder.SetStandard(Encoder::keStandardSECAM));
    // The refused device must leave the earlier one in place, which is the 0 at the end of the
    // tuple below.
    EXPECT_FAILS(encoder.SetDevice(Encoder::teDevice{2}), keErrorRange);
    EXPECT_EQ(std::tuple(encoder.GetPort(), encoder.GetStandard(), encoder.GetDevice()),
              std::tuple(1, 2, 0));
    EXPECT_TRUE(encoder.IsFilm() && encoder.Is50Hz() && !encoder.IsBlackAndWhite());
    EXPECT_OK(encoder.SetDevice(Encoder::keDeviceVTR) && encoder.LoadSettings());
    EXPECT_EQ(studio.board.GetInput(), 0x1121u);
}

// ---- The example ----

TEST(EncodeExample, WritesEachTypeFromALongPathAndNothingElse) {
    namespace fs = std::filesystem;
    const TempDir home;
    // The program and its data are copied in their relative layout and started from another
    // folder, so it has to find sim/data from its own location. The blanks and the 120 extra
    // characters test how it handles that path.
    const fs::path build = home.Path("a folder with blanks " + std::string(120, 'x'));
    fs::create_directories(build / "examples");
    fs::create_directories(build / "sim");
    fs::copy(BuildPath("examples/encode"), build / "examples");
    fs::copy(BuildPath("sim/data"), build / "sim/data", fs::copy_options::recursive);

    for (const std::string name : {"o.mpv", "o.mpa", "o.m1s", "o.m2p", "o.m2t"}) {
        SCOPED_TRACE(name);
        const TempDir here;
        const CommandResult run = RunCommand("cd " + here.Path() + " && '" + build.string() +
                                             "/examples/encode' " + name + " 25");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("simulated"));
        // The -A option lists hidden files too, so any temporary file left behind would show.
        EXPECT_EQ(RunCommand("ls -A " + here.Path()).output, name + "\n");

        const DecodedFile file = DecodeFile(here.Path(name));
        EXPECT_EQ(file.pictureTypes.size(), name == "o.mpa" ? 0u : 25u);
        EXPECT_EQ(file.audioFrames > 0, name != "o.mpv");
    }
}

TEST(EncodeExample, FailsWithAReason) {
    const TempDir dir;
    // The link gives the full device a name with a valid extension, so the arguments are accepted
    // and the failure comes from writing.
    std::filesystem::create_symlink("/dev/full", dir.Path("full.m1s"));
    // Status 2 stands for arguments that are refused with the usage text, and status 1 for a
    // recording that fails, where the message names the file.
    const struct {
        std::string arguments;
        int status;
        std::string reason;
    } cases[] = {
        {"o.avi 5", 2, "usage"},  {"o.m1s 0", 2, "usage"},        {"o.m1s 5x", 2, "usage"},
        {"o.m1s -5", 2, "usage"}, {"no/o.m1s 5", 1, "no/o.m1s:"}, {"full.m1s 5", 1, "full.m1s:"},
    };
    for (const auto& [arguments, status, reason] : cases) {
        const CommandResult run = RunCommand("cd " + dir.Path() + " && '" +
                                             BuildPath("examples/encode") + "' " + arguments);
        EXPECT_EQ(run.status, status) << arguments;
        EXPECT_THAT(run.output, HasSubstr(reason));
    }
    // Only the link may remain: neither the refused nor the failed runs leave an output file.
    EXPECT_EQ(RunCommand("ls -A " + dir.Path()).output, "full.m1s\n");
}

}  // namespace
