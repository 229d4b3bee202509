// Copies an MPEG file into several, reading it once.
#include <mpgkit.h>

#include <span>

#include "example.h"

int main(int argc, char** argv) {
    constexpr unsigned int bufferCount = 4;
    constexpr unsigned int bufferSize = 256 * 1024;

    if (argc < 3)
        return Usage("split IN OUT...");
    FindDataDirectory();
    const char* input = argv[1];
    const std::span outputs(argv + 2, argv + argc);
    for (const char* output : outputs) {
        if (IsSameFile(input, output))
            return Fail("The input cannot be an output too");
    }

    KSTKCMPEGStreamSplitter splitter;
    if (!splitter.Open(input, bufferCount, bufferSize))
        return FailOn(input);
    for (const char* output : outputs) {
        if (!splitter.Create(output, bufferCount, bufferSize))
            return FailOn(output);
    }
    return splitter.Run() ? EXIT_SUCCESS : Fail();
}
