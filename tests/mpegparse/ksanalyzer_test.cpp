#include "common/ksanalyzer.h"

#include <optional>
#include <vector>

#include "mpegparse/routing.h"
#include "support/demux.h"
#include "support/locations.h"

namespace {

using namespace routing;

// A pack with one packet. Without a rate the payload arrives at the pack's SCR.
Bytes Delivery(uint64_t scr, uint8_t id, const Bytes& fields, const Bytes& payload) {
    return Join({Pack1(scr, 0), Packet(id, Join({fields, payload}))});
}

class Analyzer : public testing::Test {
protected:
    Analyzer() {
        KSCMPEGStreamVideoSettings video;
        video.SetSTDBufferSize(2048);
        input.SetVideoSettings(video);
        KSCMPEGStreamAudioSettings audio;
        audio.SetSTDBufferSize(1024);
        input.SetAudioSettings(audio);
    }

    Analysis Run(const Bytes& stream) { return Analyze(dir.Write("hand.m1s", stream), input); }

    // Pictures of 1012 and 500 bytes leave at 1000 and 4600, frames of 96 at 1000 and 3160.
    const Bytes opening = Join({
        Delivery(100, gknVideo, Stamp(2, 1000), Join({SequenceHeader(), Picture(0, 1000)})),
        Delivery(200, gknAudio, Stamp(2, 1000), Join({Frame(), Frame()})),
        Delivery(2000, gknVideo, {0x0F}, Picture(1, 500)),
    });

    const TempDir dir;
    KSCMPEGStreamMPEG1System input{2, 64};
};

TEST_F(Analyzer, DumpsEveryChangeOfLevelToTheEnd) {
    const Analysis result = Run(Join({opening, Delivery(2500, gknVideo, {0x0F}, SequenceEnd())}));
    EXPECT_EQ(result.error, keErrorNone) << result.text;
    EXPECT_EQ(result.dump,
              "100\t0\t1012\n"
              "200\t192\t1012\n"
              "1000\t96\t0\n"
              "2000\t96\t500\n"
              "2500\t96\t504\n"
              "3160\t0\t504\n"
              "4600\t0\t0\n");
}

TEST_F(Analyzer, FindsAnOverflowInTheLastPacket) {
    const auto endingWith = [&](size_t size) {
        return Run(Join({opening, Delivery(4000, gknVideo, {0x0F}, Picture(2, size))}));
    };
    EXPECT_EQ(endingWith(1548).error, keErrorNone);
    const Analysis result = endingWith(1549);
    EXPECT_EQ(result.error, keErrorFull);
    EXPECT_EQ(result.text,
              "Overflowed STD buffer of ISO_13818-2_video_stream_1 by 1 bytes!\n"
              "(SCR=4000, STD_buffer_size=2 kB)");
}

TEST_F(Analyzer, DoesNotWaitForEverForASilentStream) {
    // Audio never comes. The overflow is found before the damage at the end is read.
    const Bytes byte = Packet(gknVideo, {0x0F, 0x55});
    const Bytes damage = Packet(gknAudio, Join({{0x0F}, Bytes(200, 0x55)}));
    const Analysis result = Run(Join(
        {Pack1(100, 0), Repeated(byte, KSCMPEGStreamAnalyzer::gknEventsWaitingMax + 1), damage}));
    EXPECT_EQ(result.error, keErrorFull) << result.text;
}

// At a mux rate of 1000 units a byte takes 1.8 ticks, and the pack's SCR is that of its byte 8. The
// payload of the one packet begins at byte 23.
TEST_F(Analyzer, AddsEachByteAtItsOwnTime) {
    struct Outcome {
        std::optional<KSCMPEGStreamAnalyzer::trBreach> breach;
        std::string text;
    };
    const auto run = [&](uint64_t dts, size_t pictureSize) {
        const Bytes payload = Join({SequenceHeader(), Picture(0, pictureSize), SequenceEnd()});
        const std::string path = dir.Write(
            "rate.m1s", Join({Pack1(0, 1000), Packet(gknVideo, Join({Stamp(2, dts), payload}))}));
        KSCMPEGStreamAnalyzer analyzer;
        analyzer.EnableVerify(TRUE);
        EXPECT_OK(analyzer.AttachIn(&input, new KSCFileBinary(path.c_str())));
        ResetError();
        const bool holds = RunToEnd({&analyzer});
        Outcome outcome{std::nullopt, LastExtra()};
        if (const KSCMPEGStreamAnalyzer::trBreach* breach = analyzer.GetBreach())
            outcome.breach = *breach;
        EXPECT_EQ(holds, !outcome.breach);
        return outcome;
    };

    // Byte 2048 of the stream, at 2071, does not fit; the packet's last, at 2138, comes at 3834.
    const Outcome over = run(4000, 2100);
    ASSERT_TRUE(over.breach);
    EXPECT_TRUE(over.breach->isOverflow);
    EXPECT_EQ(over.breach->offset, 2071u);
    EXPECT_NEAR(over.breach->seconds, 2063 * 1.8 / 90000, 1e-12);
    EXPECT_EQ(over.text,
              "Overflowed STD buffer of ISO_13818-2_video_stream_1 by 68 bytes!\n"
              "(SCR=3713, STD_buffer_size=2 kB)");

    // The unit ends with the sequence end code, whose last byte, at 1538, comes at 2754.
    EXPECT_FALSE(run(2754, 1500).breach);
    const Outcome under = run(2753, 1500);
    ASSERT_TRUE(under.breach);
    EXPECT_FALSE(under.breach->isOverflow);
    EXPECT_EQ(under.breach->offset, 1538u);
    EXPECT_EQ(under.breach->bytes, 1u);
    EXPECT_EQ(under.text,
              "Underflowed STD buffer of ISO_13818-2_video_stream_1 by 1 bytes!\n"
              "(SCR=2753, STD_buffer_size=2 kB)");
}

// Two packs with the same SCR bring their packets at once, so that a buffer fills later than its
// first byte too many in stream order arrives. Byte k of the first packet's payload comes at
// (15 + k) x 1.8 ticks and of the second's at (11 + k) x 1.8: at 1037 x 1.8 they hold 1023 + 1027
// bytes, 2 more than the buffer, and when the second has all come, at 2718, 1496 + 1500.
TEST_F(Analyzer, FindsAnOverflowOfPacketsThatArriveTogether) {
    const Bytes first = Join({SequenceHeader(), Picture(0, 1488)});
    const Bytes second = Join({Picture(1, 1496), SequenceEnd()});
    const Analysis result = Run(Join({
        Pack1(0, 1000),
        Packet(gknVideo, Join({Stamp(2, 4000), first})),
        Pack1(0, 1000),
        Packet(gknVideo, Join({{0x0F}, second})),
    }));
    EXPECT_EQ(result.error, keErrorFull);
    EXPECT_EQ(result.text,
              "Overflowed STD buffer of ISO_13818-2_video_stream_1 by 948 bytes!\n"
              "(SCR=1866, STD_buffer_size=2 kB)");
}

TEST_F(Analyzer, FindsAnUnderflowInTheLastPacket) {
    // The third frame is due at 5320, and its packet declares a buffer of 3 x 128 bytes.
    const auto endingAt = [&](uint64_t scr) {
        return Run(Join({opening, Delivery(scr, gknAudio, {0x40, 3, 0x0F}, Frame())}));
    };
    EXPECT_EQ(endingAt(5320).error, keErrorNone);
    const Analysis result = endingAt(5321);
    EXPECT_EQ(result.error, keErrorEmpty);
    EXPECT_EQ(result.text,
              "Underflowed STD buffer of ISO_11172-3_audio_stream_1 by 96 bytes!\n"
              "(SCR=5320, STD_buffer_size=384 bytes)");
}

TEST_F(Analyzer, VerifiesOneStreamThoughTheOtherIsAbsentAndOnlyWhenAsked) {
    const std::string path = dir.Write("late.m1s", Delivery(9, gknAudio, Stamp(2, 8), Frame()));
    KSCMPEGStreamAnalyzer analyzer;
    ASSERT_OK(analyzer.AttachIn(&input, new KSCFileBinary(path.c_str())));
    EXPECT_OK(analyzer.Run());
    EXPECT_EQ(analyzer.GetFirstIn(), &input);
    analyzer.EnableVerify(TRUE);
    EXPECT_FAILS(analyzer.Run(), keErrorEmpty);
}

// Its pictures have no time stamp, and so decode from 0 on; the audio's frame has one.
TEST_F(Analyzer, SaysWhichStreamsHadNoTimeStampToTakeTheirTimesFrom) {
    const std::string path =
        dir.Write("unstamped.m1s",
                  Join({
                      Delivery(0, gknVideo, {0x0F}, Join({SequenceHeader(), Picture(0, 99)})),
                      Delivery(100, gknAudio, Stamp(2, 1000), Frame()),
                      Delivery(200, gknVideo, {0x0F}, Join({Picture(1, 99), SequenceEnd()})),
                  }));
    KSCMPEGStreamAnalyzer analyzer;
    analyzer.EnableVerify(TRUE);
    ASSERT_OK(analyzer.AttachIn(&input, new KSCFileBinary(path.c_str())));
    ASSERT_OK(analyzer.Start());
    while (analyzer.IsMore())
        ASSERT_OK(analyzer.Process());
    EXPECT_EQ(analyzer.GetStreamsWithPredictedTimes(), std::vector<uint32_t>{gknVideo});
    EXPECT_OK(analyzer.Close());
    EXPECT_TRUE(analyzer.GetStreamsWithPredictedTimes().empty());
}

// Where: the opening's 1769 bytes, the pack's 12 and the packet's 7 of header come before the
// bytes, which follow two frames of 96 bytes.
TEST_F(Analyzer, ReportsTheFailureOfAParserAndWhere) {
    const Analysis result = Run(Join({opening, Delivery(2500, gknAudio, {0x0F}, Bytes(9, 1))}));
    EXPECT_EQ(result.error, keErrorSyntax);
    EXPECT_EQ(result.text,
              "Missing audio frame header sync, stream 0xC0, at byte 192 of its payload, in the "
              "packet whose payload begins at byte 1788");
}

TEST_F(Analyzer, RefusesOtherStreamsAndGivesItsInputBack) {
    const Analysis transport = Analyze(Fixture("tiny.m2t"));
    EXPECT_EQ(transport.error, keErrorUnsupported);
    EXPECT_EQ(transport.text, "Can analyze MPEG system layer streams of type M1S or M2P only");
    EXPECT_EQ(Analyze(Fixture("tiny.mpv")).error, keErrorWrongState);

    KSCMPEGStreamVideo video(1, 16);
    KSCMPEGStreamAnalyzer analyzer;
    ASSERT_OK(analyzer.AttachIn(&input, nullptr) && analyzer.AttachIn(&video, nullptr));
    EXPECT_FAILS(analyzer.Initialize(), keErrorWrongState);
    EXPECT_EQ(analyzer.GetInputCount(), 2u);
    ASSERT_OK(analyzer.DetachIn(&video) && analyzer.AttachOut(&video, nullptr));
    EXPECT_FAILS(analyzer.Initialize(), keErrorWrongState);
}

// ffmpeg fills the 230 kB that its system headers announce, far above the nominal 46 kB for its
// VBV size. Its packets of a program stream declare it too.
TEST_F(Analyzer, TakesTheSystemHeaderBoundOrADeclaredSizeBeforeTheNominalOne) {
    for (const char* name : {"system.m1s", "vcd.m1s", "program.m2p"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Analyze(Fixture(name)).error, keErrorNone);
    }
    for (const char* name : {"system.m1s", "vcd.m1s"}) {
        SCOPED_TRACE(name);
        KSCMPEGStreamMPEG1System nominal(2, 32768);
        KSCMPEGStreamVideoSettings video;
        video.SetSTDBufferSize(46 * 1024);
        nominal.SetVideoSettings(video);
        KSCMPEGStreamAudioSettings audio;
        audio.SetSTDBufferSize(4096);
        nominal.SetAudioSettings(audio);
        const Analysis result = Analyze(Fixture(name), nominal);
        EXPECT_EQ(result.error, keErrorFull);
        EXPECT_TRUE(result.text.ends_with("=46 kB)")) << result.text;
    }
}

TEST_F(Analyzer, EndsOnAnyDamagedStream) {
    KSCMPEGStreamMPEG2Program program(2, 999);
    program.SetVideoSettings({});
    program.SetAudioSettings({});
    const Bytes whole = ReadFile(Fixture("tiny.m2p"));
    for (uint32_t seed = 0; seed < 100; ++seed) {
        PoolFeeder feeder(program, Damaged(whole, seed));
        KSCMPEGStreamAnalyzer analyzer;
        ASSERT_OK(analyzer.AttachIn(&program, nullptr));
        ResetError();
        const bool succeeded = RunToEnd({&feeder, &analyzer});
        EXPECT_EQ(LastError(), succeeded ? keErrorNone : keErrorSyntax) << seed;
    }
}

TEST_F(Analyzer, TheExamplePassesASoundStreamAndNamesTheFaultOfAnother) {
    const std::string program = BuildPath("examples/analyze") + " ";
    EXPECT_EQ(RunCommand(program + Fixture("program.m2p")).status, 0);

    const CommandResult result =
        RunCommand(program + dir.Write("late.m2p",
                                       Join({ReadFile(Fixture("program.m2p")), Pack2(900000, 25200),
                                             PESPacket(gknAudio, 0, {}, Frame())})));
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.output.find(": audio stream 0xC0 (ISO_11172-3_audio_stream_1) underflows its "
                                 "STD buffer of 4096 bytes by 96 bytes at "),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("There is"), std::string::npos) << result.output;
}

}  // namespace
