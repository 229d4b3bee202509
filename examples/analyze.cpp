// Checks that no decoder buffer of a system or program stream overflows or underflows, and says
// where the first one broke.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/ksanalyzer.h"
#include "common/ksextract.h"
#include "example.h"

namespace {

constexpr int gknExitBreach = 3;

constexpr const char* gkszUsage =
    "FILE\n"
    "Checks that no decoder buffer of the system or program stream in FILE overflows or\n"
    "underflows. Exits 0 when none does, 3 when one does, and 1 when FILE cannot be analysed.";

constexpr uint32_t gknBufferCount = 2;
constexpr uint32_t gknBufferSize = 128 * 1024;

constexpr uint32_t gknFirstVideoStream = 0xE0;
constexpr uint32_t gknFirstAudioStream = 0xC0;

const char* KindOf(uint32_t streamID) {
    return streamID >= gknFirstVideoStream   ? "video"
           : streamID >= gknFirstAudioStream ? "audio"
                                             : "private";
}

constexpr const char* gkszPredicted =
    "decoding times predicted from 0, since no time stamp came for its first units";

// As in "video stream 0xE0 (ISO_13818-2_video_stream_1) overflows its STD buffer of 237568 bytes
// by 1431 bytes at 0.766796 s, byte 57575 of the file".
std::string Describe(const KSCMPEGStreamAnalyzer::trBreach& breach) {
    const char* kind = KindOf(breach.streamID);
    char line[400];
    std::snprintf(line, sizeof line,
                  "%s stream 0x%02X (%s) %s its STD buffer of %u bytes by %llu bytes at %.6f s, "
                  "byte %llu of the file",
                  kind, breach.streamID, breach.streamName,
                  breach.isOverflow ? "overflows" : "underflows", breach.bufferSize,
                  static_cast<unsigned long long>(breach.bytes), breach.seconds,
                  static_cast<unsigned long long>(breach.offset));
    return breach.timePredicted ? std::string(line) + ", with " + gkszPredicted : line;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line(argc, argv, gkszUsage, 1, 1);
    if (line.Done())
        return *line.Done();
    const char* path = line.Operand(0);
    FindDataDirectory();

    const std::unique_ptr<KSCMPEGStream> stream(
        kscNewByAutoDetect(path, gknBufferCount, gknBufferSize));
    if (!stream)
        return FailOn(path, gkszNoMPEGStream);
    if (!stream->IsMultiplexed())
        return Fail(path, "The file holds no system or program stream");

    // The analyzer owns the file, and reads it into the stream as the run goes along.
    KSCMPEGStreamAnalyzer analyzer;
    analyzer.EnableVerify(TRUE);
    if (!analyzer.AttachIn(stream.get(), new KSCFileBinary(path)) || !analyzer.Start())
        return FailOn(path);
    while (analyzer.IsMore()) {
        if (analyzer.Process())
            continue;
        // A step that finds a breach stops there.
        if (const KSCMPEGStreamAnalyzer::trBreach* breach = analyzer.GetBreach()) {
            Fail(path, Describe(*breach));
            return gknExitBreach;
        }
        return FailOn(path);
    }
    const std::vector<uint32_t> predicted = analyzer.GetStreamsWithPredictedTimes();
    if (!analyzer.Stop() || !analyzer.Close())
        return FailOn(path);

    std::cout << "No STD buffer overflows or underflows\n";
    for (const uint32_t id : predicted)
        std::cout << "The " << KindOf(id) << " stream 0x" << std::hex << std::uppercase << id
                  << std::dec << " has its " << gkszPredicted << "\n";
    return EXIT_SUCCESS;
}
