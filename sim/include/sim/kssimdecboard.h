// What the MPEG-2 decoder board is, in its own terms: the simulated board's description of itself.
// It is written apart from the driver on purpose, so that a wrong number on either side shows.
#pragma once

#include <cstdint>

namespace simdec {

// The board's product numbers in its EISA identifier.
inline constexpr uint32_t gknProductAnalog = 16;
inline constexpr uint32_t gknProductSerialDigital = 96;
// Of the analog boards, only this revision has the serial digital output too.
inline constexpr uint32_t gknSerialAnalogRevision = 3;

// The 32-bit registers, as offsets from the slot's first port.
enum teRegister : uint32_t {
    keRegAddress = 0x00,  // a byte address for the two data registers below
    keRegSRAM = 0x04,
    keRegStatusA = 0x08,
    keRegStatusB = 0x0C,
    keRegFIFO = 0x14,   // a word of the stream, its first byte most significant
    keRegDPRAM = 0x1C,  // one byte
};

// Status register A: the i960's control field, and the board's flags. The FIFO's are active low.
enum teStatusA : uint16_t {
    keSRAControlField = 0x0007,
    keSRAControlRun = 2,
    keSRAControlReset = 5,
    keSRAControlHalt = 7,
    keSRARepliesWaiting = 1 << 10,
    keSRAFIFONotEmpty = 1 << 13,
    keSRAFIFONotHalfFull = 1 << 14,
    keSRAFIFONotFull = 1 << 15,
};

// Status register B: what the host switches.
enum teStatusB : uint16_t {
    keSRBSerialOutputPAL = 1 << 4,
    keSRBFIFORunning = 1 << 6,  // the FIFO is held in reset while this is clear
    keSRBProcessorOn = 1 << 7,
};

// The dual-port RAM, by byte address.
enum tePort : uint32_t {
    kePortCommandRing = 0x000,
    kePortReplyRing = 0x100,
    kePortCommandRead = 0x200,  // moved by the microcode
    kePortCommandWrite = 0x201,
    kePortReplyWrite = 0x202,  // moved by the microcode
    kePortReplyRead = 0x203,
    kePortAcknowledgement = 0x204,
    kePortHeartbeat = 0x205,
    kePortSignalToHost = 0x3FE,
    kePortSignalToBoard = 0x3FF,
};

inline constexpr uint32_t gknPortSize = 1024;
inline constexpr uint32_t gknRingSize = 256;
inline constexpr uint8_t gknStarted = 0xAA;    // the acknowledgement of running microcode
inline constexpr uint8_t gknSignalled = 0xAA;  // the signal that replies have been put
inline constexpr uint8_t gknSignalClear = 0;

inline constexpr uint32_t gknWordSize = 4;
inline constexpr uint32_t gknSRAMSize = 0x80000;
inline constexpr uint32_t gknFIFOSize = 16384;
inline constexpr uint32_t gknStreamBufferSize = 0x80000;  // the microcode's, behind the FIFO

// The host must leave the serial output alone this long after it has chosen a video standard.
inline constexpr uint32_t gknSerialSettleMilliseconds = 40;

// A message is its length, its id and its parameter bytes; a parameter word is little-endian.
inline constexpr uint32_t gknMessageHeader = 2;

// The commands that the microcode knows, and the replies that it gives. P: one parameter word.
enum teMessage : uint8_t {
    keMsgAudioData = 1,        // P the FIFO's fill after the write
    keMsgMuteDirect = 4,       // P on
    keMsgSamplingRate = 6,     // P samples per second
    keMsgSettingsFirst = 13,   // P 1 before a stream's settings, 0 before a table
    keMsgSettingsSecond = 15,  // P as 13
    keMsgDRAMTable = 16,       // P words in the FIFO; the chunks that follow take 17, 18, 19
    keMsgDRAMTableTaken = 18,  // reply to the first chunk
    keMsgInstructions = 20,    // P words in the FIFO; also the reply to the first chunk
    keMsgPrefilled = 21,       // reply
    keMsgDecode = 23,
    keMsgHardwareState = 24,  // and its reply, P the state
    keMsgStop = 25,
    keMsgStreamType = 26,        // P a `teStreamType`
    keMsgMultiplexedData = 28,   // P the FIFO's fill after the write
    keMsgDrained = 34,           // reply
    keMsgTime = 35,              // and its reply, P ticks of 90 kHz
    keMsgContinue = 36,          //
    keMsgFastForward = 37,       //
    keMsgPause = 38,             //
    keMsgSlow = 40,              //
    keMsgPlay = 41,              //
    keMsgStep = 42,              //
    keMsgDecoding = 43,          // reply to 23 and 82
    keMsgBlank = 45,             // P 1 or 0
    keMsgVideoStandard = 47,     // P a `teStandard`
    keMsgVideoData = 48,         // P the FIFO's fill after the write
    keMsgVideoSize = 56,         // and its reply, P width << 16 | height
    keMsgEndOfStream = 61,       // P 1
    keMsgPlayedOut = 62,         // its reply
    keMsgColorBars = 63,         //
    keMsgVideoStatus = 64,       // and its reply of four words
    keMsgGenlockDelay = 65,      // and its reply, P the delay
    keMsgSetGenlockDelay = 66,   // P the delay
    keMsgGenlock = 68,           // P on
    keMsgAttenuationLeft = 70,   // P steps of 2 dB
    keMsgAttenuationRight = 72,  // P steps of 2 dB
    keMsgMute = 74,              // P on
    keMsgProceed = 76,           // P 1
    keMsgScan = 77,              //
    keMsgBoardID = 78,           // P the EISA identifier, its first byte most significant
    keMsgStopFrozen = 79,        //
    keMsgPlayPictures = 81,      // P how many, then pause
    keMsgDecodeMidstream = 82,   //
};

enum teStreamType : uint32_t {
    keStreamVideo = 0,
    keStreamAudio = 1,
    keStreamMPEG1System = 2,
    keStreamMPEG2Program = 3,
    keStreamMPEG2Transport = 4,
    keStreamSeparate = 5,
};

enum teStandard : uint32_t {
    keStandardNTSC = 0,
    keStandardPAL = 1,
    keStandardThird = 2,
};

// The microcode's state word, the answer to 24.
enum teRunState : uint32_t {
    keRunIdle = 2,
    keRunPrefilling = 3,
    keRunReady = 4,
    keRunPlaying = 5,
    keRunPaused = 6,
    keRunEndPosted = 8,
    keRunFinished = 9,
};

// The files that the host loads from the data directory: the microcode, and the video tables of
// each standard.
inline constexpr char gkszMicrocode[] = "ksm2demb.dat";
inline constexpr char gkszInstructionsNTSC[] = "imemntsc.bin";
inline constexpr char gkszInstructionsPAL[] = "imempal.bin";
inline constexpr char gkszDRAMNTSC[] = "dramntsc.bin";
inline constexpr char gkszDRAMPAL[] = "drampal.bin";

}  // namespace simdec
