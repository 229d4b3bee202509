// The wire formats of a transport stream, each read and written here from one set of constants: the
// packet header with its adaptation field and PCR, the frame of a PSI section, and the private data
// that our own streams carry in null packets. Nothing here reads or writes outside its bytes or
// records an error.
#pragma once

#include <optional>
#include <span>

#include "common/ksbits.h"
#include "common/ksmpgclock.h"
#include "common/ksmpgheaders.h"
#include "common/ksmpgsyntax.h"
#include "common/ksmpgtime.h"

// ---- Packets; ISO 13818-1, 2.4.3.2 ----

// A stream of transport packets stores each in a slot of 188, 192 or 204 bytes: 192 puts 4 bytes of
// arrival time before the packet, and 204 puts 16 check bytes after it.
inline constexpr uint32_t gknTransportPacketSize = 188;
inline constexpr uint32_t gknTransportArrivalSlot = 192;
inline constexpr uint32_t gknTransportCheckedSlot = 204;

// What follows the header: an adaptation field, a payload, or both.
inline constexpr uint32_t gknTransportPayloadSizeMax =
    gknTransportPacketSize - gknTransportHeaderSize;

constexpr bool kclIsTransportSlotSize(uint32_t size) {
    return size == gknTransportPacketSize || size == gknTransportArrivalSlot ||
           size == gknTransportCheckedSlot;
}

// Where the packet begins in its slot.
constexpr uint32_t kclTransportPacketOffset(uint32_t slotSize) {
    return slotSize == gknTransportArrivalSlot ? slotSize - gknTransportPacketSize : 0;
}

// The bits of the header's second and fourth bytes; its third holds the PID's low eight.
inline constexpr uint8_t gknTransportErrorBit = 0x80;       // transport_error_indicator
inline constexpr uint8_t gknTransportUnitStartBit = 0x40;   // payload_unit_start_indicator
inline constexpr uint8_t gknTransportPIDHighMask = 0x1F;    // the PID's top five bits
inline constexpr uint8_t gknTransportAdaptationBit = 0x20;  // adaptation_field_control, first bit
inline constexpr uint8_t gknTransportPayloadBit = 0x10;     // adaptation_field_control, second bit
inline constexpr uint8_t gknTransportCounterMask = 0x0F;    // continuity_counter

// ISO 13818-1, 2.4.3.4. Sizes count adaptation_field_length; the flags are its second byte.
inline constexpr uint32_t gknAdaptationFlagsSize = 2;
inline constexpr uint8_t gknAdaptationDiscontinuityBit = 0x80;  // discontinuity_indicator
inline constexpr uint8_t gknAdaptationRandomAccessBit = 0x40;   // random_access_indicator
inline constexpr uint8_t gknAdaptationPCRBit = 0x10;            // PCR_flag

// ISO 13818-1, 2.4.3.5: a 33-bit base of 90 kHz ticks, six reserved bits, and an extension that
// counts the 27 MHz cycles after the base.
inline constexpr uint32_t gknPCRSize = 6;
inline constexpr uint8_t gknPCRReservedBits = 0x7E;  // in the fifth byte
inline constexpr uint32_t gknPCRCyclesPerTick =
    KSCMPEGClock::gknCyclesPerSecond / KSCMPEGClock::gknTicksPerSecond;

// An adaptation field with its flags and a PCR, and where the PCR begins in its packet.
inline constexpr uint32_t gknAdaptationPCRSize = gknAdaptationFlagsSize + gknPCRSize;
inline constexpr uint32_t gknTransportPCROffset = gknTransportHeaderSize + gknAdaptationFlagsSize;

// The base is written modulo 2^33; the extension is 0 to 299.
void kclPCREncode(uint8_t* field, KSCMPEGTime base, uint32_t extension);
void kclPCRDecode(const uint8_t* field, KSCMPEGTime& base, uint32_t& extension);

struct trTransportHeader {
    bool error = false;      // transport_error_indicator
    bool unitStart = false;  // payload_unit_start_indicator
    uint32_t pid = 0;
    bool hasPayload = false;     // as adaptation_field_control has it
    uint32_t counter = 0;        // continuity_counter
    bool discontinuity = false;  // discontinuity_indicator
    bool randomAccess = false;   // random_access_indicator
    bool hasPCR = false;
    KSCMPEGTime pcr{};          // the 90 kHz base
    uint32_t pcrExtension = 0;  // 27 MHz cycles after the base, 0 to 299
};

// The four bytes of the header, of a packet that has them. False when an adaptation field follows,
// which is then still to be read: its flags are clear until it is. Most packets have none.
inline bool kclPlainTransportHeaderDecode(std::span<const uint8_t> packet,
                                          trTransportHeader& header) {
    header.error = (packet[1] & gknTransportErrorBit) != 0;
    header.unitStart = (packet[1] & gknTransportUnitStartBit) != 0;
    header.pid = (uint32_t{packet[1]} & gknTransportPIDHighMask) << 8 | packet[2];
    header.hasPayload = (packet[3] & gknTransportPayloadBit) != 0;
    header.counter = packet[3] & gknTransportCounterMask;
    header.discontinuity = false;
    header.randomAccess = false;
    header.hasPCR = false;
    return (packet[3] & gknTransportAdaptationBit) == 0;
}

// Takes a whole packet, whose sync byte it does not examine. The size includes the adaptation
// field, so the payload is what follows. Malformed when that field overruns the packet: the size is
// then the packet's, and the fields are decoded all the same. A header without the field is read
// inline, and the field, where there is one, by `kclAdaptationFieldDecode`.
trHeaderResult kclAdaptationFieldDecode(std::span<const uint8_t> packet, trTransportHeader& header);
inline trHeaderResult kclTransportHeaderDecode(std::span<const uint8_t> packet,
                                               trTransportHeader& header) {
    if (packet.size() < gknTransportHeaderSize)
        return {keHeaderIncomplete, gknTransportHeaderSize};
    if (kclPlainTransportHeaderDecode(packet, header))
        return {keHeaderComplete, gknTransportHeaderSize};
    return kclAdaptationFieldDecode(packet, header);
}

// Of a packet's payload, what follows the PES header that a unit start begins with: all of it
// without a unit start, and nothing where the header does not fit.
std::span<const uint8_t> kclTransportPESPayload(std::span<const uint8_t> payload, bool unitStart);

// Writes the header and an adaptation field of `fieldSize` bytes, none for 0, and answers where the
// payload begins. The field has room for its flags from 2 bytes on and for the PCR from 8; stuffing
// fills the rest of it. The error indicator and the priority stay clear, nothing is scrambled, and
// the counter is taken modulo 16. Most packets have no adaptation field: the four bytes of the
// header are written inline, and the field, where there is one, at its first byte by
// `kclAdaptationFieldEncode`.
void kclAdaptationFieldEncode(uint8_t* field, const trTransportHeader& header, uint32_t fieldSize);
inline uint32_t kclTransportHeaderEncode(std::span<uint8_t> packet, uint8_t syncByte,
                                         const trTransportHeader& header, uint32_t fieldSize) {
    packet[0] = syncByte;
    packet[1] = static_cast<uint8_t>((header.error ? gknTransportErrorBit : 0) |
                                     (header.unitStart ? gknTransportUnitStartBit : 0) |
                                     (header.pid >> 8 & gknTransportPIDHighMask));
    packet[2] = static_cast<uint8_t>(header.pid);
    packet[3] = static_cast<uint8_t>((fieldSize > 0 ? gknTransportAdaptationBit : 0) |
                                     (header.hasPayload ? gknTransportPayloadBit : 0) |
                                     (header.counter & gknTransportCounterMask));
    if (fieldSize > 0)
        kclAdaptationFieldEncode(&packet[gknTransportHeaderSize], header, fieldSize);
    return gknTransportHeaderSize + fieldSize;
}

// ---- PSI sections; ISO 13818-1, 2.4.4 ----

// table_id and the 12 bits before section_length, then section_length, which counts the bytes
// after itself, the CRC among them.
inline constexpr uint32_t gknSectionPrefixSize = 3;
inline constexpr uint32_t gknSectionLengthBits = 12;
inline constexpr uint32_t gknSectionLengthMask = (1u << gknSectionLengthBits) - 1;

// Through last_section_number, as the association table and the program map have it.
inline constexpr uint32_t gknSectionHeaderSize = 8;
inline constexpr uint32_t gknSectionCRCSize = 4;

// Before the first section that begins in a packet.
inline constexpr uint32_t gknPointerFieldSize = 1;

// A program and its PID in the association table; the program map's PCR_PID and
// program_info_length, and each of its streams without descriptors.
inline constexpr uint32_t gknAssociationEntrySize = 4;
inline constexpr uint32_t gknProgramMapFieldsSize = 4;
inline constexpr uint32_t gknProgramMapEntrySize = 5;

// The whole size of the section whose first `gknSectionPrefixSize` bytes these are.
constexpr uint32_t kclSectionSize(const uint8_t* prefix) {
    return gknSectionPrefixSize + ((uint32_t{prefix[1]} << 8 | prefix[2]) & gknSectionLengthMask);
}

// CRC_32 of annex B. Over a whole section, its own CRC included, it comes out 0.
uint32_t kclSectionCRC(std::span<const uint8_t> bytes);
bool kclIsSectionCRCValid(std::span<const uint8_t> section);

// Reads table_id through section_length, and answers the offset at which the entries end, which is
// before the CRC.
size_t kclSectionPrefixRead(KSCBitReader& bits);

// The header of a section of the long form, as the association table and the program map have it.
struct trSectionHeader {
    uint32_t tableID = 0;
    uint32_t extension = 0;  // transport_stream_id, program_number and the like
    uint32_t version = 0;    // version_number
    bool current = false;    // current_next_indicator: in force now, rather than next
    size_t end = 0;          // where the entries end, before the CRC
};

// Reads it through last_section_number, and leaves the reader after it.
trSectionHeader kclSectionHeaderRead(KSCBitReader& bits);

// Completes the only section of a table, whose body of `bodySize` bytes is in place after the
// header: writes the header before it and the CRC after it, and answers the section's size.
uint32_t kclSectionEncode(std::span<uint8_t> section, teTableID table, uint32_t extension,
                          uint32_t bodySize);

// A PID in a table, after three reserved bits.
uint32_t kclTablePIDRead(KSCBitReader& bits);
void kclTablePIDWrite(KSCBitWriter& bits, uint32_t pid);

// A descriptor loop's length, after four reserved bits. The reader passes over the loop.
void kclDescriptorsSkip(KSCBitReader& bits);
void kclNoDescriptorsWrite(KSCBitWriter& bits);

// ---- Our private data in null packets ----

// The magic and the count of bytes in the items after it.
inline constexpr uint32_t gknPrivateDataPrefixSize = gkszPrivateDataMagic.size() + 2;

// The timing item's body: two unused bytes, mux_rate between its markers, and the start time.
inline constexpr uint32_t gknPrivateTimingRateOffset = 2;
inline constexpr uint32_t gknPrivateTimingTimeOffset = gknPrivateTimingRateOffset + gknMuxRateSize;
inline constexpr uint32_t gknPrivateTimingSize =
    gknPrivateTimingTimeOffset + KSCMPEGTime::gknFieldSize;

void kclPrivateDataPrefixWrite(KSCBitWriter& bits, uint32_t count);

// The count, or nothing when the payload does not begin with the magic and a count.
std::optional<uint32_t> kclPrivateDataPrefixRead(std::span<const uint8_t> payload);

// The whole timing item, from its start code on. The rate is in units of 50 bytes a second.
void kclPrivateTimingWrite(KSCBitWriter& bits, uint32_t muxRate, KSCMPEGTime start);

// What a timing item's body holds of its fields; a short one may end before either.
struct trPrivateTiming {
    std::optional<uint32_t> muxRate;
    std::optional<KSCMPEGTime> start;
};
trPrivateTiming kclPrivateTimingRead(std::span<const uint8_t> item);
