// The analyzer's verdicts on the multiplexes of other programs, and on files cut anywhere, against
// an independent replay of the buffer model.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "common/ksanalyzer.h"
#include "common/ksextract.h"
#include "mpegparse/stdjudge.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/pools.h"

namespace {

// In the judge's words.
std::string AnalyzerBrief(const std::string& path) {
    const std::unique_ptr<KSCMPEGStream> stream(kscNewByAutoDetect(path.c_str(), 4, 32768));
    if (!stream)
        return "not recognised";
    KSCMPEGStreamAnalyzer analyzer;
    analyzer.EnableVerify(TRUE);
    EXPECT_OK(analyzer.AttachIn(stream.get(), new KSCFileBinary(path.c_str())));
    ResetError();
    if (RunToEnd({&analyzer}))
        return "holds";
    const KSCMPEGStreamAnalyzer::trBreach* breach = analyzer.GetBreach();
    if (!breach)
        return "cannot judge: " + LastMessage();
    STDVerdict verdict;
    verdict.holds = false;
    verdict.overflow = breach->isOverflow;
    verdict.streamID = static_cast<int>(breach->streamID);
    verdict.offset = breach->offset;
    return verdict.Brief();
}

struct Case {
    const char* name;
    const char* expected;  // "holds", or the start of the verdict
};

// ffmpeg's, mplex's, GStreamer's and dvdauthor's. The verdicts of mplex on streams that it did not
// encode are whatever the replay finds.
constexpr Case gkCases[] = {
    {"system.m1s", "holds"},
    {"vcd.m1s", "holds"},
    {"vcd-1000.m1s", "holds"},
    {"vcd-777.m1s", "holds"},
    {"vcd-32k.m1s", "holds"},
    {"packets-300.m1s", "holds"},
    {"tiny.m1s", "holds"},
    {"mpeg2-video.m1s", "holds"},
    {"no-preload.m1s", "holds"},
    {"program.m2p", "holds"},
    {"default-vob.m2p", "holds"},
    {"default-dvd.m2p", "holds"},
    {"svcd.m2p", "holds"},
    {"dvd.m2p", "holds"},
    {"dvd-title.vob", "holds"},
    {"tiny.m2p", "holds"},
    {"tiny-late.m2p", "holds"},
    {"tiny-later.m2p", "holds"},
    {"vob-default.m2p", "holds"},
    {"lpcm.m2p", "holds"},
    {"long-packets.m2p", ""},
    {"mplex-vcd.m1s", ""},
    {"mplex-mpeg2.m2p", ""},
    {"mplex-svcd.m2p", ""},
    {"mplex-dvd.m2p", ""},
    {"mplex-dvd-nav.m2p", ""},
    {"mplex-dvd-title.vob", "underflow of E0"},
    {"gst-mpeg1.m2p", "underflow of E0"},
    {"gst-mpeg2.m2p", "underflow of E0"},
};

void ExpectAgreement(const std::string& name, const std::string& path, const char* expected) {
    SCOPED_TRACE(name);
    const STDVerdict judged = JudgeSTD(ReadFile(path));
    EXPECT_TRUE(judged.error.empty()) << judged.error;
    const std::string analysed = AnalyzerBrief(path);
    EXPECT_EQ(analysed, judged.Brief());
    EXPECT_TRUE(analysed.starts_with(expected)) << analysed;
}

TEST(AnalyzerVerdicts, AgreeWithAnIndependentReplay) {
    for (const Case& each : gkCases)
        ExpectAgreement(each.name, Fixture(each.name), each.expected);
}

// Without its system headers, which become padding, only the first packet of each stream says how
// large its buffer is.
TEST(AnalyzerVerdicts, AgreeOnAFileWhosePacketsAloneDeclareTheBuffers) {
    Bytes file = ReadFile(Fixture("default-vob.m2p"));
    size_t headers = 0;
    for (size_t at = 0; at + 6 < file.size(); ++at) {
        if (file[at] != 0 || file[at + 1] != 0 || file[at + 2] != 1 || file[at + 3] != 0xBB)
            continue;
        const size_t length = size_t{file[at + 4]} << 8 | file[at + 5];
        file[at + 3] = 0xBE;
        std::fill_n(file.begin() + static_cast<ptrdiff_t>(at + 6), length, 0xFF);
        ++headers;
    }
    ASSERT_GT(headers, 0u);
    const TempDir dir;
    ExpectAgreement("default-vob.m2p without system headers", dir.Write("no-headers.m2p", file),
                    "holds");
}

// At the least rate that the multiplexer accepts, which it takes when given none.
TEST(AnalyzerVerdicts, PassTheOutputsOfOurMultiplexer) {
    const TempDir dir;
    const struct {
        const char* name;
        const char* inputs;
    } outputs[] = {
        {"mpeg1.m1s", "mpeg1.mpv 44k.mpa"},     {"no-b.m1s", "mpeg1-no-b.mpv 32k.mpa"},
        {"tiny.m1s", "tiny.mpv 32k.mpa"},       {"mpeg2.m2p", "mpeg2.mpv 48k.mpa"},
        {"svcd.m2p", "mpeg2-svcd.mpv 44k.mpa"}, {"vbr.m2p", "mpeg2-vbr.mpv 48k.mpa"},
        {"tiny.m2p", "tiny.mpv 32k.mpa"},
    };
    for (const auto& each : outputs) {
        std::string command = BuildPath("examples/mux") + " " + dir.Path(each.name);
        std::istringstream inputs(each.inputs);
        for (std::string input; inputs >> input;)
            command += " " + Fixture(input);
        const CommandResult made = RunCommand(command);
        ASSERT_EQ(made.status, 0) << made.output;
        ExpectAgreement(each.name, dir.Path(each.name), "holds");
    }
}

// Cut where no pack, packet, picture or frame begins, as `dd skip=` would; and at the end.
TEST(AnalyzerVerdicts, AgreeOnFilesCutAnywhere) {
    const struct {
        const char* name;
        size_t skip;
        size_t keep;  // 0 for all the rest
    } cuts[] = {
        {"program.m2p", 100001, 0},  {"program.m2p", 7, 0},     {"program.m2p", 333333, 0},
        {"vcd.m1s", 77777, 0},       {"svcd.m2p", 123457, 0},   {"dvd.m2p", 250001, 0},
        {"mplex-dvd.m2p", 99999, 0}, {"tiny.m2p", 1001, 0},     {"dvd-title.vob", 500001, 0},
        {"program.m2p", 0, 654321},  {"vcd.m1s", 4001, 300001},
    };
    const TempDir dir;
    for (const auto& cut : cuts) {
        const Bytes whole = ReadFile(Fixture(cut.name));
        const auto begin = whole.begin() + static_cast<ptrdiff_t>(cut.skip);
        const Bytes part(begin, cut.keep ? begin + static_cast<ptrdiff_t>(cut.keep) : whole.end());
        const std::string name =
            std::string(cut.name) + "@" + std::to_string(cut.skip) + "+" + std::to_string(cut.keep);
        ExpectAgreement(name, dir.Write(name, part), "");
    }
}

}  // namespace
