// Values, between the toolkit's form and the library's. Enumerations that are not here have the
// same numbers on both sides.
#pragma once

#include <algorithm>
#include <limits>

#include "api/kstksysset.h"
#include "api/kstktypes.h"
#include "common/ksgain.h"
#include "common/ksmpgau.h"
#include "common/ksmpgbitrate.h"
#include "common/ksmpgtime.h"
#include "common/ksmpgvideoset.h"
#include "common/ksproduct.h"

class KSCDeviceEISA;

// A value that 32 bits cannot hold becomes the largest that they can.
constexpr uint32_t kclApiToKSCWord(unsigned long value) {
    return static_cast<uint32_t>(
        std::min<unsigned long>(value, std::numeric_limits<uint32_t>::max()));
}

// Rounds up to a whole unit, and never wraps.
KSCMPEGBitRate kclApiToKSCBitRate(unsigned long bitsPerSecond);

// Decibels: to the nearest thousandth for either sign, and back in whole ones, cut toward zero.
KSCGain kclApiToKSCGain(float decibels);
float kclKSCToApiGain(const KSCGain& gain);

// 4095 for a type that the other side does not have.
tkeType kclKSCToApiProductType(KSCProduct::tkeType type);
KSCProduct::tkeType kclApiToKSCProductType(tkeType type);

// Of the board in the device's slot; 4095, with `keErrorNoBoard`, unless that is one of ours.
tkeType kclProbeProductType(KSCDeviceEISA& device);

// The toolkit has no name for the DVB size.
tkeResolution kclKSCToApiResolution(KSCMPEGStreamVideoSettings::tkeResolution resolution);
KSCMPEGStreamVideoSettings::tkeResolution kclApiToKSCResolution(tkeResolution resolution);

// Bits that stand for no kind are dropped.
KSTKCMPEGAUType kclKSCToApiAUType(const KSCMPEGAUType& kinds);
KSCMPEGAUType kclApiToKSCAUType(const KSTKCMPEGAUType& kinds);

// A delay in frames of that video; at 29.97 a second when it is null or has no rate.
KSCMPEGTimeSigned kclApiToKSCAVDelay(float frames, const KSCMPEGStreamVideoSettings* video);
