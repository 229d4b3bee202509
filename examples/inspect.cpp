// Prints what kind of MPEG stream a file holds, and its settings.
#include <mpgkit.h>

#include <iostream>
#include <memory>

#include "example.h"

int main(int argc, char** argv) {
    const CommandLine line(
        argc, argv, "FILE\nPrints what kind of MPEG stream FILE holds, and its settings.", 1, 1);
    if (line.Done())
        return *line.Done();
    const char* path = line.Operand(0);
    FindDataDirectory();

    // Only the settings are wanted, so the stream needs no buffers.
    const std::unique_ptr<KSTKCMPEGStream> stream(KSTKCMPEGStream::NewByAutoDetect(path, 0, 0));
    if (!stream)
        return FailOn(path, gkszNoMPEGStream);

    stream->PrintSettingsOnCout();
    return std::cout.flush() ? EXIT_SUCCESS : Fail(path, "Its settings could not be printed");
}
