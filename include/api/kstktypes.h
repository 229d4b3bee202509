// The enumerations and plain records of the toolkit.
#pragma once

#include "common/kstypes.h"

class KSCBuffer;

enum teStreamType : int32_t {
    keStreamTypeNone = 0,
    keStreamTypeVideo = 1,
    keStreamTypeAudio = 2,
    keStreamTypeMPEG1System = 3,
    keStreamTypeMPEG2Program = 4,
    keStreamTypeMPEG2Transport = 5,
    keStreamTypeEndOfList = 6,  // a processor's selection has passed its last stream
};

// The picture_rate code of a sequence header.
enum tkePictureRate : int32_t {
    kePictureRateUnknown = 0,
    kePictureRate23_976 = 1,
    kePictureRate24 = 2,
    kePictureRate25 = 3,
    kePictureRate29_97 = 4,
    kePictureRate30 = 5,
    kePictureRate50 = 6,
    kePictureRate59_94 = 7,
    kePictureRate60 = 8,
};

// A named picture size; its height depends on the picture rate.
enum tkeResolution : int32_t {
    keResolutionNone = 0,
    keResolutionQSIF = 1,
    keResolutionSIF = 2,
    keResolutionHalf = 3,
    keResolutionFull = 4,
    keResolutionOther = 5,
};

// 0 to 15 are MPEG-1's pel_aspect_ratio codes, and 16 to 20 MPEG-2's aspect_ratio_information.
enum tkePelAspectRatio : int32_t {
    kePelAspectSquare = 1,
    kePelAspectWide625 = 3,
    kePelAspectWide525 = 6,
    kePelAspectCCIR625 = 8,
    kePelAspectCCIR525 = 12,
    kePelAspectMPEG2Square = 17,
    kePelAspectMPEG2_4_3 = 18,
    kePelAspectMPEG2_16_9 = 19,
    kePelAspectMPEG2_221_100 = 20,
};

// These three carry the codes of an audio frame header.
enum tkeLayer : int32_t {
    keLayerIII = 1,
    keLayerII = 2,
    keLayerI = 3,
};

enum tkeAudioMode : int32_t {
    keModeStereo = 0,
    keModeJointStereo = 1,
    keModeDualChannel = 2,
    keModeSingleChannel = 3,
};

enum tkeSamplingFrequency : int32_t {
    keSamplingFrequency44_1kHz = 0,
    keSamplingFrequency48kHz = 1,
    keSamplingFrequency32kHz = 2,
};

enum tkeSeekFrom : int32_t {
    keSeekFromCurrent = 0,
    keSeekFromBeginning = 1,
    keSeekFromEnd = 2,
};

// A board of the product line.
enum tkeType : int32_t {
    keProductNone = 0,
    keProductDigitalInputI = 1,
    keProductDigitalInputII = 2,
    keProductMPEG2Decoder = 3,
    keProductMPEG2DecoderSDI = 4,
    keProductMPEG1EncoderISA = 5,
    keProductMPEG1EncoderSIF = 6,
    keProductMPEG2EncoderHalf = 7,
    keProductMPEG2EncoderFull = 8,
    keProductMPEG2EncoderFullAFF = 9,
    keProductMPEG2EncoderMCM = 10,
    keProductUnknown = 4095,
};

// A buffer on loan from a stream, until it is put back or the stream is detached. All in bytes.
struct KSTKCBuf {
    unsigned int offset = 0;  // of the valid data
    unsigned int filled = 0;
    unsigned int capacity = 0;
    unsigned char* data = nullptr;  // null while no buffer is held
    KSCBuffer* handle = nullptr;    // the library's; leave it alone
};
