// The enumerations and plain records of the toolkit.
#pragma once

#include "common/kstypes.h"

class KSCBuffer;

enum teStreamType : int32_t {
    keStreamNone = 0,
    keStreamVideo = 1,
    keStreamAudio = 2,
    keStreamMPEG1System = 3,
    keStreamMPEG2Program = 4,
    keStreamMPEG2Transport = 5,
    keStreamEndOfList = 6,  // a processor's selection has passed its last stream
};

// The picture_rate code of a sequence header.
enum tkePictureRate : int32_t {
    keFrameRateUnknown = 0,
    keFrameRate23_976 = 1,
    keFrameRate24 = 2,
    keFrameRate25 = 3,
    keFrameRate29_97 = 4,
    keFrameRate30 = 5,
    keFrameRate50 = 6,
    keFrameRate59_94 = 7,
    keFrameRate60 = 8,
};

// A named picture size; its height depends on the picture rate.
enum tkeResolution : int32_t {
    kePictureSizeNone = 0,
    kePictureSizeQSIF = 1,
    kePictureSizeSIF = 2,
    kePictureSizeHalf = 3,
    kePictureSizeFull = 4,
    kePictureSizeOther = 5,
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
