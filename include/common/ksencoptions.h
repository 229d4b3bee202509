// The options of an encoder board, of which the application's side and the board's keep a copy
// each.
#pragma once

#include "common/ksenccodes.h"
#include "common/ksgain.h"
#include "common/ksgop.h"
#include "common/kstc.h"
#include "common/ksvidfilter.h"

// A time code as it travels in a device call, and back.
trEncoderTimecode kclEncoderTimecodePack(const KSCTimecode& timecode);
KSCTimecode kclEncoderTimecodeUnpack(trEncoderTimecode record);

// A plain record. Flags are TRUE or FALSE.
struct trEncoderOptions {
    // Leaves the value to the video encoder.
    static constexpr uint32_t gknNotSet = 0xFFFFFFFF;

    // The members in order, but for the last two. A failed read changes nothing.
    boolean_t PutTo(KSCStream& stream) const;
    boolean_t GetFrom(KSCStream& stream);

    boolean_t videoInputPolarity = FALSE;
    trEncoderOffset windowOffset{};  // what is left after the video input has taken its share
    uint32_t vbvInitialFullness = gknNotSet;
    boolean_t adaptiveFieldFrame = FALSE;
    boolean_t concealmentVectors = FALSE;
    boolean_t alternateScan = FALSE;
    boolean_t sceneChangeDetection = TRUE;
    boolean_t closedGOPs = FALSE;
    uint32_t quantizerScaleCode = 0;
    uint32_t quantizerScaleType = 0;
    uint32_t sliceHeaderInterval = 0;
    boolean_t pictureReports = FALSE;
    int32_t videoTransportDelay = 0;
    KSCTimecode outputTimecode;
    KSCMPEGVideoEncoderFilter filter;
    KSCMPEGVideoEncoderGOP gop;
    boolean_t muteLeft = FALSE;
    boolean_t muteRight = FALSE;
    KSCGain gainLeft;
    KSCGain gainRight;
    int32_t audioTransportDelay = 0;

    // A matrix of the application's own is in use.
    boolean_t intraMatrixLoaded = FALSE;
    boolean_t nonIntraMatrixLoaded = FALSE;
};
