// The simulated encoder boards: an audio DSP and video chips behind the board's registers.
#pragma once

#include "sim/kssimboard.h"

// It has no input, and makes silence and flat pictures. Its time passes only when the host asks for
// the next frame or waits for a chip. The files that load it are in the build's `sim/data`.
class KSCSimEncoderBoard : public KSCSimBoard {
public:
    // The product decides the number of video chips; this one has enough for every resolution.
    explicit KSCSimEncoderBoard(uint32_t slot,
                                KSCProduct::tkeType product = KSCProduct::keTypeM2EFullAFF);
};

// The MPEG-1 board, whose registers lie in the system board's page. It makes SIF video.
class KSCSimISAEncoderBoard : public KSCSimEncoderBoard {
public:
    explicit KSCSimISAEncoderBoard(uint32_t port = 0x300);
};
