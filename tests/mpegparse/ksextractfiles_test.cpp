// Auto-detection of files that another multiplexer made. The expected values are those that
// scripts/make-fixtures asks ffmpeg for.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/ksextract.h"
#include "mpegparse/describe.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

using Settings = KSCMPEGStreamSettings;
using testing::IsSubstring;

// The caller owns the stream, which is null if nothing is recognised or the file cannot be read.
// The stream gets two buffers of 4096 bytes.
std::unique_ptr<KSCMPEGStream> Open(const std::string& path) {
    return std::unique_ptr<KSCMPEGStream>(kscNewByAutoDetect(path.c_str(), 2, 4096));
}

constexpr uint32_t gknVariable = KSCMPEGBitRate::Variable().bps();
// Marks a rate that the table does not fix. For program and MPEG-1 system streams it is replaced
// by the rate the file declares, and for transport streams it is not compared.
constexpr uint32_t gknMultiplexersChoice = 0;

// In units of 400 bit/s, as the first pack header and the first system header of a file declare
// them (ISO 11172-1, 2.4.3.2 and 2.4.3.3; ISO 13818-1, 2.5.3.3 and 2.5.3.5).
struct trDeclaredRates {
    // Zero means not found yet, so the first nonzero value of each kind is kept.
    uint32_t mux = 0;
    uint32_t bound = 0;
};

// Reads the rates straight from the bytes, without the library's parser, so that the two can be
// compared.
trDeclaredRates DeclaredRates(const Bytes& file) {
    trDeclaredRates rates;
    // The deepest read is field[8], at + 12, which the margin of 16 bytes keeps inside the file. A
    // file that lacks one of the headers is searched to its end.
    for (size_t at = 0; at + 16 <= file.size() && !(rates.mux && rates.bound); ++at) {
        if (file[at] != 0 || file[at + 1] != 0 || file[at + 2] != 1)
            continue;
        const uint8_t* field = &file[at + 4];
        // An MPEG-2 pack header begins with the bits 01, an MPEG-1 one with 0010. The value is
        // used for packs only.
        const bool mpeg2 = field[0] >> 6 == 1;
        if (file[at + 3] == 0xBA && !rates.mux) {
            // The 22 bits of the rate lie differently in the two forms. An MPEG-2 pack of 5000
            // units has 0, 78 and 35 here: 78 << 6 | 35 >> 2 = 4992 + 8.
            rates.mux = mpeg2 ? field[6] << 14 | field[7] << 6 | field[8] >> 2
                              : (field[5] & 0x7F) << 15 | field[6] << 7 | field[7] >> 1;
        } else if (file[at + 3] == 0xBB && !rates.bound) {
            // The first two bytes are the header's length, so the bound starts at the third. For
            // 5000 units the bytes are 0x80, 39 and 17: 39 << 7 | 17 >> 1 = 4992 + 8.
            rates.bound = (field[2] & 0x7F) << 15 | field[3] << 7 | field[4] >> 1;
        }
    }
    return rates;
}

struct trSample {
    const char* file;
    Settings::tkeType type;
    // A rate in bit/s, or one of the two constants above for a variable rate or one left to the
    // multiplexer.
    uint32_t bitsPerSecond;
    // Compared as a whole, so an additional stream or another order fails too. Streams of a
    // transport stream also name their PID.
    std::vector<std::string> streams;
};

TEST(AutoDetect, RecognisesFilesOfAnotherMultiplexer) {
    const trSample samples[] = {
        {"mpeg1.mpv", Settings::keTypeVideo, 1150000, {"E0 352x288 25000"}},
        {"mpeg1-no-b.mpv", Settings::keTypeVideo, 1800000, {"E0 352x240 23976"}},
        {"mpeg2.mpv", Settings::keTypeVideo, 4000000, {"E0 720x576 25000"}},
        {"mpeg2-vbr.mpv", Settings::keTypeVideo, gknVariable, {"E0 720x480 29970"}},
        {"32k.mpa", Settings::keTypeAudio, 96000, {"C0 layer 2 32000 96000"}},
        {"48k.mpa", Settings::keTypeAudio, 384000, {"C0 layer 2 48000 384000"}},
        {"tagged.mp3", Settings::keTypeAudio, 128000, {"C0 layer 3 44100 128000"}},
        {"system.m1s",
         Settings::keTypeMPEG1System,
         gknMultiplexersChoice,
         {"C0 layer 2 44100 224000", "E0 352x288 25000"}},
        // Its first system header lists only the video.
        {"vcd.m1s",
         Settings::keTypeMPEG1System,
         1411200,
         {"C0 layer 2 44100 224000", "E0 352x288 25000"}},
        {"program.m2p",
         Settings::keTypeMPEG2Program,
         gknMultiplexersChoice,
         {"C0 layer 2 48000 384000", "E0 720x576 25000"}},
        {"svcd.m2p",
         Settings::keTypeMPEG2Program,
         gknMultiplexersChoice,
         {"C0 layer 2 44100 224000", "E0 480x576 25000"}},
        // Its system header lists wildcards, and its AC-3 and navigation are private streams.
        {"dvd.m2p",
         Settings::keTypeMPEG2Program,
         10080000,
         {"C0 layer 2 48000 384000", "E0 720x480 29970"}},
        {"transport.m2t",
         Settings::keTypeMPEG2Transport,
         5000000,
         {"C0 layer 2 48000 384000 PID 101", "E0 720x576 25000 PID 100"}},
        // Its mean rate is judged with the other streams of no constant rate.
        {"variable.m2t",
         Settings::keTypeMPEG2Transport,
         gknMultiplexersChoice,
         {"C0 layer 2 44100 224000 PID 101", "E0 720x480 29970 PID 100"}},
        {"two-audio.m2t",
         Settings::keTypeMPEG2Transport,
         5200000,
         {"C0 layer 2 32000 96000 PID 102", "C0 layer 2 48000 384000 PID 101",
          "E0 720x576 25000 PID 100"}},
    };
    for (const trSample& sample : samples) {
        SCOPED_TRACE(sample.file);
        const auto stream = Open(Fixture(sample.file));
        ASSERT_OK(stream);
        EXPECT_EQ(stream->GetType(), sample.type);
        EXPECT_EQ(StreamsOf(*stream), sample.streams);
        EXPECT_EQ(stream->GetBufferCount(), 2u);
        EXPECT_EQ(stream->GetCapacity(), 2u * 4096);

        // A measured rate is rounded up, and so can come out a unit high.
        const uint32_t slack = sample.type == Settings::keTypeMPEG2Transport ? 400 : 0;
        uint32_t bitsPerSecond = sample.bitsPerSecond;
        // Null for a bare audio or video stream, which has no system layer and so no declared
        // rates to compare.
        const auto* system = KSCMPEGStreamSystem::TypeSafeDownCast(stream.get());
        if (system && sample.type != Settings::keTypeMPEG2Transport) {
            const trDeclaredRates declared = DeclaredRates(ReadFile(Fixture(sample.file)));
            // Checked even where the table gives a rate of its own, since the bound is a separate
            // field from the mux rate.
            EXPECT_EQ(system->GetSystemSettings().GetMuxRateBound().GetUnits(), declared.bound);
            if (bitsPerSecond == gknMultiplexersChoice)
                bitsPerSecond = declared.mux * KSCMPEGBitRate::gknBitsPerUnit;
        }
        // Still unset only for a transport stream whose rate the table leaves open. Elsewhere the
        // slack is 0 outside transport streams, so the rate has to match exactly.
        if (bitsPerSecond != gknMultiplexersChoice) {
            EXPECT_NEAR(stream->GetCommonSettings().GetBitRate().bps(), bitsPerSecond, slack);
        }
    }
    // Detection tries several types on each file, and none of these attempts may leave an error
    // behind.
    EXPECT_EQ(LastError(), keErrorNone) << LastMessage();
}

TEST(AutoDetect, AnswersNullWithoutAnErrorForOtherFiles) {
    // Deletes its files when it goes out of scope, so it has to outlive the loop.
    const TempDir folder;
    for (const std::string& path : {Fixture("tone.wav"), Fixture("tone.ac3"),
                                    folder.Write("empty", ""), folder.Write("text", "Good day")}) {
        SCOPED_TRACE(path);
        // Null alone does not tell an unknown format from a failure. Callers need the error state
        // for that, and it must stay clear here, even for an empty file.
        EXPECT_FAILS(Open(path), keErrorNone);
    }
}

TEST(AutoDetect, ReportsAFileThatCannotBeReadAndBuffersThatCannotBeHad) {
    const TempDir folder;
    EXPECT_FAILS(Open(folder.Path("absent")), keErrorOpen);
    // Gets past opening and fails at the first read, which has an error of its own.
    EXPECT_FAILS(Open("nul:"), keErrorRead);
    // 0x10000 buffers of 0x10000 bytes make 2^32 bytes, a product that would wrap to 0 in 32 bits
    // and pass for a tiny request.
    EXPECT_FAILS(kscNewByAutoDetect(Fixture("44k.mpa").c_str(), 0x10000, 0x10000), keErrorNoMemory);
}

TEST(InspectExample, PrintsTheSettingsOrSaysWhyNot) {
    const auto inspect = [](const std::string& path) {
        // Starting in the root directory shows that the program does not depend on the directory
        // it is called from.
        return RunCommand("cd / && " + BuildPath("examples/inspect") + " " + path);
    };

    std::ostringstream printed;
    // The expected text comes from the library itself, so the example has to print these settings
    // and nothing else.
    Open(Fixture("vcd.m1s"))->PrintfSettings(printed);
    const CommandResult found = inspect(Fixture("vcd.m1s"));
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.output, printed.str());

    const CommandResult unknown = inspect(Fixture("tone.wav"));
    EXPECT_EQ(unknown.status, 1);
    EXPECT_PRED_FORMAT2(IsSubstring, "no MPEG stream", unknown.output);

    // The text comes from the data directory, which the program has to find.
    EXPECT_FAILS(Open("/absent"), keErrorOpen);
    const CommandResult absent = inspect("/absent");
    EXPECT_EQ(absent.status, 1);
    // One line, without the place in the library.
    std::string message = LastMessage();
    // Cuts the message from the place to its end. This comes before the line breaks are replaced,
    // because the text searched for starts with one, and erase throws if it is not found.
    message.erase(message.find("\n(at "));
    std::replace(message.begin(), message.end(), '\n', ' ');
    EXPECT_EQ(absent.output, "inspect: /absent: " + message + "\n");
}

}  // namespace
