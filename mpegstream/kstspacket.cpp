/*
 * Packs and unpacks the parts of an MPEG transport stream that surround the media: adaptation
 * fields with their clock reference, PSI sections with their CRC, and a private item that carries
 * a rate and a start time. The section and private data functions work on a shared bit cursor that
 * each one moves on, so calls have to follow the order of the fields. The encoders do not report a
 * lack of room; the caller provides it.
 */
#include "common/kstspacket.h"

#include <algorithm>

#include "common/ksbyteorder.h"
#include "common/ksnumber.h"

// ---- Packets ----

// ISO 13818-1, 2.4.3.5
void kclPCREncode(uint8_t* field, KSCMPEGTime base, uint32_t extension) {
    const uint64_t ticks = base.GetTicks();
    // The 33-bit base is split: its upper 32 bits fill four bytes and its lowest bit tops the
    // fifth, whose last bit is the ninth of the extension. Base 5 with extension 300 stores 2,
    // then a fifth byte with both end bits set, then 44.
    kclStoreBE32(field, static_cast<uint32_t>(ticks >> 1));
    field[4] = static_cast<uint8_t>((ticks & 1) << 7 | gknPCRReservedBits | (extension >> 8 & 1));
    field[5] = static_cast<uint8_t>(extension);
}

void kclPCRDecode(const uint8_t* field, KSCMPEGTime& base, uint32_t& extension) {
    // Widened before the shift, or the top bit of the 33 would be lost.
    base.SetTicks(uint64_t{kclLoadBE32(field)} << 1 | field[4] >> 7);
    extension = (uint32_t{field[4]} & 1) << 8 | field[5];
}

// ISO 13818-1, 2.4.3.4, after the four bytes of the header, which are read already.
trHeaderResult kclAdaptationFieldDecode(std::span<const uint8_t> packet,
                                        trTransportHeader& header) {
    // The packet has to hold at least the transport header, as subspan does not check.
    const auto rest = packet.subspan(gknTransportHeaderSize);
    if (rest.empty())
        return {keHeaderMalformed, gknTransportHeaderSize};
    const size_t length = rest[0];
    // A length that runs past the packet is cut to what is there. The flags are still decoded from
    // that part, and the size comparison at the end reports the field as malformed.
    const auto field = rest.subspan(1, std::min(length, rest.size() - 1));
    if (!field.empty()) {
        header.discontinuity = (field[0] & gknAdaptationDiscontinuityBit) != 0;
        header.randomAccess = (field[0] & gknAdaptationRandomAccessBit) != 0;
        // More than the PCR's own size is needed, because the flags byte comes before it. An empty
        // field leaves the flags as the caller set them, so hasPCR has to be false on entry.
        header.hasPCR = (field[0] & gknAdaptationPCRBit) != 0 && field.size() > gknPCRSize;
    }
    if (header.hasPCR)
        kclPCRDecode(&field[1], header.pcr, header.pcrExtension);
    // Header, length byte and field together: a length of 183 in a 188-byte packet gives 4 + 1 +
    // 183 = 188, which leaves no payload.
    const auto size = static_cast<uint32_t>(gknTransportHeaderSize + 1 + field.size());
    return {field.size() == length ? keHeaderComplete : keHeaderMalformed, size};
}

std::span<const uint8_t> kclTransportPESPayload(std::span<const uint8_t> payload, bool unitStart) {
    if (!unitStart)
        return payload;
    if (payload.size() < gknPESHeaderSize)
        return {};
    // The last byte of the fixed PES header counts the optional bytes after it. If they reach past
    // this packet, the result is empty; a later packet, without unitStart, is returned whole.
    const size_t headerSize = gknPESHeaderSize + payload[gknPESHeaderSize - 1];
    return headerSize <= payload.size() ? payload.subspan(headerSize) : std::span<const uint8_t>();
}

void kclAdaptationFieldEncode(uint8_t* field, const trTransportHeader& header, uint32_t fieldSize) {
    uint32_t size = 0;
    // The length byte does not count itself, so fieldSize must be at least 1. At 1 the field is a
    // lone zero, which stuffs a single byte.
    field[size++] = static_cast<uint8_t>(fieldSize - 1);
    // A PCR that does not fit is left out, and its flag stays clear to match.
    const bool withPCR = header.hasPCR && fieldSize >= gknAdaptationPCRSize;
    if (fieldSize >= gknAdaptationFlagsSize) {
        // No discontinuity, priority, splicing or private data.
        field[size++] =
            static_cast<uint8_t>((header.randomAccess ? gknAdaptationRandomAccessBit : 0) |
                                 (withPCR ? gknAdaptationPCRBit : 0));
    }
    if (withPCR) {
        kclPCREncode(&field[size], header.pcr, header.pcrExtension);
        size += gknPCRSize;
    }
    std::fill(field + size, field + fieldSize, gknStuffingByte);
}

// ---- PSI sections ----

uint32_t kclSectionCRC(std::span<const uint8_t> bytes) {
    constexpr uint32_t polynomial = 0x04C11DB7;
    return kclCRC32Generate(bytes.data(), static_cast<uint32_t>(bytes.size()), UINT32_MAX,
                            polynomial);
}

bool kclIsSectionCRCValid(std::span<const uint8_t> section) {
    // Running the CRC on over its own stored value leaves zero for an intact section.
    return section.size() >= gknSectionCRCSize && kclSectionCRC(section) == 0;
}

// ISO 13818-1, 2.4.4.3 and 2.4.4.8
size_t kclSectionPrefixRead(KSCBitReader& bits) {
    bits.Skip(8 + 4);  // table_id, section_syntax_indicator, '0', reserved
    const size_t end = gknSectionPrefixSize + bits.Read(gknSectionLengthBits);
    // Byte position, from the start of the section, where the CRC begins. A section_length of 13
    // gives 3 + 13 - 4 = 12; a length too short for a CRC gives 0 or little more instead of
    // wrapping.
    return end - std::min<size_t>(end, gknSectionCRCSize);
}

trSectionHeader kclSectionHeaderRead(KSCBitReader& bits) {
    trSectionHeader header;
    // Only peeked at, because the prefix reader skips the table_id itself.
    header.tableID = bits.Peek(8);
    header.end = kclSectionPrefixRead(bits);
    header.extension = bits.Read(16);
    bits.Skip(2);  // reserved
    header.version = bits.Read(5);
    header.current = bits.Read(1) != 0;
    bits.Skip(8 + 8);  // section_number, last_section_number
    return header;
}

uint32_t kclSectionEncode(std::span<uint8_t> section, teTableID table, uint32_t extension,
                          uint32_t bodySize) {
    const uint32_t size = gknSectionHeaderSize + bodySize;
    KSCBitWriter bits(section);
    bits.Write(8, table);
    bits.Write(4, 0b1011);  // section_syntax_indicator, '0', reserved
    // The length counts what follows it, CRC included: a body of 4 bytes gives 8 + 4 + 4 - 3 = 13.
    bits.Write(gknSectionLengthBits, size + gknSectionCRCSize - gknSectionPrefixSize);
    bits.Write(16, extension);
    bits.Write(8, 0b11'00000'1);  // reserved, version_number, current_next_indicator
    bits.Write(8 + 8, 0);         // section_number, last_section_number
    // The CRC covers the body too, so the caller must have put that in place behind the header
    // before this call.
    kclStoreBE32(&section[size], kclSectionCRC(section.first(size)));
    return size + gknSectionCRCSize;
}

uint32_t kclTablePIDRead(KSCBitReader& bits) {
    bits.Skip(3);  // reserved
    return bits.Read(13);
}

void kclTablePIDWrite(KSCBitWriter& bits, uint32_t pid) {
    bits.WriteOnes(3);
    bits.Write(13, pid);
}

void kclDescriptorsSkip(KSCBitReader& bits) {
    bits.Skip(4);  // reserved
    // The length is in bytes, the cursor in bits.
    bits.Skip(size_t{8} * bits.Read(12));
}

void kclNoDescriptorsWrite(KSCBitWriter& bits) {
    bits.WriteOnes(4);
    bits.Write(12, 0);
}

// ---- Our private data ----

void kclPrivateDataPrefixWrite(KSCBitWriter& bits, uint32_t count) {
    for (const char character : gkszPrivateDataMagic)
        bits.Write(8, static_cast<unsigned char>(character));
    bits.Write(16, count);
}

std::optional<uint32_t> kclPrivateDataPrefixRead(std::span<const uint8_t> payload) {
    constexpr std::string_view magic = gkszPrivateDataMagic;
    // A payload without the magic gives nullopt, which keeps it apart from one that holds a count
    // of zero.
    if (payload.size() < gknPrivateDataPrefixSize ||
        !std::equal(magic.begin(), magic.end(), payload.begin()))
        return std::nullopt;
    return kclLoadBE16(&payload[magic.size()]);
}

void kclPrivateTimingWrite(KSCBitWriter& bits, uint32_t muxRate, KSCMPEGTime start) {
    bits.Write(32, kclStartCodeWord(keCodePrivate2));
    bits.Write(16, gknPrivateTimingSize);
    // Offsets within the item count from here, after the start code and the size, which is also
    // where the reader's item begins.
    bits.WriteOnes(8 * gknPrivateTimingRateOffset);  // unused
    kclMuxRateEncode(bits, muxRate);
    bits.Write(4, 0b0010);  // as before a lone PTS
    start.Write(bits);
}

trPrivateTiming kclPrivateTimingRead(std::span<const uint8_t> item) {
    trPrivateTiming timing;
    // Each value is read only if the item reaches its end; a shorter item leaves the rest as
    // trPrivateTiming initialises it.
    if (item.size() >= gknPrivateTimingTimeOffset)
        timing.muxRate = kclMuxRateDecode(&item[gknPrivateTimingRateOffset]);
    if (item.size() >= gknPrivateTimingSize)
        timing.start = KSCMPEGTime(&item[gknPrivateTimingTimeOffset]);
    return timing;
}
