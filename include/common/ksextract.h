// Finding out what an MPEG stream is, and with which settings it was made.
#pragma once

#include "common/ksfilnam.h"
#include "common/ksmpgstream.h"
#include "common/kspoolpro.h"

class KSCMPEGStreamSettingsExtractor : public KSCBufferPoolProcessor {
public:
    // Settings that the caller owns. Null after a failure, and null with the global error untouched
    // for a file that holds no stream of a known type.
    static KSCMPEGStreamSettings* ExtractSettingsFromFile(const KSCFileName& name);
};

// A stream with the settings of the file and `count` buffers of `size` bytes, which the caller
// owns. The file is closed again. Null as for `ExtractSettingsFromFile`.
KSCMPEGStream* kscNewByAutoDetect(const KSCFileName& name, unsigned int count, unsigned int size);
