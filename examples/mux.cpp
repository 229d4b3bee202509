// Multiplexes video and audio files into a system, program or transport stream.
#include <mpgkit.h>

#include <span>

#include "example.h"

namespace {

constexpr unsigned int gknBufferCount = 4;
constexpr unsigned int gknBufferSize = 256 * 1024;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || TypeOf(argv[1]) < keStreamMPEG1System)
        return Usage("mux OUT IN...  (OUT ends in .m1s, .m2p or .m2t)");
    FindDataDirectory();
    const char* output = argv[1];

    // The inputs come first, so that a mistake in them leaves an existing output as it is.
    KSTKCMPEGMultiplexer multiplexer(TypeOf(output));
    for (const char* input : std::span(argv + 2, argv + argc)) {
        if (IsSameFile(input, output))
            return Fail("The output cannot be an input too");
        if (!multiplexer.Open(input, gknBufferCount, gknBufferSize))
            return FailOn(input);
    }
    if (!multiplexer.Create(output, gknBufferCount, gknBufferSize))
        return FailOn(output);
    return multiplexer.Run() ? EXIT_SUCCESS : Fail();
}
