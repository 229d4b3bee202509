/*
 * Turns the bytes of MPEG-1 packet and audio headers into plain records, and works out the values
 * that follow from their fields. An audio header is first found by its sync and decoded, and only
 * then can the frame size and rates be calculated from the record. Packet headers are decoded in
 * one step, with the raw bytes of each field kept beside its value. STD buffer sizes are chosen
 * from a rate, then rounded to the units a header can express. No state is kept between calls.
 */
#include "common/ksmpgdecode.h"

#include <algorithm>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksmpgheaders.h"

namespace {

constexpr uint32_t gknStuffingMax = 16;

// The most that 63 large units can express, 64512 bytes, which still fits the 16-bit size.
constexpr uint32_t gknSTDSizeMax = 63 * gknSTDUnitLarge;
constexpr uint32_t gknSTDSizeDivisor = 4640;

constexpr uint16_t RoundedQuotient(uint32_t dividend, uint32_t divisor) {
    // Rounds to the nearest and stops at 65535. The 1152 samples of a frame at 44100 Hz last
    // 2351.02 ticks, stored as 2351.
    return static_cast<uint16_t>(
        std::min<uint32_t>((dividend + divisor / 2) / divisor, UINT16_MAX));
}

// Answers the first byte after the field.
template <size_t Size>
const uint8_t* KeepRaw(std::array<uint8_t, Size>& raw, const uint8_t* field) {
    std::copy_n(field, Size, raw.begin());
    return field + Size;
}

// `fields` is what follows the stuffing.
void TakeFields(trMPEGPacketHeader& record, const trPacketHeader& header, const uint8_t* fields) {
    record.stuffingCount = static_cast<uint16_t>(header.stuffing);
    // The fields lie in the order STD, PTS, DTS, and each one present moves the pointer on. Taking
    // them in another order would keep the wrong raw bytes.
    if (header.hasSTD) {
        record.hasSTD = TRUE;
        record.stdBufferSize = header.STDBufferSize();
        record.stdSize = static_cast<uint16_t>(header.stdUnitCount);
        record.stdUnit = static_cast<uint16_t>(header.stdUnit);
        record.stdUnitIs1024 = header.stdUnit == gknSTDUnitLarge;
        fields = KeepRaw(record.rawSTD, fields);
    }

    record.timeStamps = trMPEGPacketHeader::keTimeStampsNone;
    if (header.hasPTS) {
        record.timeStamps = trMPEGPacketHeader::keTimeStampsPTS;
        record.pts = header.pts;
        fields = KeepRaw(record.rawPTS, fields);
    }
    if (header.hasDTS) {
        record.timeStamps = trMPEGPacketHeader::keTimeStampsBoth;
        record.dts = header.dts;
        KeepRaw(record.rawDTS, fields);
    }
}

trMPEGAudioHeader DecodeAudioHeader(const uint8_t* data) {
    // Does not test the sync itself; the caller has done that and made sure of four readable
    // bytes.
    const trAudioHeader fields = kclAudioHeaderDecode(kclLoadBE32(data));
    trMPEGAudioHeader header;
    header.found = TRUE;
    KeepRaw(header.raw, data);
    header.layer = fields.layer;
    header.bitRateIndex = fields.bitRateIndex;
    header.frequencyIndex = fields.frequency;
    header.mode = fields.mode;
    header.modeExtension = fields.modeExtension;
    header.emphasis = fields.emphasis;
    header.id = fields.isMPEG1;
    header.protection = fields.hasCRC;
    header.padding = fields.padding;
    header.copyright = fields.copyright;
    header.original = fields.original;
    return header;
}

}  // namespace

// ---- Audio frames ----

boolean_t kclMPEGAudioFrameSync(const uint8_t* data) {
    // The syncword, the ID bit, and the lowest code of a layer.
    constexpr uint16_t lowest = gknAudioSyncWord << 4 | 1 << 3 | keAudioLayerIII << 1;
    // One comparison is enough because the tested bits are the highest. The lowest value let
    // through is FFFA, Layer III with a CRC; FFF8 and FFF9, with the reserved layer code, fall
    // below it.
    return kclLoadBE16(data) >= lowest;
}

boolean_t kclMPEGAudioHeaderSearch(trMPEGAudioHeader* header, const uint8_t* data,
                                   uint32_t length) {
    trMPEGAudioHeader first;
    // Stops while a whole header still fits: 10 bytes are tried at offsets 0 to 6, and fewer than
    // 4 not at all, so the subtraction cannot wrap.
    for (uint32_t at = 0; !first.found && length - at >= gknAudioHeaderSize; ++at) {
        if (kclMPEGAudioFrameSync(data + at)) {
            first = DecodeAudioHeader(data + at);
            // Set after the decoding, which replaces the whole record.
            first.offset = at;
        }
    }
    // Written even when nothing was found, so the caller gets an empty record rather than an old
    // one.
    if (header)
        *header = first;
    return first.found;
}

boolean_t kclMPEGAudioHeaderParse(trMPEGAudioHeader* header, const uint8_t* data) {
    // Exactly one header's length leaves offset 0 as the only place to look.
    return kclMPEGAudioHeaderSearch(header, data, gknAudioHeaderSize);
}

uint32_t kclMPEGAudioFrameHeaderCalc(trMPEGAudioHeader* header) {
    const auto layer = static_cast<teAudioLayer>(header->layer);
    // In kbit/s. It is 0 for index 0, and gknAudioBitRateInvalid for an index without a rate.
    const uint32_t bitRate = kclMPEGAudioBitRateGet(header->layer, header->bitRateIndex);
    const uint32_t samples = kclAudioSamplesPerFrame(layer);
    // A reserved frequency is calculated as 44.1 kHz, which keeps the divisor below from being
    // zero.
    const uint32_t samplingRate =
        kclAudioSamplingRate(header->frequencyIndex < keAudioFrequencyReserved
                                 ? static_cast<teAudioFrequency>(header->frequencyIndex)
                                 : keAudioFrequency44_1kHz);

    header->frameBytes = static_cast<uint16_t>(
        kclAudioFrameSize(layer, bitRate * 1000, samplingRate, header->padding));
    header->samplingRate = static_cast<uint16_t>(samplingRate);
    // In frames per 1000 seconds: 44100 Hz and 1152 samples give 38281.
    header->frameRate = RoundedQuotient(samplingRate * 1000, samples);
    header->frameTicks = RoundedQuotient(samples * KSCMPEGClock::gknTicksPerSecond, samplingRate);
    header->bitRate = static_cast<uint16_t>(bitRate);
    return bitRate;
}

uint32_t kclMPEGAudioBitRateGet(uint32_t layer, uint32_t index) {
    if (index == 0)
        return 0;
    const uint32_t bitsPerSecond = kclAudioBitRate(static_cast<teAudioLayer>(layer), index);
    return bitsPerSecond != 0 ? bitsPerSecond / 1000 : gknAudioBitRateInvalid;
}

uint32_t kclMPEGAudioBitRateUpperGet(uint32_t layer, uint16_t bitRate) {
    // All the layers begin at the same rate.
    if (bitRate <= gkaBitRate.front())
        return bitRate == 0 ? 0 : gkaBitRate.front();
    uint32_t index = 1;
    // Finds the lowest rate of the layer that is not below the one asked for, and relies on the
    // rates rising with the index. In Layer II, 100 becomes 112, while 400 stops at the highest,
    // 384.
    while (index < gknAudioBitRateIndexMax && kclMPEGAudioBitRateGet(layer, index) < bitRate)
        ++index;
    return kclMPEGAudioBitRateGet(layer, index);
}

// ---- Packets ----

boolean_t kclMPEGPacketHeaderParse(trMPEGPacketHeader* header, const uint8_t* packet) {
    trMPEGPacketHeader record;
    record.found = TRUE;
    record.streamID = packet[gknStartCodePrefixSize];

    // The span is made at the full header size whatever the packet's length says, so the caller
    // must have that many bytes readable.
    const auto bytes = std::span(packet, gknMPEGPacketHeaderSizeMax).subspan(gknStartCodeSize);
    // A private stream 2 packet has its data right after the length, so nothing there may be read
    // as stuffing or time stamps.
    const bool hasFields = record.streamID != keCodePrivate2;
    trPacketHeader decoded;
    const uint32_t size = hasFields ? kclPacketHeaderDecodeMPEG1(bytes, decoded).size
                                    : kclPacketLengthDecode(bytes, decoded).size;
    // Sixteen stuffing bytes pass and 17 are a syntax error. It is tested before the prefix, so it
    // decides the error when both are wrong.
    if (decoded.stuffing > gknStuffingMax)
        return kclFail(keErrorSyntax);
    if (!decoded.prefixValid)
        return kclFail(keErrorInvalid);

    if (hasFields)
        TakeFields(record, decoded, packet + gknPacketPrefixSize + decoded.stuffing);
    // The decoded size starts behind the start code. With only a PTS it is 2 + 5 bytes, which
    // makes a header of 11.
    record.headerLength = static_cast<uint16_t>(gknStartCodeSize + size);
    record.packetSize = gknPacketPrefixSize + decoded.length;
    record.packetLength = static_cast<uint16_t>(decoded.length);
    // A length too short for its own header gives an empty payload instead of a wrapped number.
    record.payloadLength = static_cast<uint16_t>(std::max(decoded.PacketSize(), size) - size);
    if (header)
        *header = record;
    return TRUE;
}

// ---- STD buffers ----

uint32_t kclMPEGSTDBufferSizeGet(trMPEGSTDBufferSize* buffer, uint32_t rate) {
    const uint32_t wanted = buffer->factor * rate / gknSTDSizeDivisor;
    const uint32_t size =
        wanted >= buffer->maximum ? buffer->maximum : std::max<uint32_t>(wanted, buffer->minimum);
    buffer->size = static_cast<uint16_t>(std::min(size, gknSTDSizeMax));
    return kclMPEGSTDBufferSizeScale(buffer);
}

uint32_t kclMPEGSTDBufferSizeScale(trMPEGSTDBufferSize* buffer) {
    const uint16_t unit = kclSTDUnit(buffer->unitIs1024);
    // Rounds up to whole units: 4700 bytes in units of 128 become 37 units, or 4736 bytes. The cap
    // keeps the product within 16 bits, at most 63 units of 1024.
    const int count = std::min((buffer->size + unit - 1) / unit, UINT16_MAX / unit);
    buffer->unit = unit;
    buffer->unitCount = static_cast<uint16_t>(count);
    buffer->size = static_cast<uint16_t>(count * unit);
    return unit;
}

// ---- Codes and fields ----

uint16_t kclMPEGFrameRateGet(int code) {
    return static_cast<uint16_t>(
        KSCMPEGClock::GetPictureRate(static_cast<uint32_t>(code)).frameRate);
}

boolean_t kclMPEGSCIsSystem(int code) {
    // A negative code turns into a huge unsigned number and fails the upper limit.
    const auto value = static_cast<uint32_t>(code);
    return value >= keCodeProgramEnd && value <= keCodeProgramStreamDirectory;
}

uint32_t kclMPEGRatePut(uint8_t* field, uint32_t rate) {
    KSCBitWriter bits(field, gknMuxRateSize);
    kclMuxRateEncode(bits, rate);
    // Answers the bytes written, so that a caller can move on by them; the field must have room
    // for that many.
    return gknMuxRateSize;
}
