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

// ISO 13818-2, 6.2.2.3 and 6.2.3.1, most significant bit first.
Bytes Bits(uint64_t value, int bytes) {
    Bytes out;
    for (int n = bytes - 1; n >= 0; --n)
        out.push_back(static_cast<uint8_t>(value >> (8 * n)));
    return out;
}

// Main profile at main level, interlaced, 4:2:0, and not of low delay.
Bytes SequenceExtension() {
    return Join({{0, 0, 1, 0xB5},
                 Bits(uint64_t{1} << 44 | uint64_t{0x48} << 36 | uint64_t{1} << 33 | 1 << 16, 6)});
}

enum : uint32_t { keI = 1, keP = 2, keB = 3, keTop = 1, keFrame = 3 };

// A picture with its coding extension, and a slice.
Bytes CodedPicture(uint32_t type, uint32_t structure, bool topFirst, bool repeat) {
    const uint64_t extension = uint64_t{8} << 36 | uint64_t{0xFFFF} << 20 |
                               uint64_t{structure} << 16 | uint64_t{topFirst} << 15 |
                               uint64_t{repeat} << 9;
    return Join({{0, 0, 1, 0},
                 Bits(type << 19 | 0xFFFF << 3, 4),
                 {0, 0, 1, 0xB5},
                 Bits(extension, 5),
                 {0, 0, 1, 1},
                 Bytes(20, 0x55)});
}

// At 25 frames a second a field is 1800 ticks. Each picture waits for the frame shown before it:
// a B frame for itself, a reference frame for the reference frame before it, for two fields, or for
// three where it repeats its first field. A field picture's frame begins to be shown after one.
TEST(AUParser, CountsTheFieldsThatEachFrameIsShownFor) {
    const Bytes video = Join({
        SequenceHeader(),
        SequenceExtension(),
        CodedPicture(keI, keFrame, true, false),    // at 0, then 2 fields, none being shown
        CodedPicture(keP, keFrame, true, true),     // at 3600, then the I frame's 2
        CodedPicture(keB, keFrame, true, true),     // at 7200, then its own 3
        CodedPicture(keB, keFrame, false, false),   // at 12600, then its own 2
        CodedPicture(keP, keTop, true, false),      // at 16200, then 1 of the P frame's 3
        CodedPicture(keP, keTop + 1, true, false),  // at 18000, then the other 2
        CodedPicture(keB, keFrame, true, false),    // at 21600
        SequenceEnd(),
    });
    ParserBench bench(Stamped(gknVideo, 3600, 0, video), gknVideo, 7);
    ASSERT_OK(bench.Run());
    std::vector<uint64_t> times;
    for (const auto& unit : bench.Announced())
        times.push_back(unit[1]);
    EXPECT_EQ(times, (std::vector<uint64_t>{0, 3600, 7200, 12600, 16200, 18000, 21600}));
}

// Frames of 2160 ticks. Those before the first stamp take their times back from it; without one,
// or past the wait's bound, they count from 0, and the parser says so.
TEST(AUParser, TakesTimesBackFromTheFirstStampOrCountsThemFromZero) {
    const auto dtsOf = [](const Units& units) {
        std::vector<uint64_t> times;
        for (const auto& unit : units)
            times.push_back(unit[1]);
        return times;
    };
    const Bytes two = Join({Frame(), Frame()});
    ParserBench late(
        Join({PESPacket(gknAudio, 0, {}, two), Stamped(gknAudio, 9000, 9000, Frame())}), gknAudio,
        50);
    ASSERT_OK(late.Run());
    EXPECT_EQ(dtsOf(late.Announced()), (std::vector<uint64_t>{4680, 6840, 9000}));
    EXPECT_FALSE(late.parser->IsTimePredicted());

    ParserBench none(PESPacket(gknAudio, 0, {}, Join({two, Frame()})), gknAudio, 50);
    ASSERT_OK(none.Run());
    EXPECT_EQ(dtsOf(none.Announced()), (std::vector<uint64_t>{0, 2160, 4320}));
    EXPECT_TRUE(none.parser->IsTimePredicted());

    const size_t many = KSCMPEGAUParser::gknUnstampedUnitsMax;
    constexpr int framesInAPacket = 64;
    Bytes unstamped;
    for (size_t frame = 0; frame < many; frame += framesInAPacket)
        unstamped =
            Join({unstamped, PESPacket(gknAudio, 0, {}, Repeated(Frame(), framesInAPacket))});
    ParserBench bound(Join({unstamped, Stamped(gknAudio, 100, 100, Frame())}), gknAudio, 4096);
    ASSERT_OK(bound.Run());
    const std::vector<uint64_t> times = dtsOf(bound.Announced());
    ASSERT_EQ(times.size(), many + 1);
    EXPECT_EQ(times[many - 1], (many - 1) * 2160);
    EXPECT_EQ(times[many], 100u);
    EXPECT_TRUE(bound.parser->IsTimePredicted());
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
