// Prints what kind of MPEG stream a file holds, and its settings.
#include <mpgkit.h>

#include <iostream>
#include <memory>

#include "example.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return Usage("inspect FILE");
    FindDataDirectory();

    // Only the settings are wanted, so the stream needs no buffers.
    const std::unique_ptr<KSTKCMPEGStream> stream(KSTKCMPEGStream::NewByAutoDetect(argv[1], 0, 0));
    if (!stream)
        return Fail("The file holds no MPEG stream of a known type");

    stream->PrintSettingsOnCout();
    return std::cout.flush() ? EXIT_SUCCESS : Fail("The settings could not be written");
}
