// Taking a multiplex apart and judging it, for tests of whatever made it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/kserrorcode.h"
#include "common/ksmpgsysset.h"
#include "support/files.h"

class KSCMPEGStream;

// By stream id, or by PID for a transport stream.
using StreamBytes = std::map<uint32_t, Bytes>;

// The streams that the settings and the run name as not read.
struct LeftOut {
    std::vector<trStreamLeftOut> extracted;
    std::vector<trStreamLeftOut> demultiplexed;
};

// Every stream that detection finds in the file, read through buffers of that size; and what was
// left out, when asked. Any failure fails the test.
StreamBytes Demultiplex(const std::string& path, uint32_t bufferSize = 32768,
                        LeftOut* leftOut = nullptr);

struct Analysis {
    teError error = keErrorNone;  // `keErrorEmpty` for an underflow, `keErrorFull` for an overflow
    std::string text;             // the error's extra text
    std::string dump;             // up to the failure
};

// Runs the STD buffer analyzer on a system or program stream, with verification on.
Analysis Analyze(const std::string& path);

// The same with the caller's settings instead of detected ones.
Analysis Analyze(const std::string& path, KSCMPEGStream& stream);
