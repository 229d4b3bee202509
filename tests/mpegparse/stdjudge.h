// A second opinion on the buffers of a system or program stream. It shares no code with the
// library: it reads the file whole, from the standards' syntax, and replays the system target
// decoder on it with the clock of the SCR extension.
#pragma once

#include <cstdint>
#include <string>

#include "support/files.h"

// The first breach in time of any stream's STD buffer, as the analyzer names it.
struct STDVerdict {
    bool holds = true;
    bool overflow = false;
    int streamID = 0;
    uint64_t offset = 0;  // the first byte that did not fit, or the first that came too late
    // Too many when the packet with the first of them has come, or before the next removal if
    // that is sooner; or those missing.
    uint64_t bytes = 0;
    uint64_t bufferSize = 0;
    double seconds = 0;
    std::string error;  // why the file could not be judged

    // "holds", or as "overflow of E0 at 1234".
    std::string Brief() const;
};

// Bytes before the first pack header are passed over, and each stream's buffer begins with its
// first whole access unit. A buffer's size is the one that a packet of the stream declared last,
// or else its system header bound.
STDVerdict JudgeSTD(const Bytes& file);
