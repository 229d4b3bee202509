// The registers of the encoder boards.
//
// A board takes eight bytes of I/O space: a 32-bit word that selects, and a 32-bit window on what
// is selected. Behind the window lie the board's own registers, the audio DSP's RAM and the video
// chips.
#pragma once

#include <cstdint>

namespace encregs {

// ---- The two ports ----

enum tePort : uint32_t {
    kePortSelect = 0,  // writing selects; reading gives the signature and the acknowledge flag
    kePortWindow = 4,
};

constexpr uint32_t gknSignature = 0x4B450000;  // "KE"

// A video chip has missed an access since the last reading.
constexpr uint32_t gknNoAcknowledge = 1;

// In the last two spaces every access through the window moves on to the next word.
enum teSpace : uint32_t {
    keSpaceBoard,   // the address is a `teRegister`
    keSpaceDSPRAM,  // it counts words
    keSpaceChip,    // it counts bytes, as in ksro4000reg.h
};

constexpr uint32_t gknSpaceShift = 28;
constexpr uint32_t gknChipShift = 24;
constexpr uint32_t gknChipMask = 0xF;
constexpr uint32_t gknAddressMask = 0xFFFFFF;

constexpr uint32_t Select(teSpace space, uint32_t address, uint32_t deviceID = 0) {
    return space << gknSpaceShift | (deviceID & gknChipMask) << gknChipShift |
           (address & gknAddressMask);
}

// ---- The board's own registers; r is read and w is written ----

enum teRegister : uint32_t {
    keRegStatus,  // r `teStatus`

    // Each holds the bus until it is done.
    keRegNextFrame,  // w a picture_rate code: passes one frame of the input to the encoders
    keRegWait,       // w microseconds

    keRegInput,  // w `Input`; only the MPEG-1 board has an analogue input to set

    // The data of both FIFOs has the stream's earlier byte in the higher bits.
    keRegAudioControl,    // r w the DSP's control register
    keRegAudioRAMSize,    // r words
    keRegAudioFIFOSize,   // r bytes of each FIFO
    keRegAudioFIFOReset,  // w anything
    keRegAudioMessage,    // w a byte
    keRegAudioData,       // r 16 bits
    keRegAudioMute,       // w `teMute`

    keRegChipsFitted,     // r a bit for each value of the low four bits of a device id
    keRegChipReset,       // w the level of the reset line
    keRegVideoFIFOSize,   // r bytes
    keRegVideoFIFOReset,  // w anything
    keRegVideoFullness,   // r bytes
    keRegVideoData,       // r 32 bits
    keRegVideoByte,       // r 8 bits
};

enum teStatus : uint32_t {
    keStatusEncodeEmpty = 1 << 0,
    keStatusEncodeHalf = 1 << 1,
    keStatusEncodeFull = 1 << 2,
    keStatusMessageEmpty = 1 << 3,
    keStatusMessageHalf = 1 << 4,
    keStatusMessageFull = 1 << 5,
    keStatusAudioHeld = 1 << 6,  // the DSP has let go of its RAM
    keStatusLiveInput = 1 << 7,  // the input does not wait for the host
};

enum teMute : uint32_t { keMuteLeft = 1 << 0, keMuteRight = 1 << 1 };

// The numbers are those of `KSCMPEG1Encoder::CVideoInput`.
constexpr uint32_t Input(uint32_t port, uint32_t standard, uint32_t device, bool film) {
    return port | standard << 4 | device << 8 | uint32_t{film} << 12;
}

}  // namespace encregs
