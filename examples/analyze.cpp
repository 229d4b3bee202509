// Checks that no decoder buffer of a system or program stream overflows or underflows.
// Unless its packets say otherwise, video is held to the nominal buffer for its VBV size (46 kB for
// a Video CD), even where the system header asks for more.
#include <iostream>
#include <memory>

#include "common/ksanalyzer.h"
#include "common/ksextract.h"
#include "example.h"

namespace {

constexpr uint32_t gknBufferCount = 2;
constexpr uint32_t gknBufferSize = 128 * 1024;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return Usage("analyze FILE");
    FindDataDirectory();

    const std::unique_ptr<KSCMPEGStream> stream(
        kscNewByAutoDetect(argv[1], gknBufferCount, gknBufferSize));
    if (!stream || !stream->IsMultiplexed())
        return Fail("The file holds no system or program stream");

    // The analyzer owns the file, and reads it into the stream as the run goes along.
    KSCMPEGStreamAnalyzer analyzer;
    analyzer.EnableVerify(TRUE);
    if (!analyzer.AttachIn(stream.get(), new KSCFileBinary(argv[1])) || !analyzer.Run())
        return Fail();

    std::cout << "No STD buffer overflows or underflows\n";
    return EXIT_SUCCESS;
}
