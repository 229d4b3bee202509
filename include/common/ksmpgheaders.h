// Decoders and encoders of the system layers' headers. No decoder reads outside its bytes, and
// none records an error. Each encoder writes a whole header from its start code on.
#pragma once

#include <span>

#include "common/ksbits.h"
#include "common/ksmpgsyntax.h"
#include "common/ksmpgtime.h"
#include "common/ksstartcode.h"

enum teHeaderStatus : int32_t {
    keHeaderComplete,
    keHeaderIncomplete,  // decode again with at least `size` bytes
    keHeaderMalformed,   // more bytes would not help
};

struct trHeaderResult {
    teHeaderStatus status;

    // The header's size, counted from the first byte given. While it is incomplete this is the
    // least that it can be, so fetching that many never reads into the payload.
    uint32_t size;
};

// ---- Packs. The bytes begin after the start code. ----

struct trPackHeader {
    KSCMPEGTime scr;            // the 90 kHz base
    uint32_t scrExtension = 0;  // MPEG-2's remainder on the 27 MHz clock, below 300
    uint32_t muxRate = 0;       // in units of 50 bytes a second
};

// The marker bits are not examined.
trHeaderResult kclPackHeaderDecodeMPEG1(std::span<const uint8_t> bytes, trPackHeader& header);

// The size includes the stuffing. Malformed, with every field decoded all the same, when the
// leading '01' or a marker of the SCR base is wrong.
trHeaderResult kclPackHeaderDecodeMPEG2(std::span<const uint8_t> bytes, trPackHeader& header);

// Whether the bytes hold a whole pack header of that kind with every fixed bit and marker in
// place and a rate above 0, which chance rarely gives.
bool kclIsPackHeaderMPEG1(std::span<const uint8_t> bytes);
bool kclIsPackHeaderMPEG2(std::span<const uint8_t> bytes);

// The MPEG-2 pack takes `stuffing` bytes, at most `gknPackStuffingMax`.
void kclPackHeaderEncodeMPEG1(KSCBitWriter& bits, const trPackHeader& header);
void kclPackHeaderEncodeMPEG2(KSCBitWriter& bits, const trPackHeader& header, uint32_t stuffing);

// The 22 bits between the markers of a rate field, as an MPEG-1 pack has it. The encoder writes
// the markers too.
inline constexpr uint32_t gknMuxRateSize = 3;
uint32_t kclMuxRateDecode(const uint8_t* field);
void kclMuxRateEncode(KSCBitWriter& bits, uint32_t rate);

// ---- Packets. The bytes begin after the start code, with packet_length. ----

inline constexpr uint32_t gknPacketLengthSize = gknPacketPrefixSize - gknStartCodeSize;

// Private data, padding, audio or video, as against the system layer's own packets.
constexpr bool kclIsElementaryStreamID(uint32_t id) {
    return id >= keCodePrivate1 && id <= keCodeVideoLast;
}

// In bytes, by STD_buffer_scale.
inline constexpr uint16_t gknSTDUnitSmall = 128;
inline constexpr uint16_t gknSTDUnitLarge = 1024;
constexpr uint16_t kclSTDUnit(bool scale) {
    return scale ? gknSTDUnitLarge : gknSTDUnitSmall;
}

// The decoders do not hold the header against packet_length, which means nothing in a transport
// stream. Elsewhere, a size above `PacketSize` is a header that overruns its packet.
struct trPacketHeader {
    uint32_t length = 0;     // packet_length; valid from two bytes on
    uint32_t stuffing = 0;   // MPEG-1
    bool copyright = false;  // MPEG-2
    bool original = false;

    bool hasSTD = false;   // MPEG-1 after the stuffing, or in a PES header's extension
    uint32_t stdUnit = 0;  // 128 or 1024 bytes
    uint32_t stdUnitCount = 0;

    bool hasPTS = false;
    bool hasDTS = false;
    KSCMPEGTime pts;
    KSCMPEGTime dts;  // the PTS when the packet has only that

    // The time stamps begin with the four bits that announce them, or else, in MPEG-1, the byte in
    // their place is `KSCMPEGTime::gknNoTimeStamp`.
    bool prefixValid = true;

    uint32_t STDBufferSize() const { return stdUnit * stdUnitCount; }

    // Counted like the header's size, from the length field on.
    uint32_t PacketSize() const { return gknPacketLengthSize + length; }
};

// Each takes a fresh record, or the one that it left incomplete on fewer bytes of the same header.

// Never malformed: there is no limit to the stuffing, and any byte that announces no time stamp
// stands for "none".
trHeaderResult kclPacketHeaderDecodeMPEG1(std::span<const uint8_t> bytes, trPacketHeader& header);

// Malformed, with the right size, when PES_header_data_length does not cover the time stamps.
trHeaderResult kclPacketHeaderDecodeMPEG2(std::span<const uint8_t> bytes, trPacketHeader& header);

// For the packets that have no header fields, such as padding and private stream 2.
trHeaderResult kclPacketLengthDecode(std::span<const uint8_t> bytes, trPacketHeader& header);

// By the '10' that begins the fields of MPEG-2; false while the bytes end before them.
bool kclIsPESHeader(std::span<const uint8_t> bytes);

// Either revision.
trHeaderResult kclPacketHeaderDecode(std::span<const uint8_t> bytes, trPacketHeader& header);

// `header.length` is written as it stands, and a DTS only with a PTS. The `stuffing` bytes follow
// packet_length in MPEG-1 and the optional fields in MPEG-2, whose only optional fields are the
// time stamps and the P-STD buffer size and whose other flags are 0.
void kclPacketHeaderEncodeMPEG1(KSCBitWriter& bits, uint32_t streamID, const trPacketHeader& header,
                                uint32_t stuffing);
void kclPacketHeaderEncodeMPEG2(KSCBitWriter& bits, uint32_t streamID, const trPacketHeader& header,
                                uint32_t stuffing);

// The bytes that the encoders give the optional fields, after the fixed part of each revision's
// header: the STD buffer size in MPEG-1, the PES extension that holds it in MPEG-2.
inline constexpr uint32_t gknSTDFieldSize = 2;
inline constexpr uint32_t gknPESExtensionSize = 1 + gknSTDFieldSize;
