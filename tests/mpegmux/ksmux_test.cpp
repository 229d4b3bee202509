/*
 * Drives the multiplexer end to end: each job builds or loads elementary streams, sets a system
 * layer, rate and geometry, runs the engine and hands the output bytes to the independent checker.
 * Most tests run once for each system type, and the real fixtures also pass through the library's
 * own demultiplexer and through ffmpeg, so that a mistake shared by writer and reader still shows.
 * Made-up streams reach the edges of the buffer models, and expected numbers are worked out from
 * the standards' units rather than read back from the engine. The last tests bypass the job helper
 * and drive the engine's attach, start and process calls directly.
 */
#include "mpegmux/ksmux.h"

#include <gmock/gmock.h>

#include <cmath>

#include "common/ksextract.h"
#include "mpegmux/muxjob.h"
#include "support/demux.h"
#include "support/errors.h"
#include "support/locations.h"
#include "support/memorystream.h"
#include "support/pools.h"

namespace {

using Config = KSCMPEGMultiplexerConfig;

constexpr auto keSystem = KSCMPEGStream::keTypeMPEG1System;
constexpr auto keProgram = KSCMPEGStream::keTypeMPEG2Program;
constexpr auto keTransport = KSCMPEGStream::keTypeMPEG2Transport;

// Layer II at 48 kHz and 32 or 384 kbit/s, and Layer I at 44.1 kHz and 448 kbit/s.
Bytes SlowAudio(size_t frames) {
    // A Layer II frame spans 1152 samples, 24 ms at 48 kHz. At 32 kbit/s that is 32000 * 0.024 / 8
    // = 96 bytes, and at 384 kbit/s 1152 bytes. The size passed must agree with the bit rate in
    // the header word, or the next frame would not start where a parser looks for it.
    return MadeUpAudio(0xFFFD14C0, 96, frames);
}
Bytes FastAudio(size_t frames) {
    return MadeUpAudio(0xFFFDE400, 1152, frames);
}
Bytes LayerIAudio(size_t frames) {
    return MadeUpAudio(0xFFFFE000, 484, frames);
}

double FirstPresentation(const CheckedStream& stream) {
    double first = stream.units.at(0).pts;
    for (const CheckedStream::Unit& unit : stream.units)
        first = unit.stamped ? std::min(first, unit.pts) : first;
    return first;
}

// Our own demultiplexer finds what the checker found, and our analyzer has no complaint.
void ExpectOurReadersAgree(const MuxJob& job, const CheckedFile& file) {
    const TempDir dir;
    const std::string path = dir.Write("out", job.output);
    StreamBytes expected;
    // The keys are stream ids, or PIDs in a transport stream, and the demultiplexer must use the
    // same ones for the maps to be equal. A stream that only one side finds is therefore a failure
    // too.
    for (const auto& [id, stream] : file.streams)
        expected[id] = stream.data;
    EXPECT_TRUE(Demultiplex(path) == expected);
    // The analyzer is asked only about streams that have packs, which leaves out transport
    // streams, and only in the compliant mode.
    if (!file.packs.empty() && job.config.GetMode() == Config::keModeSTDCompliant) {
        const Analysis analysis = Analyze(path);
        EXPECT_EQ(analysis.error, keErrorNone) << analysis.text;
    }
}

// ---- Real streams, judged by the checker, by our own readers and by ffmpeg ----

using Inputs = std::vector<std::string>;
class MuxSamples
    : public testing::TestWithParam<std::tuple<Inputs, KSCMPEGStream::teType, Config::teMode>> {};

TEST_P(MuxSamples, ConformAndComeBackByteForByte) {
    const auto& [inputs, type, mode] = GetParam();
    MuxJob job(type);
    job.config.SetMode(mode);
    for (const std::string& name : inputs)
        job.AddFixture(name);
    // A fixed interleave that would overflow a buffer is refused, and says which.
    if (mode == Config::keModeFixedInterleave && !job.Run()) {
        EXPECT_EQ(LastError(), keErrorRange);
        EXPECT_THAT(LastExtra(), testing::HasSubstr("a fixed interleave would overflow the "));
        return;
    }
    const CheckedFile file = job.RunAndCheck();
    // No delay was set, so the first picture shown and the first audio frame must be presented at
    // the very same tick, not just close together.
    EXPECT_EQ(FirstPresentation(VideoOf(file)), FirstPresentation(AudioOf(file)));
    ExpectOurReadersAgree(job, file);

    const TempDir dir;
    const std::string path = dir.Write("out", job.output);
    std::string command =
        "ffmpeg -nostdin -loglevel warning -threads 1 -i " + path + " -map 0 -f null -";
    for (const auto& [id, stream] : file.streams) {
        // ffmpeg names a stream by its PID in a transport stream, but by the last two bytes of the
        // start code in the pack types: video stream 0xE0 is 0x1E0 there, hence the added 0x100.
        const std::string number = std::to_string(type == keTransport ? id : 0x100 + id);
        command += " -map 0:i:" + number + " -c copy -f data " + dir.Path(std::to_string(id));
    }
    const CommandResult ffmpeg = RunCommand(command);
    EXPECT_EQ(ffmpeg.status, 0);
    // At this log level ffmpeg prints nothing unless it has a warning or an error. The null output
    // makes it decode every stream, so a decoding complaint fails the test as well as one about
    // the container.
    EXPECT_EQ(ffmpeg.output, "");
    for (const auto& [id, stream] : file.streams)
        EXPECT_TRUE(ReadFile(dir.Path(std::to_string(id))) == stream.data) << id;
}

// Test names may hold only letters, digits and underscores, so the extension and the hyphens go:
// "mpeg1-no-b.mpv" becomes "mpeg1nob". Only the first input enters the name, so each input set
// must begin with a different file or two tests would have the same name.
std::string SampleName(const testing::TestParamInfo<MuxSamples::ParamType>& info) {
    const auto& [inputs, type, mode] = info.param;
    std::string name = inputs[0].substr(0, inputs[0].find('.'));
    std::erase(name, '-');
    return name + "_type" + std::to_string(type) + "_mode" + std::to_string(mode);
}

INSTANTIATE_TEST_SUITE_P(
    All, MuxSamples,
    testing::Combine(testing::Values(Inputs{"mpeg1.mpv", "44k.mpa"},
                                     Inputs{"mpeg1-no-b.mpv", "layer3.mpa"},
                                     Inputs{"mpeg2.mpv", "48k.mpa", "32k.mpa"},
                                     Inputs{"mpeg2-vbr.mpv", "44k.mpa", "48k.mpa"},
                                     Inputs{"mpeg2-svcd.mpv", "32k.mpa"}),
                     testing::ValuesIn(gkaSystemTypes),
                     testing::Values(Config::keModeSTDCompliant, Config::keModeFixedInterleave)),
    SampleName);

// ---- What holds for every system layer ----

class Mux : public testing::TestWithParam<KSCMPEGStream::teType> {};
INSTANTIATE_TEST_SUITE_P(All, Mux, testing::ValuesIn(gkaSystemTypes));

TEST_P(Mux, KeepsToTheModelWithAwkwardInputs) {
    const struct {
        const char* what;
        Bytes video;
        Bytes audio;
    } cases[] = {
        {"audio only", {}, FastAudio(60)},
        {"frames of half a buffer", {}, MadeUpAudio(0xFFFDE800, 1728, 100)},
        {"slow audio only", {}, SlowAudio(150)},
        {"video only", MadeUpVideo{.pictures = "I P B B", .repeat = 10, .size = 10000}.Make(), {}},
        {"tiny pictures",
         MadeUpVideo{.pictures = "I P B B", .repeat = 25, .size = 70, .bitRate = 16000}.Make(),
         FastAudio(90)},
        {"audio ends first", MadeUpVideo{.pictures = "I P P", .repeat = 20, .bitRate = 0}.Make(),
         LayerIAudio(10)},
        {"video ends first", MadeUpVideo{.pictures = "I"}.Make(), LayerIAudio(300)},
        {"fields and pulldown",
         MadeUpVideo{.pictures = "If Pf Pr B Br Pf Pf Bf Bf",
                     .repeat = 8,
                     .size = 300,
                     .rateCode = 4,
                     .bitRate = 200'000}
             .Make(),
         SlowAudio(80)},
        {"pictures that fill the buffer",
         MadeUpVideo{.pictures = "I+ P P P P P P P P P",
                     .repeat = 4,
                     .size = 1000,
                     .largeSize = 40900,
                     .bitRate = 1'000'000,
                     .vbvSize = 40960}
             .Make(),
         FastAudio(66)},
    };
    for (const auto& [what, video, audio] : cases) {
        // Each case runs with the rate the job starts with and again at a variable rate, since the
        // two pace the packets differently.
        for (const bool variable : {false, true}) {
            SCOPED_TRACE(std::string(what) + (variable ? ", variable rate" : ""));
            MuxJob job(GetParam());
            if (variable)
                job.Settings().SetBitRate(KSCMPEGBitRate::Variable());
            // An empty input is not attached at all. Attaching it would be another test: an audio
            // input without a byte is a syntax error, as a later test expects.
            if (!video.empty())
                job.AddVideo(video);
            if (!audio.empty())
                job.AddAudio(audio);
            ExpectOurReadersAgree(job, job.RunAndCheck());
        }
    }
}

TEST_P(Mux, WritesTheSameBytesWhateverTheBuffersAndAgainAfterAClose) {
    Bytes expected;
    // The smallest buffer, 13 bytes, is shorter than a pack header or a stamped PES header, so
    // headers, start codes and audio frames get split across buffers on both sides.
    for (const uint32_t bufferSize : {1 << 20, 4096, 13}) {
        MuxJob job(GetParam(), bufferSize);
        job.AddVideo(MadeUpVideo{
            .pictures = "I B B P+ B", .repeat = 6, .size = 400, .largeSize = 9000, .bitRate = 0}
                         .Make());
        job.AddAudio(SlowAudio(50));
        job.Settings().SetBitRate(KSCMPEGBitRate::Variable());
        job.Settings().SetMuxRateBound(KSCMPEGBitRate::FromBps(2'000'000));
        // Only the first buffer size fills `expected`, and that job then runs a second time on the
        // next line; this is where output after a close is compared. Later sizes run once each
        // against the same bytes. A failed run cannot pass, because an empty optional never equals
        // a byte vector.
        expected = expected.empty() ? job.Run().value() : expected;
        EXPECT_TRUE(job.Run() == expected) << bufferSize;
    }
}

TEST_P(Mux, CountsAudioTimeExactly) {
    MuxJob job(GetParam());
    job.AddAudio(LayerIAudio(1000));
    const CheckedFile file = job.RunAndCheck();
    const auto& units = AudioOf(file).units;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i].stamped) {
            // A frame lasts 384 * 90000 / 44100 = 783.67 ticks, so the stamps must advance by 784,
            // 783 and 784. Adding a rounded 784 each time would be 326 ticks late by frame 999;
            // the exact product has to be rounded afresh for each frame.
            ASSERT_EQ(units[i].pts - units[0].pts, std::round(i * 384 * 90000.0 / 44100)) << i;
        }
    }
}

TEST_P(Mux, DelaysAudioOrVideoFromTheFirstPictureShown) {
    // The flag is the sign, TRUE for a positive delay. The cases put audio 0.6 s after the
    // picture, put it 3.33 s before, and give a zero with a negative sign, which must act as no
    // delay.
    const std::pair<KSCMPEGTimeSigned, double> cases[] = {
        {{KSCMPEGTime::FromTicks(54000), TRUE}, 54000},
        {{KSCMPEGTime::FromTicks(300000), FALSE}, -300000},
        {{KSCMPEGTime(), FALSE}, 0},
    };
    for (const auto& [delay, ticks] : cases) {
        MuxJob job(GetParam());
        job.config.SetAVDelay(delay);
        job.Settings().SetBitRate(KSCMPEGBitRate::Variable());
        job.AddVideo(
            MadeUpVideo{.pictures = "I B B P B B", .repeat = 2, .size = 3000, .rateCode = 1}
                .Make());
        job.AddAudio(SlowAudio(20));
        const CheckedFile file = job.RunAndCheck();
        // In a transport stream that B picture may have no time stamp of its own; a decoder counts
        // its time from the picture before, to within a tick.
        EXPECT_NEAR(AudioOf(file).units[0].pts - VideoOf(file).units[1].pts, ticks, 1);
    }
}

TEST_P(Mux, HoldsAConstantRateAcrossTheEndOfTheClock) {
    // The 33-bit clock wraps 100,000 ticks, or 1.11 s, after the start.
    constexpr uint64_t start = (uint64_t{1} << 33) - 100'000;
    MuxJob job(GetParam());
    job.Settings().SetStartTime(KSCMPEGTime::FromTicks(start));
    job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(1'777'600));
    job.AddFixture("mpeg1.mpv");
    job.AddFixture("44k.mpa");
    const CheckedFile file = job.RunAndCheck();
    EXPECT_EQ(file.startTime, start);
    // The checker counts ticks from the first clock reference, so a last decoding time above
    // 100,000 proves that the stream really runs past the wrap. With a shorter fixture the rest of
    // the test would show nothing about it.
    EXPECT_GT(VideoOf(file).units.back().dts, 100'000);
    if (GetParam() == keTransport) {
        // One cycle in a PCR interval is 1.7 bit/s.
        EXPECT_NEAR(file.lowestRate, 1'777'600, 1.7);
        EXPECT_NEAR(file.highestRate, 1'777'600, 1.7);
    } else {
        EXPECT_TRUE(file.fixedFlag);
        // Pack headers state the rate in units of 50 bytes/s, that is 400 bit/s, and 1,777,600 /
        // 400 = 4444 exactly. A rate that is not a multiple of 400 could not be compared this way.
        EXPECT_EQ(file.packs.back().muxRate, 4444);
    }
}

TEST_P(Mux, IsDetectedWithItsRateStreamsAndStartTime) {
    constexpr KSCMPEGBitRate rate = KSCMPEGBitRate::FromBps(5'555'600);
    // Five ticks before the wrap, so nearly all the clock references in the file are smaller than
    // the first. A reader that took the smallest one for the start would fail here.
    constexpr KSCMPEGTime start = KSCMPEGTime::FromTicks((uint64_t{1} << 33) - 5);
    MuxJob job(GetParam());
    job.Settings().SetBitRate(rate);
    job.Settings().SetStartTime(start);
    for (const char* name : {"mpeg2.mpv", "48k.mpa", "32k.mpa"})
        job.AddFixture(name);

    const TempDir dir;
    // Declared after the directory, the stream is destroyed before it, so the file is closed by
    // the time the directory goes.
    const std::unique_ptr<KSCMPEGStream> stream(
        kscNewByAutoDetect(dir.Write("out", job.Run().value()).c_str(), 0, 0));
    ASSERT_OK(stream);
    ASSERT_EQ(stream->GetType(), GetParam());
    // The cast is unchecked; the assertion on the type just above is what makes it valid.
    const auto& found = static_cast<KSCMPEGStreamSystem&>(*stream).GetSystemSettings();
    EXPECT_EQ(found.GetBitRate().bps(), rate.bps());
    EXPECT_EQ(found.GetMuxRateBound().bps(), rate.bps());
    EXPECT_EQ(found.GetStartTime().GetTicks(), start.GetTicks());
    ASSERT_EQ(found.GetSettingsList().GetNumItems(), 3u);
    EXPECT_EQ(found.GetNthVideoSettings(0)->GetHorizontalSize(), 720u);
    EXPECT_EQ(found.GetNthAudioSettings(0)->GetBitRate().bps(), 384'000u);
    EXPECT_EQ(found.GetNthAudioSettings(1)->GetBitRate().bps(), 96'000u);
}

TEST_P(Mux, NeedsLittleMoreThanTheSumOfTheRates) {
    MuxJob job(GetParam());
    job.Settings().SetBitRate(
        KSCMPEGBitRate::FromBps(GetParam() == keTransport ? 4'650'000 : 4'480'000));
    job.AddFixture("mpeg2.mpv");
    job.AddFixture("48k.mpa");
    job.RunAndCheck();
}

// Near the least rate that can deliver in time, each rate is either refused as too low or gives a
// stream that keeps to the model; none above an accepted one is refused.
TEST_P(Mux, RefusesEveryRateTooLowAndKeepsToTheModelAtTheRest) {
    bool accepted = false, refused = false;
    for (uint32_t rate = 3'600'000; rate <= 5'200'000; rate += 40'000) {
        SCOPED_TRACE(rate);
        MuxJob job(GetParam());
        job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(rate));
        job.AddFixture("mpeg2.mpv");
        job.AddFixture("48k.mpa");
        if (const std::optional<Bytes> output = job.Run()) {
            accepted = true;
            const CheckedFile file = CheckFile(*output);
            EXPECT_EQ(file.syntaxFaults + file.modelFaults, "");
        } else {
            refused = true;
            // Rates rise through the loop, so a refusal after an acceptance means that the limit
            // is not a single threshold.
            EXPECT_FALSE(accepted);
            EXPECT_EQ(LastError(), keErrorRange) << LastMessage();
        }
    }
    // Both outcomes must occur, or the range no longer straddles the limit and the loop proves
    // nothing. If the fixtures change, the range has to move with them.
    EXPECT_TRUE(accepted && refused);
}

TEST_P(Mux, PadsLittleAtAVariableRateAndStaysUnderTheBound) {
    MuxJob job(GetParam());
    job.Settings().SetBitRate(KSCMPEGBitRate::Variable());
    job.Settings().SetMuxRateBound(KSCMPEGBitRate::FromBps(9'000'000));
    job.AddFixture("mpeg2-vbr.mpv");
    job.AddFixture("44k.mpa");
    const CheckedFile file = job.RunAndCheck();
    EXPECT_LT(job.output.size(), 1.15 * (job.Input(0).size() + job.Input(1).size()));
    // The bound shows in different places. A transport stream is measured between PCRs, with 1
    // bit/s allowed for rounding; a pack carries the bound itself, 9,000,000 / 400 = 22500.
    if (GetParam() == keTransport)
        EXPECT_LE(file.highestRate, 9'000'001);
    else
        EXPECT_EQ(file.packs[0].muxRate, 22500);
}

TEST_P(Mux, TakesNumbersFromTheOutputsListAndRenumbersClashes) {
    MuxJob job(GetParam());
    job.AddAudio(SlowAudio(5));
    job.AddAudio(SlowAudio(6));
    job.AddAudio(SlowAudio(7)).SetStreamID(0xC1);
    job.AddVideo(MadeUpVideo{.pictures = "I"}.Make());
    KSCMPEGStreamVideoSettings entry;
    entry.SetStreamID(0xE5);
    entry.SetPID(482);
    job.Settings().Add(entry);

    // The inputs differ in length, 5, 6 and 7 audio frames and one picture, so the number of units
    // tells which input got which number. Only a transport stream has PIDs; elsewhere the key
    // repeats the stream id and is replaced by 0.
    std::map<int, std::pair<int, size_t>> found;  // the key, and the number of units, by stream id
    for (const auto& [key, stream] : job.RunAndCheck().streams)
        found[stream.streamID] = {GetParam() == keTransport ? key : 0, stream.units.size()};
    const auto pid = [](int number) { return GetParam() == keTransport ? number : 0; };
    // The second audio input skips 0xC1, which the third has claimed, and gets 0xC2. PID 482 is
    // taken by the video entry in the output's list, so the audio PIDs run 481, 483, 484.
    EXPECT_EQ(found, (decltype(found){{0xC0, {pid(481), 5}},
                                      {0xC2, {pid(483), 6}},
                                      {0xC1, {pid(484), 7}},
                                      {0xE5, {pid(482), 1}}}));
}

TEST_P(Mux, CarriesAnInputThatIsCutOffWhole) {
    const Bytes video = MadeUpVideo{.pictures = "I P", .repeat = 2, .size = 100}.Make();
    const Bytes audio = SlowAudio(3);
    // The audio is cut ten bytes shorter than the video, at 193 to 250 bytes. With 96-byte frames
    // that leaves two whole frames and from 1 to 58 bytes of a third, so the cut falls within the
    // header as well as in the body.
    for (const int length : {203, 210, 232, 236, 260}) {
        SCOPED_TRACE(length);
        MuxJob job(GetParam());
        job.AddVideo({video.begin(), video.begin() + length});
        job.AddAudio({audio.begin(), audio.begin() + length - 10});
        job.RunAndCheck();
    }
}

TEST_P(Mux, SaysWhichInputCannotBeMultiplexedAndWhy) {
    const Bytes video = MadeUpVideo{.pictures = "I P P", .repeat = 20, .size = 10000}.Make();
    // Beyond even the buffer of main profile at main level.
    const Bytes huge =
        MadeUpVideo{.pictures = "I P+", .largeSize = 240000, .vbvSize = 40960}.Make();
    // Beyond its own buffer, but only after its first second.
    std::string pictures = "I";
    for (int count = 0; count < 30; ++count)
        pictures += " P";
    const Bytes late =
        MadeUpVideo{.pictures = pictures + " P+", .largeSize = 50000, .vbvSize = 40960}.Make();
    Bytes broken = FastAudio(20);
    // This clears the first sync byte of the eleventh frame. Ten good frames come first, so the
    // stream begins properly and the message must differ from the one for random bytes.
    broken[10 * 1152] = 0;
    const struct {
        Bytes video;
        Bytes audio;
        uint32_t muxRate;
        teError error;
        const char* text;
        // An empty reason matches any text, so only the case that sets one checks the middle of
        // its message. The sizes in the texts give just the leading digits, as headers add to the
        // sizes asked for.
        const char* reason = "";
    } cases[] = {
        {video, RandomBytes(5000), 0, keErrorSyntax,
         "audio stream 0xC0 (input 2): it does not begin"},
        {video, broken, 0, keErrorSyntax, "audio stream 0xC0 (input 2): an audio frame"},
        {video, {}, 0, keErrorSyntax, "audio stream 0xC0 (input 2): it does not begin"},
        {FastAudio(5), SlowAudio(5), 0, keErrorSyntax,
         "video stream 0xE0 (input 1): it holds no sequence header"},
        {Bytes(100), SlowAudio(5), 0, keErrorSyntax,
         "video stream 0xE0 (input 1): it holds no picture"},
        {video, SlowAudio(5), 1'000'000, keErrorRange,
         "video stream 0xE0 (input 1): the mux rate is too low"},
        {video, SlowAudio(5), 400, keErrorRange, "output stream: the mux rate is too low"},
        {huge, SlowAudio(5), 0, keErrorUnsupported,
         "video stream 0xE0 (input 1): picture 2 in decoding order has 240",
         "bytes, more than even the 229376 of main profile at main level"},
        {late, SlowAudio(5), 0, keErrorBadSize,
         "video stream 0xE0 (input 1): picture 32 in decoding order has 50"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        MuxJob job(GetParam());
        job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(each.muxRate));
        // Both inputs are attached even when one is empty, and in this order: messages number the
        // inputs from 1 as they were added, so video is input 1 and audio is input 2.
        job.AddVideo(each.video);
        job.AddAudio(each.audio);
        EXPECT_FAILS(job.Run(), each.error);
        EXPECT_THAT(LastExtra(), testing::StartsWith(each.text));
        EXPECT_THAT(LastExtra(), testing::HasSubstr(each.reason));
    }
}

// Where the decoder would wait for a picture, a fixed interleave fails rather than write the
// stream; at a rate that keeps it fed, the stream conforms.
TEST_P(Mux, FailsAFixedInterleaveThatWouldStarveTheDecoder) {
    for (const uint32_t rate : {700'000, 1'500'000}) {
        SCOPED_TRACE(rate);
        MuxJob job(GetParam());
        job.config.SetMode(Config::keModeFixedInterleave);
        job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(rate));
        job.AddFixture("mpeg1.mpv");
        if (rate < 1'000'000) {
            EXPECT_FAILS(job.Run(), keErrorRange);
            EXPECT_THAT(LastExtra(), testing::StartsWith("video stream 0xE0 (input 1): at this mux "
                                                         "rate a fixed interleave would starve the "
                                                         "decoder of picture "));
        } else {
            EXPECT_EQ(job.RunAndCheck().modelFaults, "");
        }
    }
}

// ffmpeg's SIF video at 1150 kbit/s and 44.1 kHz Layer II, at the rate that the engine chooses and
// at a rate far above it, where the fixed pace sends bursts. Each run gives a stream that the
// checker passes, or fails and says which stream would overflow which buffer, and when.
TEST_P(Mux, FailsAFixedInterleaveThatWouldOverflowABuffer) {
    const TempDir dir;
    const std::string source = "ffmpeg -nostdin -v error -f lavfi -i ";
    // Equal minimum and maximum rates hold the video at a constant rate, and its buffer of 327,680
    // bits is 40,960 bytes. One thread and the bitexact flag keep an ffmpeg build from producing
    // different streams on each run.
    const CommandResult made = RunCommand(
        source +
        "testsrc2=size=352x240:rate=30000/1001:duration=3,noise=alls=6:allf=t -threads 1 "
        "-bitexact -c:v mpeg1video -g 15 -bf 2 -b:v 1150k -minrate 1150k -maxrate 1150k "
        "-bufsize 327680 -f mpeg1video " +
        dir.Path("v") + " && " + source +
        "sine=frequency=440:sample_rate=44100:duration=3 -ac 2 -bitexact -c:a mp2 -b:a 224k -f "
        "mp2 " +
        dir.Path("a"));
    ASSERT_EQ(made.status, 0) << made.output;
    // Zero stands for a rate left unset, so that the engine chooses.
    for (const uint32_t rate : {0, 7'000'000}) {
        SCOPED_TRACE(rate);
        MuxJob job(GetParam());
        job.config.SetMode(Config::keModeFixedInterleave);
        if (rate != 0)
            job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(rate));
        job.AddVideo(ReadFile(dir.Path("v")));
        job.AddAudio(ReadFile(dir.Path("a")));
        if (const std::optional<Bytes> output = job.Run()) {
            EXPECT_EQ(CheckFile(*output).modelFaults, "");
            continue;
        }
        EXPECT_EQ(LastError(), keErrorRange);
        // MatchesRegex compares the whole message, not a part. The groups, alternatives and counts
        // in this pattern need POSIX extended syntax or RE2; the simple matcher that GoogleTest
        // falls back on elsewhere has none of them.
        EXPECT_THAT(LastExtra(),
                    testing::MatchesRegex("(video stream 0xE0 \\(input 1\\)|audio stream 0xC0 "
                                          "\\(input 2\\)): at this mux rate a fixed interleave "
                                          "would overflow the decoder's (transport |multiplex )?"
                                          "buffer at [0-9]+\\.[0-9]{6} s, with (picture|audio "
                                          "frame) [0-9]+ in decoding order"));
    }
}

// ---- Inputs with more than the elementary stream ----

TEST(MuxInput, LosesItsPacketHeadersAndItsTags) {
    const Bytes audio = SlowAudio(4);
    // Each entry ends where a 96-byte frame follows, and its last length field counts that frame:
    // 97 is one MPEG-1 byte plus 96, 105 adds stuffing, buffer size and a PTS, and 104 and 99 are
    // MPEG-2 headers with and without a PTS. A padding packet and a packet without payload come in
    // between. Changing a header means changing its length.
    const Bytes headers[] = {
        {0, 0, 1, 0xC0, 0, 97, 0x0F},
        {0, 0,   1,    0xBE, 0,    2,    0x0F, 0xFF, 0, 0, 1, 0xC0,
         0, 105, 0xFF, 0xFF, 0x40, 0x20, 0x21, 0,    1, 0, 1},
        {0, 0, 1, 0xC0, 0, 104, 0x80, 0x80, 5, 0x21, 0, 1, 0, 1},
        {0, 0, 1, 0xC0, 0, 1, 0x0F, 0, 0, 1, 0xC0, 0, 99, 0x80, 0, 0},
    };
    Bytes packets;
    for (const Bytes& header : headers) {
        packets.insert(packets.end(), header.begin(), header.end());
        // Every packet carries the first frame again, so comparing the result with all four frames
        // of `audio` relies on the made-up frames being identical.
        packets.insert(packets.end(), audio.begin(), audio.begin() + 96);
    }
    // Buffers of five bytes split every packet header.
    MuxJob job(keProgram, 5);
    job.AddAudio(packets).SetPES(TRUE);
    job.AddFixture("tagged.mp3");
    const CheckedFile file = CheckFile(job.Run().value());
    EXPECT_EQ(file.streams.at(0xC0).data, audio);
    EXPECT_TRUE(file.streams.at(0xC1).data == ReadFile(Fixture("layer3.mpa")));

    MuxJob raw(keProgram);
    // Declared as PES, a bare elementary stream must be refused rather than passed through.
    raw.AddAudio(audio).SetPES(TRUE);
    EXPECT_FAILS(raw.Run(), keErrorSyntax);
}

// Its PTS_DTS_flags announce a PTS, yet its PES_header_data_length leaves room for two bytes. Taken
// for a header until the packet ends, the payload after it would be lost with an input that ends
// first.
TEST(MuxInput, RefusesAPacketHeaderTooShortForItsTimeStampWhereverTheInputEnds) {
    const Bytes audio = SlowAudio(2);
    // The first packet is sound: 3 header bytes and 96 of payload make 99. The second counts 3 + 2
    // + 96 = 101, so its length is consistent and only the missing room for a five-byte PTS is
    // wrong.
    const Bytes headers[] = {
        {0, 0, 1, 0xC0, 0, 99, 0x80, 0, 0},
        {0, 0, 1, 0xC0, 0, 101, 0x80, 0x80, 2, 0x21, 0},
    };
    Bytes packets;
    for (size_t i = 0; i < std::size(headers); ++i) {
        packets.insert(packets.end(), headers[i].begin(), headers[i].end());
        packets.insert(packets.end(), audio.begin() + 96 * i, audio.begin() + 96 * (i + 1));
    }
    // From the whole last payload down to one byte of it, the same error must come.
    for (const size_t missing : {0, 50, 95}) {
        SCOPED_TRACE(missing);
        MuxJob job(keProgram, 7);
        job.AddAudio({packets.begin(), packets.end() - static_cast<ptrdiff_t>(missing)})
            .SetPES(TRUE);
        EXPECT_FAILS(job.Run(), keErrorSyntax);
        EXPECT_EQ(LastExtra(), "audio stream 0xC0 (input 1): a packet header is malformed");
    }
}

// ---- Packs ----

TEST(MuxPacks, OfAVideoCDAreSectorsAt75ASecond) {
    MuxJob job(keSystem);
    ASSERT_TRUE(job.Settings().SetPackage(KSCMPEGStreamSettings::kePackageVideoCD, 1));
    job.AddFixture("mpeg1.mpv");
    job.AddFixture("44k.mpa");
    const CheckedFile file = job.RunAndCheck();
    EXPECT_EQ(file.startTime, 36000u);
    EXPECT_TRUE(file.cspsFlag);
    ExpectOurReadersAgree(job, file);
    EXPECT_EQ(job.output.size(), file.packs.size() * 2324);
    for (size_t i = 0; i < file.packs.size(); ++i) {
        EXPECT_EQ(file.packs[i].offset, i * 2324);
        // At 75 sectors a second a pack takes 90000 / 75 = 1200 ticks.
        EXPECT_EQ(file.packs[i].scr, i * 1200);
        // The rate is that of whole 2352-byte sectors, 2352 * 75 / 50 = 3528, although a pack
        // fills only 2324 bytes of each.
        EXPECT_EQ(file.packs[i].muxRate, 3528);
    }
}

TEST(MuxPacks, HaveTheGeometryOfTheSettings) {
    const struct {
        uint32_t pack, packets, video, audio;
    } cases[] = {{2324, 1, 2308, 2308}, {2324, 2, 1156, 1156}, {2048, 1, 0, 0}, {0, 3, 1000, 500},
                 {4096, 0, 1000, 300},  {20000, 1, 0, 0},      {0, 4, 0, 0},    {200, 1, 0, 0}};
    for (const auto type : {keSystem, keProgram}) {
        for (const auto& [pack, packets, video, audio] : cases) {
            SCOPED_TRACE(testing::Message()
                         << "type " << type << ", pack " << pack << " x" << packets);
            MuxJob job(type);
            job.Settings().SetPackSize(pack);
            job.Settings().SetPacketsPerPack(packets);
            job.Settings().SetVideoPacketSize(video);
            job.Settings().SetAudioPacketSize(audio);
            job.AddVideo(
                MadeUpVideo{.pictures = "I P B", .repeat = 6, .size = 5001, .bitRate = 1'000'400}
                    .Make());
            job.AddAudio(FastAudio(30));
            const CheckedFile file = job.RunAndCheck();
            // A pack size of 0 leaves the length of packs open, so their offsets are not compared.
            for (size_t i = 0; pack != 0 && i < file.packs.size(); ++i)
                ASSERT_EQ(file.packs[i].offset, i * pack);
            if (video != 0) {
                // An MPEG-1 pack header cannot take up four spare bytes, so the packet does.
                const uint32_t spare = type == keSystem && video == 2308 ? 4 : 0;
                // For 2324-byte packs an MPEG-1 header takes 12 bytes, leaving 2312 for a packet
                // asked to have 2308: four too many, so it grows to 2312. An MPEG-2 header takes
                // 14 and can absorb the other two as stuffing.
                EXPECT_EQ(VideoOf(file).packets[2].size, video + spare);
                EXPECT_LE(AudioOf(file).packets[0].size, audio + spare);
            }
        }
    }

    MuxJob job(keProgram);
    job.AddAudio(SlowAudio(5));
    job.Settings().SetAudioPacketSize(16400);
    EXPECT_FAILS(job.Run(), keErrorRange);
}

TEST(MuxPacks, RepeatTheSystemHeaderByPeriodAndBeforeChosenUnits) {
    MuxJob job(keSystem);
    job.AddVideo(MadeUpVideo{.pictures = "I P P P", .repeat = 5, .size = 9000}.Make());
    // The lambda holds the job by reference, so each call runs it with the settings of that
    // moment. Dividing by 2324 turns offsets into pack numbers, which holds only while that is the
    // default pack size.
    const auto headers = [&job] {
        std::vector<size_t> packs;
        for (const auto& pack : job.RunAndCheck().packs) {
            if (pack.hasSystemHeader)
                packs.push_back(pack.offset / 2324);
        }
        return packs;
    };
    EXPECT_THAT(headers(), testing::ElementsAre(0));
    job.Settings().SetSystemInfoInsertionPeriod(40);
    EXPECT_THAT(headers(), testing::ElementsAre(0, 40, 80));
    // The period is switched off first, so that packs 40 and 80 do not add to the five headers,
    // one for each of the five groups.
    job.Settings().SetSystemInfoInsertionPeriod(0);
    job.Settings().SetSystemInfoInsertionPreceding(
        KSCMPEGAUType(KSCMPEGAUType::MaskOf(KSCMPEGAUType::keKindGroup)));
    EXPECT_THAT(headers(), testing::SizeIs(5));
}

TEST(MuxPacks, KeepAlignedStartCodesAlignedInTheirPackets) {
    MuxJob job(keSystem);
    job.config.SetVideoStartCodeAlign(64);
    // A picture of 64 * 51 bytes keeps the start code of the next one on a multiple of 64. When
    // each packet also begins on such a multiple, the codes have the same alignment within its
    // payload.
    job.AddVideo(MadeUpVideo{.pictures = "I P P P", .repeat = 5, .size = 64 * 51}.Make());
    const CheckedFile file = job.RunAndCheck();
    for (const CheckedStream::Packet& packet : VideoOf(file).packets)
        EXPECT_EQ(packet.begin % 64, 0u);
}

// ---- Transport streams ----

TEST(MuxTransport, DescribesItsProgram) {
    MuxJob job(keTransport);
    auto& settings = static_cast<KSCMPEGStreamMPEG2TransportSettings&>(job.Settings());
    job.AddAudio(SlowAudio(50));
    job.AddFixture("mpeg1-no-b.mpv");
    CheckedFile file = job.RunAndCheck();
    EXPECT_EQ(file.programMapPID, 464);
    // The clock goes with the video by default, although the audio was added first.
    EXPECT_EQ(file.pcrPID, 482);
    EXPECT_EQ(file.streams.at(481).streamType, 3);
    EXPECT_EQ(file.streams.at(482).streamType, 1);

    // The program map takes the PID that the video had, so the video moves on to 483 while the
    // audio stays at 481.
    settings.SetProgramMapPID(482);
    settings.SetVideoPacketSize(1000);
    // First the clock shares the audio's PID, then it gets PID 100, which belongs to no stream.
    for (const int pcrPID : {481, 100}) {
        settings.SetPCRPID(pcrPID);
        file = job.RunAndCheck();
        EXPECT_EQ(file.pcrPID, pcrPID);
        // The first packet's 1000 bytes include a 19-byte header: 9 fixed bytes and five each for
        // PTS and DTS. Its payload is therefore 981 bytes, and the second packet begins there.
        EXPECT_EQ(file.streams.at(483).packets[1].begin, 1000u - 19);
    }
}

TEST(MuxTransport, RepeatsItsTablesMoreOftenOnRequest) {
    MuxJob job(keTransport);
    job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(1'000'000));
    job.AddAudio(FastAudio(100));
    const size_t usual = job.RunAndCheck().tableCount;
    job.Settings().SetSystemInfoInsertionPeriod(1);
    EXPECT_GT(job.RunAndCheck().tableCount, 1.5 * usual);
}

// At a rate far above what the audio needs most packets are null packets, and the tables that the
// period asks for come among them: every 240 packets, 60 ms at 6 Mbit/s, where they would otherwise
// come every 100 ms.
TEST(MuxTransport, RepeatsItsTablesByThePeriodAmongNullPackets) {
    MuxJob job(keTransport);
    job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(6'000'000));
    job.AddAudio(FastAudio(100));
    EXPECT_GT(job.RunAndCheck().tableGapLongest, 0.09);
    job.Settings().SetSystemInfoInsertionPeriod(240);
    const CheckedFile file = job.RunAndCheck();
    // 240 packets are 240 * 188 * 8 = 360,960 bits, or 60.2 ms at this rate. The lower bound
    // catches extra tables from the usual timer, which should start over after each table.
    EXPECT_GT(file.tableGapShortest, 0.055);
    EXPECT_LT(file.tableGapLongest, 0.065);
}

TEST(MuxTransport, LeavesRoomForInsertedTablesAtAVariableRate) {
    MuxJob job(keTransport);
    // A table fills at least one packet of 188 bytes, nearly three times one of these 64-byte
    // pictures, and they come at 60 a second. A variable rate worked out from the video alone
    // would leave no room for the tables.
    job.Settings().SetSystemInfoInsertionPreceding(KSCMPEGAUType(0x3FF));
    job.AddVideo(
        MadeUpVideo{.pictures = "I P P", .repeat = 40, .size = 64, .rateCode = 8, .bitRate = 0}
            .Make());
    job.RunAndCheck();
}

// ---- The processor and its configuration ----

TEST(Multiplexer, NeedsElementaryInputsAndOneMultiplexedOutput) {
    KSCMPEGStreamVideo video(2, 4096);
    KSCMPEGStreamPrivate2 other(2, 4096);
    KSCMPEGStreamMPEG2Program output(2, 4096), second(2, 4096);
    // Declared after the streams, the engine is destroyed before them, so it does not outlive what
    // is attached to it. It is used again after each refusal, so a failed Initialize must leave it
    // able to start.
    KSCMPEGMultiplexer engine;
    engine.AttachOut(&output, nullptr);
    EXPECT_FAILS(engine.Initialize(), keErrorWrongState);
    engine.AttachIn(&video, nullptr);
    engine.AttachOut(&second, nullptr);
    EXPECT_FAILS(engine.Initialize(), keErrorWrongState);
    engine.DetachOut(&second);
    engine.AttachIn(&other, nullptr);
    EXPECT_FAILS(engine.Initialize(), keErrorStreamType);
    engine.DetachIn(&other);

    ASSERT_OK(engine.Start() && engine.Process());
    // Removing the only input after the start breaks what Initialize had checked, so Process has
    // to check again.
    engine.DetachIn(&video);
    EXPECT_FAILS(engine.Process(), keErrorWrongState);
}

TEST(Multiplexer, RefusesInputThatComesAfterTheEnd) {
    KSCMPEGStreamAudio audio(2, 4096);
    KSCMPEGStreamMPEG2Program output(2, 4096);
    KSCMPEGMultiplexer engine;
    engine.AttachIn(&audio, nullptr);
    engine.AttachOut(&output, nullptr);
    ASSERT_OK(engine.Start());
    PutBuffer(audio, SlowAudio(3));
    audio.MarkEOS();
    // The output must reach its end first; only then does more input count as coming too late.
    ASSERT_OK(engine.Process() && output.IsEOS());
    PutBuffer(audio, SlowAudio(3));
    EXPECT_FAILS(engine.Process(), keErrorWrongState);
}

TEST(Multiplexer, ConfigurationIsStoredWithoutItsPointers) {
    KSCBufferPool pool;
    Config config;
    config.SetMode(Config::keModeFixedInterleave);
    // The ticks need 33 bits, so storing them in 32 would give -2 instead.
    config.SetAVDelay({KSCMPEGTime::FromTicks(0x100000002), FALSE});
    config.SetVideoStartCodeAlign(64);
    config.SetBoardInputPool(&pool);
    MemoryStream stream;
    ASSERT_TRUE(config.PutTo(stream));

    Config read;
    // The copy lacks the last four bytes. Reading it must fail and leave the mode at its default,
    // although the bytes of the mode itself may well have been read by then.
    MemoryStream cut(Bytes(stream.bytes.begin(), stream.bytes.end() - 4));
    EXPECT_FALSE(read.GetFrom(cut));
    EXPECT_EQ(read.GetMode(), Config::keModeSTDCompliant);
    ASSERT_TRUE(read.GetFrom(stream));
    EXPECT_EQ(read.GetMode(), Config::keModeFixedInterleave);
    EXPECT_EQ(read.GetAVDelay().GetSignedTicks(), -0x100000002);
    EXPECT_EQ(read.GetVideoStartCodeAlign(), 64u);
    // A stored pointer would mean nothing in another process, so the pool comes back null even
    // though it was set before writing.
    EXPECT_EQ(read.GetBoardInputPool(), nullptr);
}

}  // namespace
