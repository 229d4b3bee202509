#include "common/ksauparser.h"

#include <sstream>

#include "mpegparse/routing.h"
#include "support/locations.h"

namespace {

using namespace routing;

// PTS, DTS, size
using Units = std::vector<std::array<uint64_t, 3>>;

// A program stream, its demultiplexer, and a parser on one output.
struct ParserBench : Bench {
    ParserBench(Bytes bytes, uint8_t id, uint32_t bufferSize)
        : Bench(KSCMPEGStream::keTypeMPEG2Program, std::move(bytes)) {
        outputBufferSize = bufferSize;
        KSCMPEGStreamElementary& stream = AddOutput(id);
        parser.reset(KSCMPEGAUParser::NewByStream(&stream));
        EXPECT_OK(parser->AttachIn(&stream, nullptr));
        parser->DependUpon(router.get());
        log.DependUpon(parser.get());
    }

    bool Run() { return Bench::Run({parser.get()}); }

    Units Announced() const {
        Units units;
        uint64_t position = 0;
        for (const KSCMPEGAUDescriptor& unit : log.units) {
            EXPECT_EQ(unit.GetPosition(), position);
            position += unit.GetSize();
            units.push_back({unit.GetPTS().GetTicks(), unit.GetDTS().GetTicks(), unit.GetSize()});
        }
        return units;
    }

    std::unique_ptr<KSCMPEGAUParser> parser;
};

Units Probe(const std::string& path, const std::string& kind) {
    std::istringstream lines(RunCommand("ffprobe -v error -fflags +genpts -select_streams " + kind +
                                        " -show_entries packet=pts,dts,size -of csv=p=0 " + path)
                                 .output);
    Units units;
    for (std::string line; std::getline(lines, line);) {
        unsigned long pts = 0, dts = 0, size = 0;
        if (std::sscanf(line.c_str(), "%lu,%lu,%lu", &pts, &dts, &size) == 3)
            units.push_back({pts, dts, size});
    }
    return units;
}

Bytes Stamped(uint8_t id, uint64_t pts, uint64_t dts, const Bytes& payload) {
    return PESPacket(id, 0xC0, Join({Stamp(3, pts), Stamp(1, dts)}), payload);
}

TEST(AUParser, GivesAPictureTheStampsOfThePacketWithItsFirstByte) {
    // Every byte has a packet, which is stamped with its offset.
    const Bytes video = Join({SequenceHeader(), Picture(0, 30), Picture(1, 20), SequenceEnd()});
    Bytes stream = Pack2(0, 1);
    for (size_t at = 0; at < video.size(); ++at)
        stream = Join({stream, Stamped(gknVideo, 1000 + at, at, {video[at]})});
    for (const uint32_t bufferSize : {1, 5, 1000}) {
        ParserBench bench(stream, gknVideo, bufferSize);
        ASSERT_OK(bench.Run());
        EXPECT_EQ(bench.Announced(), (Units{{1000, 0, 42}, {1042, 42, 24}})) << bufferSize;
    }
}

TEST(AUParser, AgreesWithAnotherProbeOnSizesAndTimes) {
    for (const char* name : {"tiny.m2p", "tiny-late.m2p", "tiny-later.m2p"}) {
        // No sequence end code closes the last picture: the end of the stream does.
        const Units pictures = Probe(Fixture(name), "v");
        const Units frames = Probe(Fixture(name), "a");
        ASSERT_EQ(pictures.size(), 50u);
        ASSERT_EQ(frames.size(), 56u);

        for (const uint32_t size : {3, 4096}) {
            SCOPED_TRACE(testing::Message() << name << " in buffers of " << size);
            for (const uint8_t id : {gknVideo, gknAudio}) {
                ParserBench bench(ReadFile(Fixture(name)), id, size);
                bench.parser->EnableTimeCheck(TRUE);
                ASSERT_OK(bench.Run());
                EXPECT_EQ(bench.Announced(), id == gknVideo ? pictures : frames);
            }
        }
    }
}

// mplex stamps few of the pictures of 3:2 pull-down, in which every other frame is shown for three
// fields: the others decode a field and a half, or a frame, after the one before.
TEST(AUParser, CountsTheFieldsOfRepeatedFirstFieldsAsAnotherProbeDoes) {
    const std::string path = Fixture("mplex-pulldown.m2p");
    const Units probed = Probe(path, "v");
    ASSERT_EQ(probed.size(), 96u);
    ParserBench bench(ReadFile(path), gknVideo, 4096);
    ASSERT_OK(bench.Run());
    const Units announced = bench.Announced();
    ASSERT_EQ(announced.size(), probed.size());
    size_t repeats = 0;
    for (size_t n = 0; n < probed.size(); ++n) {
        EXPECT_EQ(announced[n][1], probed[n][1]) << "picture " << n;
        EXPECT_EQ(announced[n][2], probed[n][2]) << "picture " << n;
        repeats += n > 0 && probed[n][1] - probed[n - 1][1] == 4504;
    }
    EXPECT_GT(repeats, 0u);
}

TEST(AUParser, PredictsPictureTimesWithEitherScanAndAgainInASecondRun) {
    const Bytes video = Join({SequenceHeader(),
                              {0, 0, 1, 0xB8, 0, 8, 0, 0},
                              Picture(0, 44),
                              Picture(3, 32),
                              Picture(1, 16),
                              Picture(2, 48),
                              SequenceEnd()});
    const Bytes stream =
        Join({PESPacket(gknVideo, 0, {}, {}), Stamped(gknVideo, 4000, 400, video)});
    const Units expected{{4000, 400, 64}, {14800, 4000, 32}, {7600, 7600, 16}, {11200, 11200, 52}};

    for (const auto& [alignment, size] : {std::pair{1, 1}, {1, 5}, {16, 64}}) {
        ParserBench bench(stream, gknVideo, size);
        static_cast<KSCMPEGAUParserVideo&>(*bench.parser).SetAlignment(alignment);
        for (int run = 0; run < 2; ++run) {
            bench.log.units.clear();
            ASSERT_OK(bench.Run());
            EXPECT_EQ(bench.Announced(), expected) << alignment << " " << size;
        }
    }

    ParserBench cutHeader(stream, gknVideo, 12);
    static_cast<KSCMPEGAUParserVideo&>(*cutHeader.parser).SetAlignment(16);
    EXPECT_FAILS(cutHeader.Run(), keErrorEmpty);
}

TEST(AUParser, TakesLaterTimeStampsUnlessItIsToCheckThem) {
    const Bytes stream = Join({Stamped(gknAudio, 100, 100, Join({Frame(), Frame()})),
                               Stamped(gknAudio, 9000, 9000, Frame())});
    ParserBench trusting(stream, gknAudio, 50);
    ASSERT_OK(trusting.Run());
    EXPECT_EQ(trusting.Announced(), (Units{{100, 100, 96}, {2260, 2260, 96}, {9000, 9000, 96}}));

    ParserBench checking(stream, gknAudio, 50);
    checking.parser->EnableTimeCheck(TRUE);
    EXPECT_FAILS(checking.Run(), keErrorSyntax);
}

// The demultiplexer's step drives the parser first and swallows its failure. The failing header
// follows a frame of 96 bytes in a packet whose 19 bytes of header come first.
TEST(AUParser, ReportsAFailureToItsOwnDriverWithoutParsingTheBufferAgain) {
    const std::pair<Bytes, const char*> cases[] = {
        {{0xFF, 0xF5, 0x14, 0}, "Missing audio frame header sync"},
        {{0xFF, 0xFD, 0x04, 0}, "Audio frame header is corrupt"},
        {{0xFF, 0xF9, 0x14, 0}, "Audio frame header is corrupt"},
    };
    for (const auto& [header, text] : cases) {
        ParserBench bench(Stamped(gknAudio, 0, 0, Join({Frame(), header})), gknAudio, 1000);
        EXPECT_FAILS(bench.Run(), keErrorSyntax);
        EXPECT_EQ(LastExtra(), std::string(text) +
                                   ", stream 0xC0, at byte 96 of its payload, in the packet whose "
                                   "payload begins at byte 19");
        EXPECT_EQ(bench.log.units.size(), 1u);
    }
}

TEST(AUParser, NeedsAStreamAndItsPacketsAndLeavesAKeptBufferAlone) {
    struct Keeper : KSCCollaborator {
        boolean_t ProviderChanged(KSCCollaborator*, teKSClassID id, int change, uint32_t, uintptr_t,
                                  void* data) override {
            if (id == keClassMPEGAUParser && change == keAUParserBufferEvent)
                (kept = static_cast<KSCBuffer*>(data))->Dispatch(TRUE);
            return TRUE;
        }
        KSCBuffer* kept = nullptr;
    } keeper;

    KSCMPEGStreamPrivate2 other(0, 0);
    EXPECT_EQ(KSCMPEGAUParser::NewByStream(&other), nullptr);
    KSCMPEGStreamAudio stream(2, 100);
    KSCMPEGAUParserAudio parser;
    EXPECT_FAILS(parser.Initialize(), keErrorWrongState);

    keeper.DependUpon(&parser);
    ASSERT_OK(parser.AttachIn(&stream, nullptr));
    PutBuffer(stream, {0xFF, 0xFD, 0x14, 0});
    ASSERT_OK(Step({&parser}));
    ASSERT_NE(keeper.kept, nullptr);
    EXPECT_EQ(keeper.kept->GetFullness(), 4u);

    PutBuffer(stream, Bytes(92, 0));
    EXPECT_FAILS(parser.Process(), keErrorEmpty);
}

}  // namespace
