// Sizes and numbers of the system layers of ISO 11172-1 and ISO 13818-1, for those who read them
// and those who write them.
#pragma once

#include <string_view>

#include "common/kstypes.h"

// ---- Packs and packets. Sizes include the start code. ----

inline constexpr uint32_t gknPackHeaderSizeMPEG1 = 12;
inline constexpr uint32_t gknPackHeaderSizeMPEG2 = 14;  // without stuffing
inline constexpr uint32_t gknPackStuffingMax = 7;

// Up to and including packet_length, and PES_header_data_length.
inline constexpr uint32_t gknPacketPrefixSize = 6;
inline constexpr uint32_t gknPESHeaderSize = 9;

inline constexpr uint8_t gknStuffingByte = 0xFF;

// ---- Transport streams ----

inline constexpr uint32_t gknTransportHeaderSize = 4;

enum tePID : uint32_t {
    kePIDAssociation = 0x0000,
    kePIDConditionalAccess = 0x0001,
    kePIDFirstFree = 0x0010,
    kePIDNull = 0x1FFF,
};

enum teTableID : uint32_t {
    keTableAssociation = 0x00,
    keTableProgramMap = 0x02,
};

// Our own transport streams tell their rate and start time in a null packet that begins with this.
// A 16-bit count of bytes follows, and in those bytes items that are framed like packets:
//     keCodePrivate2       two unused bytes, mux_rate as in an MPEG-1 pack, and a time stamp
//     keCodeSystemHeader   a system header
inline constexpr std::string_view gkszPrivateDataMagic = "KSQ+";
