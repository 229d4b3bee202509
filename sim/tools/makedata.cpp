// Writes the data files of every simulated board into the current directory. The build runs it.

#include <cstdio>

#include "common/kserror.h"
#include "sim/kssimdecoder.h"
#include "sim/kssimdsp.h"
#include "sim/kssimvideo.h"

int main() {
    const char* const directory = ".";
    if (KSCSimDecoder::WriteDataFiles(directory) && KSCSimDSP::WriteDataFiles(directory) &&
        KSCSimVideoHardware::WriteDataFiles(directory))
        return 0;

    char message[512];
    KSCError::GetGlobalError()->GetMessage(message, sizeof message, TRUE);
    std::fprintf(stderr, "makedata: %s\n", message);
    return 1;
}
