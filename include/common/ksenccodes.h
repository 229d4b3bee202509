// What the application's encoder and the board's device say to each other in `Control`, `Query`
// and `IsSupported`.
#pragma once

#include <cstdint>

// In the comments C is a control, Q a query and S a support question; one number may be all three.
// A plain argument travels in the message's size word unless the comment says otherwise, and:
//   time    the size is the frame rate in thousandths, the value the packed time code
//   record  the size is the record's, the value its address
//   word    a record of one `uint32_t`, which the device fills
//   buffer  the size is `KSCBuffer::gknDescriptorTag`, the value the address of a `trBuffer`
//   object  a buffer that holds an object's persistent form
//   name    the size is the capacity of a character buffer, the value its address
//   answer  the call's result is the thing asked for
// A type is a `KSCMPEGStream::teType`. A control that is not listed fails with
// `keErrorUnknownCode`; any other call that is not listed is answered FALSE, without an error.
enum teEncoderCode : int32_t {
    // The board
    keEncoderPort = 1,                       // C the board's port
    keEncoderResetProcessor = 3,             // C no argument
    keEncoderLoadMicrocodeData = 4,          // C buffer
    keEncoderLoadMicrocodeInstructions = 5,  // C buffer
    keEncoderVerifyMicrocodeData = 6,        // C buffer

    // Initialisation. The application polls the step and its progress target, and does what the
    // step asks.
    keEncoderInitStep = 7,      // C no argument: the step is done; Q word: a `teEncoderInitStep`
    keEncoderInitProgress = 8,  // Q word: the step's target, 0 to 10000
    keEncoderInitDuration = 9,  // Q word: the step's milliseconds
    keEncoderMap = 47,          // C buffer of 32-bit map words
    keEncoderMapName = 48,      // Q name
    keEncoderMapLength = 49,    // Q word: the number of map words
    keEncoderImageBlock = 50,   // C buffer, its address tag a word address; empty ends the image
    keEncoderImageMemory = 51,  // C in both words: the memory selector of the next block
    keEncoderImageName = 52,    // Q name
    keEncoderImageDataID = 53,  // Q word

    // Video
    keEncoderVideoInputSettings = 10,    // C buffer
    keEncoderVideoSettings = 11,         // C object; Q object, answer: the device would take it
    keEncoderVideoBitRate = 12,          // C in the value: bit/s
    keEncoderVideoFrameRate = 13,        // C in the value: thousandths of a frame per second
    keEncoderVideoOutputTimecode = 14,   // C time; Q record `trEncoderTimecode`
    keEncoderVideoWindowOffset = 15,     // C record `trEncoderOffset`
    keEncoderVideoInputPolarity = 16,    // C flag
    keEncoderVideoPTSInUserData = 17,    // C flag
    keEncoderAdaptiveFieldFrame = 18,    // C flag
    keEncoderGOP = 19,                   // C object; Q object, answer: it is valid
    keEncoderVBVInitialFullness = 20,    // C in the value
    keEncoderVideoProcessors = 21,       // C limit; Q word: limit, or record `trEncoderProcessors`
    keEncoderCurrentTimecode = 22,       // C time; Q record `trEncoderTimecode`; S
    keEncoderFramesEncoded = 23,         // Q word
    keEncoderPreprocessingFilter = 24,   // C object
    keEncoderQuantizerScaleCode = 25,    // C number
    keEncoderQuantizerScaleType = 26,    // C number
    keEncoderIntraMatrix = 27,           // C object, or both words 0 to unload; Q object to fill
    keEncoderNonIntraMatrix = 28,        // the same
    keEncoderSliceHeaderInterval = 29,   // C number
    keEncoderVideoTransportDelay = 30,   // C an `int32_t`
    keEncoderConcealmentVectors = 31,    // C flag
    keEncoderAlternateScan = 32,         // C flag
    keEncoderSceneChangeDetection = 33,  // C flag
    keEncoderClosedGOPs = 34,            // C flag
    keEncoderChangeSceneAt = 35,         // C time
    keEncoderBeginFadeAt = 36,           // C time
    keEncoderEndFadeAt = 37,             // C time
    keEncoderPictureReports = 38,  // C flag; Q word: how many wait, or object: takes the oldest

    // Audio
    keEncoderAudioSettings = 39,            // C object; Q object, answer: the device would take it
    keEncoderAudioBitRate = 40,             // C in the value: bit/s
    keEncoderAudioSamplingFrequency = 41,   // C a `tkeSamplingFrequency`
    keEncoderAudioMode = 42,                // C a `tkeMode`
    keEncoderAudioInputGain = 43,           // C and Q record `trEncoderGain`
    keEncoderAudioMute = 44,                // C record `trEncoderMute`
    keEncoderAudioPTSInAncillaryData = 45,  // C flag
    keEncoderAudioTransportDelay = 46,      // C an `int32_t`

    // The output. The size is a type. The application offers empty buffers until the type's ring
    // is full; the device fills them and marks them ready in their descriptors.
    keEncoderOutputBuffer = 54,  // C the value is a descriptor; Q answer: room; S the type is on
    keEncoderStreamEnable = 55,  // C the value is a flag; S the board can make the type
    keEncoderBufferSize = 63,    // Q the value is the address of a `uint32_t` for the bytes

    // Transport. The commands are C with both words 0 for now, or with a time; each is also S.
    keEncoderFinished = 56,  // Q answer
    keEncoderPostroll = 57,  // Q answer
    keEncoderStart = 58,
    keEncoderStop = 59,
    keEncoderContinue = 60,
    keEncoderPause = 61,
    keEncoderTransportState = 62,  // Q word: a `tkeTransportState`

    // Multiplexing on the board
    keEncoderMultiplexerConfig = 64,       // C object
    keEncoderMPEG1SystemSettings = 65,     // C object
    keEncoderMPEG2ProgramSettings = 66,    // C object
    keEncoderMPEG2TransportSettings = 67,  // C object
    keEncoderUsesInputPool = 68,           // C flag
    keEncoderMultiplexerInput = 69,        // C buffer, one at a time; Q answer: it can take one
    keEncoderHasSystemOutput = 70,         // C flag
    keEncoderMultiplexerOutput = 71,       // C buffer, or both words 0
};

enum teEncoderInitStep : uint32_t {
    keInitStepNone = 0,       // before the first step, and after a stop or a close
    keInitStepWait = 1,       // the device leaves it by itself
    keInitStepLoadMap = 2,    // the map is sent whole
    keInitStepLoadImage = 3,  // the image is sent block by block, each after its memory selector
    keInitStepDone = 4,
    keInitStepError = 5,
};

// The device has an entry for each type below this.
inline constexpr uint32_t gknEncoderStreamTypes = 8;

// The capacity that the encoder gives for a name.
inline constexpr uint32_t gknEncoderNameSize = 100;

struct trEncoderTimecode {
    uint32_t frameRate;  // thousandths of a frame per second
    uint32_t packed;     // as `KSCTimecode::GetPacked` gives it
};

struct trEncoderOffset {
    int32_t x;
    int32_t y;
};

struct trEncoderProcessors {
    uint32_t limit;
    uint32_t available;
};

// Thousandths of a decibel.
struct trEncoderGain {
    int32_t left;
    int32_t right;
};

struct trEncoderMute {
    trEncoderTimecode at;  // a frame rate of 0 means now
    uint32_t left;         // not 0 mutes
    uint32_t right;
};
