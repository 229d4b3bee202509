// The analyzer's verdicts on the multiplexes of other programs, and on files cut anywhere, against
// an independent replay of the buffer model.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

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

// ffmpeg's, mplex's, GStreamer's and dvdauthor's, and those of our multiplexer.
constexpr Case gkCases[] = {
    {"system.m1s", "holds"},
    {"vcd.m1s", "holds"},
    {"tiny.m1s", "holds"},
    {"mpeg2-video.m1s", "holds"},
    {"no-preload.m1s", "holds"},
    {"program.m2p", "holds"},
    {"svcd.m2p", "holds"},
    {"dvd.m2p", "holds"},
    {"tiny.m2p", "holds"},
    {"tiny-late.m2p", "holds"},
    {"tiny-later.m2p", "holds"},
    {"long-packets.m2p", ""},
    {"dvd-title.vob", ""},
    {"mplex-vcd.m1s", ""},
    {"mplex-mpeg2.m2p", ""},
    {"mplex-svcd.m2p", ""},
    {"mplex-dvd.m2p", ""},
    {"mplex-dvd-nav.m2p", ""},
    {"gst-mpeg1.m2p", "underflow of E0"},
    {"gst-mpeg2.m2p", "underflow of E0"},
};

TEST(AnalyzerVerdicts, AgreeWithAnIndependentReplay) {
    for (const Case& each : gkCases) {
        SCOPED_TRACE(each.name);
        const std::string path = Fixture(each.name);
        const STDVerdict judged = JudgeSTD(ReadFile(path));
        const std::string analysed = AnalyzerBrief(path);
        EXPECT_EQ(analysed, judged.Brief());
        EXPECT_TRUE(analysed.starts_with(each.expected)) << analysed;
        std::printf("%-20s %-40s %-40s %lu %.6f\n", each.name, analysed.c_str(),
                    judged.Brief().c_str(), static_cast<unsigned long>(judged.bytes),
                    judged.seconds);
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
        const std::string name = std::string(cut.name) + "@" + std::to_string(cut.skip);
        SCOPED_TRACE(name);
        const Bytes whole = ReadFile(Fixture(cut.name));
        const auto begin = whole.begin() + static_cast<ptrdiff_t>(cut.skip);
        const Bytes part(begin, cut.keep ? begin + static_cast<ptrdiff_t>(cut.keep) : whole.end());
        const std::string path = dir.Write(name + "-" + std::to_string(cut.keep), part);
        const STDVerdict judged = JudgeSTD(part);
        EXPECT_TRUE(judged.error.empty()) << judged.error;
        const std::string analysed = AnalyzerBrief(path);
        EXPECT_EQ(analysed, judged.Brief());
        std::printf("%-22s %-40s %-40s %lu %.6f\n", name.c_str(), analysed.c_str(),
                    judged.Brief().c_str(), static_cast<unsigned long>(judged.bytes),
                    judged.seconds);
    }
}

}  // namespace
