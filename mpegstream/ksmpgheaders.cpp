/*
 * Decodes and encodes the pack and packet headers of MPEG-1 and MPEG-2 streams. The decoders take
 * the bytes after the start code and return a status with a size counted from there: for an
 * incomplete header, how many bytes must be present at the next try, otherwise the length of the
 * header. The encoders write the start code themselves and then mirror the field order of the
 * decoders. For a packet, the caller passes the same trPacketHeader again on each try, because the
 * MPEG-1 decoder keeps its progress through the stuffing in it.
 */
#include "common/ksmpgheaders.h"

#include "common/ksbits.h"
#include "common/ksbyteorder.h"

namespace {

// The four bits before a PTS, which are also the values of PTS_DTS_flags, and those before a DTS.
constexpr uint32_t gknPTSOnly = 0b0010;
constexpr uint32_t gknPTSAndDTS = 0b0011;
constexpr uint32_t gknDTSPrefix = 0b0001;

// The two bits that begin an STD buffer field, an MPEG-2 pack, and the fields of a PES header, and
// the four that begin an MPEG-1 pack.
constexpr uint32_t gknSTDFieldPrefix = 0b01;
constexpr uint32_t gknPackPrefix = 0b01;
constexpr uint32_t gknPESPrefix = 0b10;
constexpr uint32_t gknPackPrefixMPEG1 = 0b0010;

// The size is the total needed from the start of the same bytes, not the number still to come, and
// it may grow from one try to the next as more length fields become readable.
constexpr trHeaderResult Need(uint32_t size) {
    return {keHeaderIncomplete, size};
}

// A malformed header still carries its size, so a caller can pass over it.
constexpr trHeaderResult Decoded(uint32_t size, bool sound = true) {
    return {sound ? keHeaderComplete : keHeaderMalformed, size};
}

// Takes the four prefix bits of MPEG-1 or the two flag bits of MPEG-2, since both use the same
// values. Any other kind, including the value 1, counts as no time stamps and gives 0.
constexpr uint32_t TimeStampsSize(uint32_t kind) {
    if (kind == gknPTSAndDTS)
        return 2 * KSCMPEGTime::gknFieldSize;
    return kind == gknPTSOnly ? KSCMPEGTime::gknFieldSize : 0;
}

// The flags of a PES header's optional fields, and of the fields in its extension.
constexpr uint32_t gknFlagESCR = 0x20;
constexpr uint32_t gknFlagESRate = 0x10;
constexpr uint32_t gknFlagTrickMode = 0x08;
constexpr uint32_t gknFlagCopyInfo = 0x04;
constexpr uint32_t gknFlagCRC = 0x02;
constexpr uint32_t gknFlagExtension = 0x01;
constexpr uint32_t gknFlagPrivateData = 0x80;
constexpr uint32_t gknFlagPackHeader = 0x40;
constexpr uint32_t gknFlagSequenceCounter = 0x20;
constexpr uint32_t gknFlagPSTD = 0x10;
constexpr uint32_t gknExtensionReserved = 0x0E;

// A DTS without a PTS has no code of its own, so hasDTS counts only when hasPTS is set too.
constexpr uint32_t TimeStampsKind(const trPacketHeader& header) {
    if (!header.hasPTS)
        return 0;
    return header.hasDTS ? gknPTSAndDTS : gknPTSOnly;
}

// Fills 2 + 1 + 13 = 16 bits. MPEG-1 packets and the MPEG-2 extension share this layout, and
// ReadSTDField is its counterpart.
void WriteSTDField(KSCBitWriter& bits, const trPacketHeader& header) {
    bits.Write(2, gknSTDFieldPrefix);
    bits.WriteFlag(header.stdUnit == gknSTDUnitLarge);
    bits.Write(13, header.stdUnitCount);
}

// Writes nothing when there is no PTS. MPEG-1 needs a byte in its place, which its encoder writes
// itself, while MPEG-2 has already said so in its flags.
void WriteTimeStamps(KSCBitWriter& bits, const trPacketHeader& header) {
    const uint32_t kind = TimeStampsKind(header);
    if (kind == 0)
        return;
    bits.Write(4, kind);
    header.pts.Write(bits);
    if (kind == gknPTSAndDTS) {
        bits.Write(4, gknDTSPrefix);
        header.dts.Write(bits);
    }
}

void WriteStuffing(KSCBitWriter& bits, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        bits.Write(8, gknStuffingByte);
}

// The field must hold gknSTDFieldSize bytes. With another prefix the header stays as it was,
// hasSTD included. The MPEG-1 decoder has tested the prefix beforehand, so the test matters for
// the MPEG-2 extension.
void ReadSTDField(std::span<const uint8_t> field, trPacketHeader& header) {
    if (field[0] >> 6 != gknSTDFieldPrefix)
        return;
    KSCBitReader bits(field);
    bits.Skip(2);
    header.hasSTD = true;
    header.stdUnit = kclSTDUnit(bits.ReadFlag());
    header.stdUnitCount = bits.Read(13);
}

// ISO 13818-1, 2.4.3.6: the P-STD buffer size, in the extension after the other optional fields.
// `fields` are those after the time stamps; a field that does not fit them is not read.
void ReadPSTDField(std::span<const uint8_t> fields, uint32_t flags, trPacketHeader& header) {
    if (!(flags & gknFlagExtension))
        return;
    // Sums the sizes of the optional fields that come before the extension. With ES rate and CRC
    // flagged, for example, the extension's flag byte is at 3 + 2 = 5.
    size_t at = (flags & gknFlagESCR ? 6 : 0) + (flags & gknFlagESRate ? 3 : 0) +
                (flags & gknFlagTrickMode ? 1 : 0) + (flags & gknFlagCopyInfo ? 1 : 0) +
                (flags & gknFlagCRC ? 2 : 0);
    if (at >= fields.size())
        return;
    // From here on the position may run past the end, as the fields passed over are not compared
    // with the size one by one. The last test catches this before anything is read.
    const uint32_t extension = fields[at++];
    if (extension & gknFlagPrivateData)
        at += 16;
    // The pack header field begins with its own length byte, so it takes 1 plus that value. Where
    // even the length byte is missing, adding 1 keeps the position beyond the end.
    if (extension & gknFlagPackHeader)
        at += at < fields.size() ? 1 + size_t{fields[at]} : 1;
    if (extension & gknFlagSequenceCounter)
        at += 2;
    if (extension & gknFlagPSTD && at + gknSTDFieldSize <= fields.size())
        ReadSTDField(fields.subspan(at, gknSTDFieldSize), header);
}

// The caller makes sure that the bytes for this kind are present. In MPEG-1 the kind comes from
// the very bits compared here, so the prefix matches; in MPEG-2 it comes from the flags and can
// disagree, which prefixValid records. Without a DTS, dts takes the value of the PTS, so it can be
// used without asking hasDTS.
void ReadTimeStamps(const uint8_t* fields, uint32_t kind, trPacketHeader& header) {
    header.prefixValid = uint32_t{fields[0]} >> 4 == kind;
    header.hasPTS = true;
    header.hasDTS = kind == gknPTSAndDTS;
    header.pts = KSCMPEGTime(fields);
    header.dts = header.hasDTS ? KSCMPEGTime(fields + KSCMPEGTime::gknFieldSize) : header.pts;
}

}  // namespace

// Needs the three bytes of the field. The marker that ends it is not looked at.
uint32_t kclMuxRateDecode(const uint8_t* field) {
    KSCBitReader bits(field, gknMuxRateSize);
    bits.Skip(1);  // marker
    return bits.Read(22);
}

// Writes 1 + 22 + 1 = 24 bits. In an MPEG-2 pack the first marker is the one that follows the SCR
// extension, so that encoder must not write it separately.
void kclMuxRateEncode(KSCBitWriter& bits, uint32_t rate) {
    bits.WriteOnes(1);  // marker
    bits.Write(22, rate);
    bits.WriteOnes(1);
}

// ISO 11172-1, 2.4.3.2
trHeaderResult kclPackHeaderDecodeMPEG1(std::span<const uint8_t> bytes, trPackHeader& header) {
    // The clock takes 4 + 36 bits with its prefix and markers, and the rate 24, which makes 8
    // bytes after the start code.
    constexpr uint32_t size = gknPackHeaderSizeMPEG1 - gknStartCodeSize;
    if (bytes.size() < size)
        return Need(size);
    header.scr = KSCMPEGTime(bytes.data());
    header.muxRate = kclMuxRateDecode(&bytes[KSCMPEGTime::gknFieldSize]);
    return Decoded(size);
}

void kclPackHeaderEncodeMPEG1(KSCBitWriter& bits, const trPackHeader& header) {
    bits.Write(32, kclStartCodeWord(keCodePack));
    bits.Write(4, gknPackPrefixMPEG1);
    header.scr.Write(bits);
    kclMuxRateEncode(bits, header.muxRate);
}

// ISO 13818-1, 2.5.3.3
trHeaderResult kclPackHeaderDecodeMPEG2(std::span<const uint8_t> bytes, trPackHeader& header) {
    constexpr uint32_t fixedSize = gknPackHeaderSizeMPEG2 - gknStartCodeSize;
    if (bytes.size() < fixedSize)
        return Need(fixedSize);

    // The fields are stored before the whole header is present, so they count only once the status
    // is no longer incomplete.
    KSCBitReader bits(bytes);
    const bool prefixed = bits.Read(2) == gknPackPrefix;
    header.scr = KSCMPEGTime::Read(bits);
    header.scrExtension = bits.Read(9);
    bits.Skip(1);  // marker
    header.muxRate = bits.Read(22);
    bits.Skip(2 + 5);  // markers, reserved
    const uint32_t size = fixedSize + bits.Read(3);
    if (bytes.size() < size)
        return Need(size);

    // The markers are bits 5, 21 and 37 of the header, so each falls on the same mask in bytes 0,
    // 2 and 4.
    constexpr uint8_t marker = 0x04;  // after each of the three pieces of the SCR base
    return Decoded(size, prefixed && (bytes[0] & bytes[2] & bytes[4] & marker));
}

// The stuffing count goes into three bits and must be 0 to 7.
void kclPackHeaderEncodeMPEG2(KSCBitWriter& bits, const trPackHeader& header, uint32_t stuffing) {
    bits.Write(32, kclStartCodeWord(keCodePack));
    bits.Write(2, gknPackPrefix);
    header.scr.Write(bits);
    bits.Write(9, header.scrExtension);
    // Its leading marker closes the SCR extension, and its trailing one is the first of the two
    // markers after the rate.
    kclMuxRateEncode(bits, header.muxRate);
    bits.WriteOnes(1 + 5);  // marker, reserved
    bits.Write(3, stuffing);
    WriteStuffing(bits, stuffing);
}

namespace {

// Passes over a field of `count` bits and answers the marker bit after it.
bool SkipToMarker(KSCBitReader& bits, uint32_t count) {
    bits.Skip(count);
    return bits.ReadFlag();
}

// The three pieces of a clock base, each followed by a marker.
bool SkipMarkedClockBase(KSCBitReader& bits) {
    const bool high = SkipToMarker(bits, 3);
    const bool middle = SkipToMarker(bits, 15);
    return SkipToMarker(bits, 15) && middle && high;
}

// A rate of 22 bits between two markers, as both kinds of pack have it; 0 is forbidden.
bool IsMarkedRate(KSCBitReader& bits) {
    const bool before = bits.ReadFlag();
    const uint32_t rate = bits.Read(22);
    // The closing flag comes first in the expression so that it is read whatever the other tests
    // give.
    return bits.ReadFlag() && before && rate != 0;
}

}  // namespace

// ISO 11172-1, 2.4.3.2
bool kclIsPackHeaderMPEG1(std::span<const uint8_t> bytes) {
    if (bytes.size() < gknPackHeaderSizeMPEG1 - gknStartCodeSize)
        return false;
    KSCBitReader bits(bytes);
    const bool prefixed = bits.Read(4) == gknPackPrefixMPEG1;
    const bool clock = SkipMarkedClockBase(bits);
    return IsMarkedRate(bits) && clock && prefixed;
}

// ISO 13818-1, 2.5.3.3
bool kclIsPackHeaderMPEG2(std::span<const uint8_t> bytes) {
    if (bytes.size() < gknPackHeaderSizeMPEG2 - gknStartCodeSize)
        return false;
    KSCBitReader bits(bytes);
    const bool prefixed = bits.Read(2) == gknPackPrefix;
    const bool clock = SkipMarkedClockBase(bits);
    bits.Skip(9);  // SCR_extension
    // The marker after the SCR extension serves as the one before the rate. One more marker
    // follows the rate, so 72 bits are read; the tenth byte must be present but is not examined.
    const bool rate = IsMarkedRate(bits);
    return bits.ReadFlag() && rate && clock && prefixed;
}

// Stores the big-endian length that both kinds of packet header begin with.
trHeaderResult kclPacketLengthDecode(std::span<const uint8_t> bytes, trPacketHeader& header) {
    if (bytes.size() < gknPacketLengthSize)
        return Need(gknPacketLengthSize);
    header.length = kclLoadBE16(bytes.data());
    return Decoded(gknPacketLengthSize);
}

// ISO 11172-1, 2.4.3.3
trHeaderResult kclPacketHeaderDecodeMPEG1(std::span<const uint8_t> bytes, trPacketHeader& header) {
    if (kclPacketLengthDecode(bytes, header).status != keHeaderComplete)
        return Need(gknPacketLengthSize);

    // Going on from the stuffing already counted keeps a header that arrives bytewise linear.
    uint32_t at = gknPacketLengthSize + header.stuffing;
    while (at < bytes.size() && bytes[at] == gknStuffingByte)
        ++at;
    header.stuffing = at - gknPacketLengthSize;
    if (at >= bytes.size())
        return Need(at + 1);

    // The byte after the STD field is needed as well, since its upper four bits tell the kind of
    // time stamps; hence the extra 1 in the size.
    if (bytes[at] >> 6 == gknSTDFieldPrefix) {
        if (at + gknSTDFieldSize >= bytes.size())
            return Need(at + gknSTDFieldSize + 1);
        ReadSTDField(bytes.subspan(at, gknSTDFieldSize), header);
        at += gknSTDFieldSize;
    }

    const uint32_t kind = bytes[at] >> 4;
    // One byte stands here instead of time stamps. If it is not the expected value, the header
    // still counts as complete and only prefixValid shows it.
    if (TimeStampsSize(kind) == 0) {
        header.prefixValid = bytes[at] == KSCMPEGTime::gknNoTimeStamp;
        return Decoded(at + 1);
    }
    const uint32_t size = at + TimeStampsSize(kind);
    if (bytes.size() < size)
        return Need(size);
    ReadTimeStamps(&bytes[at], kind, header);
    return Decoded(size);
}

// The length is written as it stands in the header, so the caller must already have counted the
// stuffing and the optional fields in it.
void kclPacketHeaderEncodeMPEG1(KSCBitWriter& bits, uint32_t streamID, const trPacketHeader& header,
                                uint32_t stuffing) {
    bits.Write(32, kclStartCodeWord(streamID));
    bits.Write(16, header.length);
    WriteStuffing(bits, stuffing);
    if (header.hasSTD)
        WriteSTDField(bits, header);
    if (header.hasPTS)
        WriteTimeStamps(bits, header);
    else
        bits.Write(8, KSCMPEGTime::gknNoTimeStamp);
}

// ISO 13818-1, 2.4.3.6
trHeaderResult kclPacketHeaderDecodeMPEG2(std::span<const uint8_t> bytes, trPacketHeader& header) {
    constexpr uint32_t fixedSize = gknPESHeaderSize - gknStartCodeSize;
    if (kclPacketLengthDecode(bytes, header).status != keHeaderComplete)
        return Need(gknPacketLengthSize);
    if (bytes.size() < fixedSize)
        return Need(fixedSize);

    KSCBitReader bits(bytes.subspan(gknPacketLengthSize));
    bits.Skip(2 + 2 + 1 + 1);  // '10', scrambling, priority, alignment
    header.copyright = bits.ReadFlag();
    header.original = bits.ReadFlag();
    const uint32_t kind = bits.Read(2);
    const uint32_t flags = bits.Read(6);
    const uint32_t dataLength = bits.Read(8);

    // The data length covers time stamps, other optional fields and stuffing, so the payload
    // starts here whatever the flags say.
    const uint32_t size = fixedSize + dataLength;
    if (bytes.size() < size)
        return Need(size);
    // For example, flags that announce both PTS and DTS need 10 bytes; with a data length of 5 the
    // header is malformed, and the time stamps are not read from the payload.
    if (dataLength < TimeStampsSize(kind))
        return Decoded(size, false);
    if (TimeStampsSize(kind) > 0)
        ReadTimeStamps(&bytes[fixedSize], kind, header);
    // Gets what is left of the header data. With a PTS and a data length of 8, these are 3 bytes,
    // just enough for the extension flags and the buffer size.
    ReadPSTDField(
        bytes.subspan(fixedSize + TimeStampsSize(kind), dataLength - TimeStampsSize(kind)), flags,
        header);
    return Decoded(size);
}

void kclPacketHeaderEncodeMPEG2(KSCBitWriter& bits, uint32_t streamID, const trPacketHeader& header,
                                uint32_t stuffing) {
    const uint32_t kind = TimeStampsKind(header);
    bits.Write(32, kclStartCodeWord(streamID));
    bits.Write(16, header.length);
    bits.Write(2, gknPESPrefix);
    bits.Write(2 + 1 + 1, 0);  // scrambling, priority, data_alignment_indicator
    bits.WriteFlag(header.copyright);
    bits.WriteFlag(header.original);
    bits.Write(2, kind);
    bits.Write(5, 0);  // ESCR, ES rate, trick mode, copy information, CRC
    bits.WriteFlag(header.hasSTD);
    // The sum must fit eight bits. A PTS with DTS, the extension and 2 bytes of stuffing give 10 +
    // 3 + 2 = 15.
    bits.Write(8, TimeStampsSize(kind) + (header.hasSTD ? gknPESExtensionSize : 0) + stuffing);
    WriteTimeStamps(bits, header);
    if (header.hasSTD) {
        bits.Write(8, gknFlagPSTD | gknExtensionReserved);
        WriteSTDField(bits, header);
    }
    WriteStuffing(bits, stuffing);
}

// The first byte after the length decides: an MPEG-2 header begins with 10, which neither MPEG-1
// stuffing nor any valid MPEG-1 field does.
bool kclIsPESHeader(std::span<const uint8_t> bytes) {
    return bytes.size() > gknPacketLengthSize && bytes[gknPacketLengthSize] >> 6 == gknPESPrefix;
}

// With no byte after the length yet, the MPEG-1 decoder gets the call. It asks for more without
// finding any stuffing, so the next try can still turn to MPEG-2.
trHeaderResult kclPacketHeaderDecode(std::span<const uint8_t> bytes, trPacketHeader& header) {
    return kclIsPESHeader(bytes) ? kclPacketHeaderDecodeMPEG2(bytes, header)
                                 : kclPacketHeaderDecodeMPEG1(bytes, header);
}
