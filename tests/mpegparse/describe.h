// Short descriptions of what detection found, to compare with what a file is known to hold.
#pragma once

#include <string>
#include <vector>

#include "common/ksdetect.h"
#include "common/ksmpgstream.h"
#include "support/files.h"

// As in "E0 352x288 25000" and "C0 layer 2 44100 224000", in the order of their ids, since the
// order of first mention is the multiplexer's business. A transport stream's end in " PID 100".
std::vector<std::string> StreamsOf(const KSCMPEGStream& stream);

// What the detectors make of these bytes as a stream of its own, in one buffer.
KSCMPEGStreamTypeDetector::tkeStreamType DetectType(const Bytes& bytes);
