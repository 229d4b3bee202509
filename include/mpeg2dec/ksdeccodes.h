// What the application's decoder and the board's device say to each other in `Control`, `Query`
// and `IsSupported`.
#pragma once

#include <cstdint>

#include "common/ksmpgset.h"

// In the comments C is a control, Q a query and S a support question; one number may be all three.
// A control's argument travels in the message's size word unless the comment says otherwise, and:
//   buffer  the size is `KSCBuffer::gknDescriptorTag`, the value the address of a `trBuffer`
//   word    the value is the address of a `uint32_t` to fill; 0 is answered TRUE without action
//   answer  the call's result is the thing asked for
// A number that a call does not know is answered FALSE, without an error.
enum teDecoderCode : int32_t {
    // The board
    keDecoderPort = 1,              // C the board's port
    keDecoderProcessor = 3,         // C resets it; Q answer: its microcode runs
    keDecoderHardwareState = 4,     // Q word: the board's own state word
    keDecoderLoadDPRAM = 5,         // C buffer, written at its address tag
    keDecoderLoadSRAM = 6,          // C buffer, written at its address tag
    keDecoderVerifySRAM = 7,        // C buffer, compared at its address tag
    keDecoderLoadInstructions = 8,  // C buffer: the video instruction-memory table
    keDecoderLoadDRAM = 9,          // C buffer: the video DRAM table
    keDecoderLoadNothing = 10,      // C buffer, accepted and ignored
    keDecoderForceReset = 59,       // C flag: restart the microcode even when it runs

    // The input. C the value is a descriptor to queue, or for the end of the stream 0 or an empty
    // one; FALSE when the ring is full. Q answer: the ring has room. S TRUE unless the value is 0.
    keDecoderVideoBuffer = 11,
    keDecoderAudioBuffer = 20,
    keDecoderMultiplexedBuffer = 28,

    keDecoderStreamType = 30,      // C a `KSCMPEGStream::teType`
    keDecoderEndOfStream = 31,     // C the device's stop flag
    keDecoderLowLatency = 52,      // C flag, without effect on the board
    keDecoderBytesFed = 55,        // Q word: written to the FIFO since the last start
    keDecoderBytesConsumed = 56,   // Q word: those, less what the board still holds
    keDecoderSeparateInputs = 57,  // C no argument: video and audio come as two streams
    keDecoderStartMidstream = 58,  // C no argument: the next start joins a stream under way

    // Video
    keDecoderVideoSize = 13,          // Q word
    keDecoderBlankVideo = 14,         // C flag; Q answer; S
    keDecoderColorStandard = 15,      // C a `teDecoderColorStandard`
    keDecoderVideoStatus = 16,        // Q the value is the address of a `trVideoDecoderStatus`
    keDecoderGenlock = 17,            // C flag; Q answer
    keDecoderGenlockDelay = 18,       // C delay, ignored without genlock; Q word, 0 without genlock
    keDecoderColorBars = 19,          // C no argument, once and only while idle; Q answer
    keDecoderFreezeFrameOnStop = 54,  // C flag; Q answer

    // Audio. Attenuations are whole decibels, which the board takes in steps of 2.
    keDecoderAudio = 21,             // S only, always TRUE
    keDecoderMuteAudio = 22,         // C flag; Q answer; S
    keDecoderAttenuation = 23,       // C in the value, and Q word: a packed `trDecoderAttenuation`
    keDecoderAttenuationLeft = 24,   // C decibels
    keDecoderAttenuationRight = 25,  // C decibels
    keDecoderSamplingRate = 26,      // C samples per second

    // Transport. The commands take no argument; those that are only S are answered FALSE.
    keDecoderStart = 33,              // C; S
    keDecoderPlayFrames = 34,         // C the number of frames to play before pausing
    keDecoderPauseAtFirstFrame = 35,  // C flag; setting it clears `keDecoderScanToFirstIFrame`
    keDecoderStop = 36,               // C; S
    keDecoderContinue = 37,           // C; S
    keDecoderPause = 38,              // C; S
    keDecoderSlow = 39,               // C; S
    keDecoderSlowReverse = 40,        // S
    keDecoderScan = 41,               // C; S
    keDecoderScanToFirstIFrame = 42,  // C flag; setting it clears `keDecoderPauseAtFirstFrame`
    keDecoderScanReverse = 43,        // S
    keDecoderStep = 44,               // C; S
    keDecoderStepReverse = 45,        // S
    keDecoderFastForward = 46,        // C; S
    keDecoderRewind = 47,             // S
    keDecoderSpeed = 48,              // S the size is a `tkeTransportSpeed`

    // State
    keDecoderTime = 27,            // Q word: ticks of 90 kHz
    keDecoderTransportState = 49,  // Q word: a `tkeTransportState`
    keDecoderState = 51,           // Q word: a `teDecoderState`
    keDecoderReserved = 53,        // Q always FALSE
};

enum teDecoderState : uint32_t {
    keDecoderHalted = 1,
    keDecoderIdle = 2,
    keDecoderPrefilling = 3,
    keDecoderReady = 4,  // prefilled, and waiting for the transport to start
    keDecoderPlaying = 5,
    keDecoderPaused = 6,
    keDecoderDraining = 7,   // the input has ended
    keDecoderEndPosted = 8,  // and the board has been told
    keDecoderFinished = 9,
    keDecoderNoAnswer = 10,  // only on the application's side: the query failed
};

// Not the numbering of the video chips' registers.
enum teDecoderColorStandard : uint32_t {
    keDecoderStandardNone = 0,  // the application has chosen none
    keDecoderStandardPAL = 1,
    keDecoderStandardNTSC = 2,
    keDecoderStandardThird = 3,  // known to the board, never chosen by the library
    keDecoderStandardUnset = 4,  // the device has been given none
};

// The stream type while there is no single input: none at all, or separate video and audio.
inline constexpr auto gknDecoderNoStreamType = static_cast<KSCMPEGStreamSettings::tkeType>(8);

// The sampling rate of a stream that has no audio.
inline constexpr uint32_t gknDecoderNoAudioRate = 0;

// A multiple of the normal speed.
enum tkeTransportSpeed : uint32_t {
    keSpeedNormal = 1,
    keSpeedDouble = 2,
    keSpeedMaximum = 32767,
};

struct trVideoDecoderStatus {
    uint32_t boardWords[3];  // passed through unread
    uint32_t frames;         // decoded so far
};

// Whole decibels.
struct trDecoderAttenuation {
    uint16_t left;
    uint16_t right;

    static constexpr trDecoderAttenuation Unpack(uint32_t word) {
        return {static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)};
    }
    constexpr uint32_t Pack() const { return uint32_t{left} << 16 | right; }
};
