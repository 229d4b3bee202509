// The analyzer's verdicts on the multiplexes of other programs, and on files cut anywhere, against
// an independent replay of the buffer model.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "common/ksanalyzer.h"
#include "common/ksextract.h"
#include "mpegparse/stdjudge.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/pools.h"

namespace {

// In the judge's terms.
STDVerdict AnalyzerVerdict(const std::string& path) {
    STDVerdict verdict;
    const std::unique_ptr<KSCMPEGStream> stream(kscNewByAutoDetect(path.c_str(), 4, 32768));
    if (!stream) {
        verdict.error = "not recognised";
        return verdict;
    }
    KSCMPEGStreamAnalyzer analyzer;
    analyzer.EnableVerify(TRUE);
    EXPECT_OK(analyzer.AttachIn(stream.get(), new KSCFileBinary(path.c_str())));
    ResetError();
    if (RunToEnd({&analyzer}))
        return verdict;
    const KSCMPEGStreamAnalyzer::trBreach* breach = analyzer.GetBreach();
    if (!breach) {
        verdict.error = LastMessage();
        return verdict;
    }
    verdict.holds = false;
    verdict.overflow = breach->isOverflow;
    verdict.streamID = static_cast<int>(breach->streamID);
    verdict.offset = breach->offset;
    verdict.bytes = breach->bytes;
    verdict.bufferSize = breach->bufferSize;
    verdict.seconds = breach->seconds;
    return verdict;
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
    const STDVerdict verdict = AnalyzerVerdict(path);
    const std::string analysed = verdict.Brief();
    EXPECT_EQ(analysed, judged.Brief());
    EXPECT_TRUE(analysed.starts_with(expected)) << analysed;
    // To the byte and the microsecond.
    EXPECT_EQ(verdict.bytes, judged.bytes) << analysed;
    EXPECT_NEAR(verdict.seconds, judged.seconds, 1e-6) << analysed;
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

// ISO 13818-1, 2.5.3.3: the 33 bits of system_clock_reference_base after the pack start code,
// between their markers.
Bytes DelayLastPack(Bytes file, uint64_t ticks) {
    size_t at = file.size() - 4;
    while (at > 0 &&
           !(file[at] == 0 && file[at + 1] == 0 && file[at + 2] == 1 && file[at + 3] == 0xBA))
        --at;
    uint8_t* scr = file.data() + at + 4;
    const auto bits = [&](size_t byte, int shift, uint32_t mask) -> uint64_t {
        return scr[byte] >> shift & mask;
    };
    uint64_t base = bits(0, 3, 7) << 30 | bits(0, 0, 3) << 28 | bits(1, 0, 0xFF) << 20 |
                    bits(2, 3, 0x1F) << 15 | bits(2, 0, 3) << 13 | bits(3, 0, 0xFF) << 5 |
                    bits(4, 3, 0x1F);
    base += ticks;
    scr[0] = static_cast<uint8_t>((scr[0] & 0xC4) | (base >> 30 & 7) << 3 | (base >> 28 & 3));
    scr[1] = static_cast<uint8_t>(base >> 20);
    scr[2] = static_cast<uint8_t>((scr[2] & 0x04) | (base >> 15 & 0x1F) << 3 | (base >> 13 & 3));
    scr[3] = static_cast<uint8_t>(base >> 5);
    scr[4] = static_cast<uint8_t>((scr[4] & 0x07) | (base & 0x1F) << 3);
    return file;
}

// The PTS and DTS of the first PES packet of each of those streams become stuffing at the end of
// its header, as if the multiplexer had never written them.
Bytes Unstamped(Bytes file, std::vector<uint8_t> ids) {
    for (size_t at = 0; at + 9 < file.size() && !ids.empty();) {
        if (file[at] != 0 || file[at + 1] != 0 || file[at + 2] != 1) {
            ++at;
            continue;
        }
        const uint8_t code = file[at + 3];
        if (code == 0xBA) {
            at += 14 + (file[at + 13] & 7);
            continue;
        }
        const size_t length = size_t{file[at + 4]} << 8 | file[at + 5];
        const auto id = std::find(ids.begin(), ids.end(), code);
        if (id != ids.end() && file[at + 7] & 0x80) {
            const size_t stamps = file[at + 7] & 0x40 ? 10 : 5;
            const auto fields = file.begin() + static_cast<ptrdiff_t>(at + 9);
            const auto end = fields + file[at + 8];
            std::rotate(fields, fields + static_cast<ptrdiff_t>(stamps), end);
            std::fill(end - static_cast<ptrdiff_t>(stamps), end, 0xFF);
            file[at + 7] &= 0x3F;
            ids.erase(id);
        }
        at += 6 + length;
    }
    return file;
}

// Each stream's last unit is judged, the units before its first time stamp take their times back
// from it, and a picture's period counts the fields that it is shown for. The judge's times come
// from ffprobe.
TEST(AnalyzerVerdicts, AgreeOnTheLastPictureUnstampedUnitsAndRepeatedFields) {
    const struct {
        const char* name;
        Bytes file;
        const char* expected;
        double seconds;  // of the breach
        int status;      // of the example
    } rows[] = {
        // ffprobe decodes the last picture at 0.58 s.
        {"three-pictures.m2p with its last pack 20 ms late",
         DelayLastPack(ReadFile(Fixture("three-pictures.m2p")), 1800), "underflow of E0", 0.58, 3},
        {"default-dvd.m2p with its first video and audio packets unstamped",
         Unstamped(ReadFile(Fixture("default-dvd.m2p")), {0xE0, 0xC0}), "holds", 0, 0},
        {"dvd-5000k.m2p with its first video packet unstamped",
         Unstamped(ReadFile(Fixture("dvd-5000k.m2p")), {0xE0}), "underflow of E0", 0.62, 3},
        {"mplex-pulldown.m2p", ReadFile(Fixture("mplex-pulldown.m2p")), "holds", 0, 0},
    };
    const TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.Write("row.m2p", row.file);
        ExpectAgreement(row.name, path, row.expected);
        const STDVerdict judged = JudgeSTD(row.file);
        const STDVerdict analysed = AnalyzerVerdict(path);
        EXPECT_NEAR(judged.seconds, row.seconds, 1e-9);
        EXPECT_NEAR(analysed.seconds, row.seconds, 1e-9);
        EXPECT_EQ(analysed.bytes, judged.bytes);
        EXPECT_EQ(RunCommand(BuildPath("examples/analyze") + " " + path).status, row.status);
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
