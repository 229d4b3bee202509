// The frames of a stream from the simulated audio DSP.
#pragma once

#include <vector>

#include "sim/kssimdsp.h"
#include "support/files.h"

struct AudioFrame {
    trAudioHeader header;
    KSCSimDSP::trMark mark;
};

// Fails the test unless the stream is whole frames, numbered from 0 without a gap.
std::vector<AudioFrame> AudioFrames(const Bytes& stream);
