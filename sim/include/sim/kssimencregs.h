// What the encoder boards are, as their designers give them to a driver's writer: the ports and
// registers, the products, and what the audio DSP's program understands. The simulated boards take
// their rules from here alone.
#pragma once

#include <cstdint>

namespace simenc {

// ---- Products, in bits 15 to 4 of the EISA identifier ----

enum teProduct : uint32_t {
    keProductHalf = 32,     // MPEG-2, half resolution
    keProductFull = 48,     // MPEG-2, full resolution
    keProductFullAFF = 64,  // MPEG-2, full resolution, with every chip fitted
    keProductSIF = 80,      // the ISA MPEG-1 board
};

// ---- Two 32-bit ports: a selector and a window on what it selects ----

enum tePort : uint32_t { kePortSelect = 0, kePortWindow = 4 };

// What the selector reads: "KE", and a flag for a video chip access that was not acknowledged.
constexpr uint32_t gknSignature = 0x4B450000;
constexpr uint32_t gknNoAcknowledge = 0x1;

// The selector: a space in bits 31 to 28, a chip in bits 27 to 24 and an address below.
enum teSpace : uint32_t { keSpaceBoard = 0, keSpaceDSPRAM = 1, keSpaceChip = 2 };
constexpr uint32_t gknSpaceShift = 28;
constexpr uint32_t gknChipShift = 24;
constexpr uint32_t gknChipMask = 0xF;
constexpr uint32_t gknAddressMask = 0xFFFFFF;

// The board's own registers, in the board space.
enum teRegister : uint32_t {
    keRegStatus = 0,
    keRegNextFrame = 1,
    keRegWait = 2,
    keRegInput = 3,
    keRegAudioControl = 4,
    keRegAudioRAMSize = 5,
    keRegAudioFIFOSize = 6,
    keRegAudioFIFOReset = 7,
    keRegAudioMessage = 8,
    keRegAudioData = 9,
    keRegAudioMute = 10,
    keRegChipsFitted = 11,
    keRegChipReset = 12,
    keRegVideoFIFOSize = 13,
    keRegVideoFIFOReset = 14,
    keRegVideoFullness = 15,
    keRegVideoData = 16,
    keRegVideoByte = 17,
};

enum teStatus : uint32_t {
    keStatusEncodeEmpty = 0x01,
    keStatusEncodeHalf = 0x02,
    keStatusEncodeFull = 0x04,
    keStatusMessageEmpty = 0x08,
    keStatusMessageHalf = 0x10,
    keStatusMessageFull = 0x20,
    keStatusAudioHeld = 0x40,
    keStatusLiveInput = 0x80,
};

enum teMute : uint32_t { keMuteLeft = 0x1, keMuteRight = 0x2 };

// ---- The audio DSP ----

// Its control register.
enum teControl : uint32_t { keControlReset = 0x08, keControlHalt = 0x0B, keControlRun = 0x0F };

// The command bytes of its encoder program, in the message FIFO.
enum teCommand : uint8_t {
    keCommandFrequency = 0x10,  // plus the sampling frequency code, 0 to 2
    keCommandPause = 0x20,
    keCommandStart = 0x21,  // also continues
    keCommandPacketsOn = 0x22,
    keCommandPacketsOff = 0x23,
    keCommandStop = 0x25,
    keCommandFlag1On = 0x26,
    keCommandFlag1Off = 0x27,
    keCommandMode = 0x30,       // plus the mode code, 0 to 3
    keCommandGain = 0x60,       // and one byte
    keCommandBitRate = 0x61,    // and one byte, in units of 8000 bit/s
    keCommandStartWord = 0x83,  // and four bytes
    keCommandFlag2On = 0x90,
    keCommandFlag2Off = 0x91,
    keCommandFlag3On = 0x92,
    keCommandFlag3Off = 0x93,
};
constexpr uint32_t gknBitRateUnit = 8000;

// The program's files: a map of three entries and an image, whose data ID is "KSAE".
constexpr const char* gkszAudioMapName = "audiomap";
constexpr const char* gkszAudioImageName = "audio";
constexpr uint32_t gknAudioImageKey = 0x4B534145;
constexpr uint16_t gknAudioImageTag = 0;

// The program's bit count reads so until the last bits of a stream are known.
constexpr uint32_t gknTrailingCountUnknown = 0xFFFFFFFF;

}  // namespace simenc
