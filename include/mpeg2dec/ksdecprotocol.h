// The decoder board as the host sees it: its registers, its dual-port RAM and its messages.
#pragma once

#include <cstdint>

// Offsets from the slot's first port. Every register is read and written as 32 bits.
enum teDecoderRegister : uint32_t {
    keDecRegAddress = 0,  // a byte address, shared by the two data registers
    keDecRegSRAM = 4,     // one word
    keDecRegSRA = 8,      // 16 bits
    keDecRegSRB = 12,     // 16 bits
    keDecRegFIFO = 20,    // four bytes of the stream, the first most significant
    keDecRegDPRAM = 28,   // one byte
};

enum teDecoderSRA : uint16_t {
    keSRAControl = 0x0007,  // the i960's control field, and its values
    keSRARun = 2,
    keSRAReset = 5,
    keSRAHalt = 7,

    keSRAMessages = 0x0400,  // replies are waiting
    keSRANotEmpty = 0x2000,  // the FIFO's flags are active low
    keSRANotHalf = 0x4000,
    keSRANotFull = 0x8000,
};

enum teDecoderSRB : uint16_t {
    keSRBSerialPAL = 0x10,  // the standard of the serial digital output
    keSRBOutputs = 0x3F,    // what a reset leaves alone
    keSRBFIFOEnable = 0x40,
    keSRBProcessorEnable = 0x80,
};

// Each ring's indexes count modulo its size, and each has one writer.
enum teDecoderDPRAM : uint32_t {
    keDPRAMCommands = 0x000,
    keDPRAMReplies = 0x100,
    keDPRAMCommandRead = 0x200,
    keDPRAMCommandWrite = 0x201,
    keDPRAMReplyWrite = 0x202,
    keDPRAMReplyRead = 0x203,
    keDPRAMAck = 0x204,
    keDPRAMHeartbeat = 0x205,  // keeps changing while the microcode runs
    keDPRAMSignalToHost = 0x3FE,
    keDPRAMSignalToBoard = 0x3FF,
};

inline constexpr uint32_t gknDecoderWordSize = sizeof(uint32_t);
inline constexpr uint32_t gknDecoderSRAMSize = 0x80000;
inline constexpr uint32_t gknDecoderDPRAMSize = 1024;
inline constexpr uint32_t gknDecoderRingSize = 256;
inline constexpr uint32_t gknDecoderFIFOSize = 16384;
inline constexpr uint32_t gknDecoderStreamBufferSize = 0x80000;  // behind the FIFO
inline constexpr uint8_t gknDecoderAck = 0xAA;                   // the microcode has started

// A message is its whole length, its id and its parameters, which are little-endian words.
inline constexpr uint32_t gknDecoderMessageHeader = 2;

// P marks a command with one parameter. A reply has the id of its question.
enum teDecoderMessage : uint8_t {
    // Bringing the board up. The further chunks of a table take the ids that follow its own.
    keDecMsgBoardID = 78,           // P the EISA identifier, first byte most significant
    keDecMsgProceed = 76,           // P 1
    keDecMsgSetUpFirst = 13,        // P 0 before the tables, 1 before a stream's settings
    keDecMsgSetUpSecond = 15,       // P the same
    keDecMsgDRAMTable = 16,         // P the words in the FIFO
    keDecMsgDRAMTableTaken = 18,    // reply
    keDecMsgInstructionTable = 20,  // P the words in the FIFO; also its reply

    // Video and audio
    keDecMsgVideoStandard = 47,     // P a `teBoardStandard`
    keDecMsgBlank = 45,             // P flag
    keDecMsgColorBars = 63,         //
    keDecMsgGenlock = 68,           // P flag
    keDecMsgSetGenlockDelay = 66,   // P
    keDecMsgSamplingRate = 6,       // P samples per second
    keDecMsgMuteDirect = 4,         // P flag
    keDecMsgMute = 74,              // P flag
    keDecMsgAttenuationLeft = 70,   // P steps of 2 dB
    keDecMsgAttenuationRight = 72,  // P steps of 2 dB

    // A stream. Data is announced with the FIFO's fill, and answered with the board's free bytes.
    keDecMsgStreamType = 26,       // P a `teBoardStreamType`
    keDecMsgDecode = 23,           // begin prefilling
    keDecMsgDecodeMidstream = 82,  //
    keDecMsgDecoding = 43,         // reply to either
    keDecMsgPrefilled = 21,        // reply
    keDecMsgAudioData = 1,         // P
    keDecMsgMultiplexedData = 28,  // P
    keDecMsgVideoData = 48,        // P
    keDecMsgEndOfStream = 61,      // P 1
    keDecMsgPlayedOut = 62,        // its reply
    keDecMsgDrained = 34,          // reply: played out, without having been told of the end

    // Transport
    keDecMsgPlay = 41,
    keDecMsgPlayFrames = 81,  // P so many, then pause
    keDecMsgPause = 38,
    keDecMsgContinue = 36,
    keDecMsgSlow = 40,
    keDecMsgFastForward = 37,
    keDecMsgStep = 42,
    keDecMsgScan = 77,
    keDecMsgStop = 25,
    keDecMsgStopFrozen = 79,

    // Questions
    keDecMsgHardwareState = 24,
    keDecMsgTime = 35,
    keDecMsgVideoSize = 56,
    keDecMsgVideoStatus = 64,  // the reply has four words
    keDecMsgGenlockDelay = 65,
};

enum teBoardStreamType : uint32_t {
    keBoardVideo = 0,
    keBoardAudio = 1,
    keBoardMPEG1System = 2,
    keBoardMPEG2Program = 3,
    keBoardMPEG2Transport = 4,
    keBoardSeparate = 5,
};

enum teBoardStandard : uint32_t {
    keBoardNTSC = 0,
    keBoardPAL = 1,
    keBoardThirdStandard = 2,
};
