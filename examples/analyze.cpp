// Checks that no decoder buffer of a system or program stream overflows or underflows.
// Unless its packets say otherwise, video is held to the nominal buffer for its VBV size (46 kB for
// a Video CD), even where the system header asks for more.
#include <iostream>
#include <memory>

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
        return FailOn(path, "The file holds no MPEG stream of a known type");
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
        // A step that finds a breach stops there, and leaves the buffers as they were.
        const std::string why = LibraryError();
        const bool breach = !analyzer.Verify();
        Fail(path, why);
        return breach ? gknExitBreach : EXIT_FAILURE;
    }
    if (!analyzer.Stop() || !analyzer.Close())
        return FailOn(path);

    std::cout << "No STD buffer overflows or underflows\n";
    return EXIT_SUCCESS;
}
