// What the encoder classes of both boards share.
#pragma once

#include "common/ksencoder.h"

// An encoder whose driver is a `KSCMPEGEncoderBoardDevice` inside the process. `Initialize` fails
// with `keErrorNoBoard` unless such a board answers at the port, and loads the maps and images of
// the enabled streams from the data directory.
//
// The boards make Layer II audio and elementary video; a system stream is multiplexed by the
// engine. Video of size 0 x 0, as new settings have it, is taken as SIF.
//
// No microcode has a use for these options, which are only kept: the quantiser matrices and scale
// type, adaptive field/frame, concealment vectors, alternate scan, scene change detection, closed
// GOPs, the horizontal window offset, time stamps in the audio and the transport delays. Fades are
// `keErrorUnsupported`, and so are scene changes and slice intervals at full resolution.
class KSCMPEGBoardEncoder : public KSCMPEGEncoder {
public:
    // The I/O address of the board's first register.
    uint16_t GetBoardAddress() const { return static_cast<uint16_t>(GetISAPort()); }

protected:
    // `open` answers the address of a new `KSCDevice`, which the driver then owns, or 0.
    explicit KSCMPEGBoardEncoder(uintptr_t (*open)());

    // Also fails with `keErrorFull` when the engine waits for one stream while the board holds its
    // input for lack of room in the other, which too little `SetTotalBuffering` leads to.
    boolean_t EvProcess() override;

private:
    bool IsEngineStarved() const;

    // For how many steps the engine has been starved with the input at this frame.
    KSCTimecode m_starvedAt;
    uint32_t m_uStarvedSteps = 0;
};
