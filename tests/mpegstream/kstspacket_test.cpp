/*
 * Checks the packing of transport stream packets: the header with its adaptation field, the PCR,
 * table sections with their CRC, and private data with timing. The tests compare written bytes
 * with literal ones before reading them back, because an encoder and decoder with the same mistake
 * would still agree with each other. For sections, tables from another multiplexer serve as the
 * independent witness. Readers are also given cut or contradictory input, and must report it
 * without reading past the span.
 */
#include "common/kstspacket.h"

#include <gtest/gtest.h>

#include "common/ksmpgbitrate.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

constexpr uint8_t gknSync = 0x47;

struct HeaderCase {
    const char* name;
    trTransportHeader header;
    // Counts the length byte of the adaptation field too, so the length written is one less. Zero
    // means no field at all, and 1 a field with only a length byte of 0.
    uint32_t fieldSize;
    Bytes start;  // the packet's first bytes, as ISO 13818-1, 2.4.3.2 lays them out
};

TEST(TransportHeader, ReadsBackWhatItWrites) {
    // The 33-bit base without its lowest bit is 0x91A2B3C4. That bit, six reserved ones and the
    // top bit of the extension make 0xFF, and 0x2B is the rest of the extension.
    const trTransportHeader pcr{.unitStart = true,
                                .pid = 0x0100,
                                .hasPayload = true,
                                .counter = 0xF,
                                .randomAccess = true,
                                .hasPCR = true,
                                .pcr = KSCMPEGTime::FromTicks(0x1'2345'6789),
                                .pcrExtension = 0x12B};
    // The second byte holds the error bit 0x80, the unit start bit 0x40 and the top five PID bits,
    // so PID 0x1ABC with a unit start begins 0x5A. The fourth holds 0x20 for a field, 0x10 for a
    // payload and the counter: 0x13 modulo 16 is 3, written as 0x13 only because of the payload
    // bit.
    const HeaderCase cases[] = {
        {"no adaptation field",
         {.unitStart = true, .pid = 0x1ABC, .hasPayload = true, .counter = 7},
         0,
         {0x47, 0x5A, 0xBC, 0x17}},
        {"in error, counter modulo 16",
         {.error = true, .pid = kePIDNull, .hasPayload = true, .counter = 0x13},
         0,
         {0x47, 0x9F, 0xFF, 0x13}},
        {"only the length byte",
         {.pid = 0x21, .hasPayload = true},
         1,
         {0x47, 0x00, 0x21, 0x30, 0x00}},
        {"flags and stuffing",
         {.pid = 0x21, .hasPayload = true, .counter = 2, .randomAccess = true},
         5,
         {0x47, 0x00, 0x21, 0x32, 0x04, 0x40, 0xFF, 0xFF, 0xFF}},
        {"a PCR and payload",
         pcr,
         gknAdaptationPCRSize,
         {0x47, 0x41, 0x00, 0x3F, 0x07, 0x50, 0x91, 0xA2, 0xB3, 0xC4, 0xFF, 0x2B}},
        {"a PCR alone",
         {.pid = 0x0100, .hasPCR = true},
         gknTransportPayloadSizeMax,
         {0x47, 0x01, 0x00, 0x20, 0xB7, 0x10, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, 0xFF}},
    };
    for (const HeaderCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The fill 0xAA differs from the stuffing 0xFF, so stuffing written into the payload would
        // show.
        Bytes packet(gknTransportPacketSize, 0xAA);
        const uint32_t payload =
            kclTransportHeaderEncode(packet, gknSync, each.header, each.fieldSize);
        EXPECT_EQ(payload, gknTransportHeaderSize + each.fieldSize);
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + each.start.size()), each.start);
        // With a field of the full 184 bytes the payload offset equals the packet size, and there
        // is no byte to look at.
        if (payload < packet.size()) {
            EXPECT_EQ(packet[payload], 0xAA) << "the payload is left alone";
        }

        // Starts with the flag set to prove that decoding clears it in a packet without a PCR.
        trTransportHeader read{.hasPCR = true};
        const trHeaderResult result = kclTransportHeaderDecode(packet, read);
        EXPECT_EQ(result.status, keHeaderComplete);
        EXPECT_EQ(result.size, payload);
        EXPECT_EQ(read.error, each.header.error);
        EXPECT_EQ(read.unitStart, each.header.unitStart);
        EXPECT_EQ(read.pid, each.header.pid);
        EXPECT_EQ(read.hasPayload, each.header.hasPayload);
        EXPECT_EQ(read.counter, each.header.counter % 16);
        EXPECT_EQ(read.randomAccess, each.header.randomAccess);
        EXPECT_EQ(read.hasPCR, each.header.hasPCR);
        if (read.hasPCR) {
            EXPECT_EQ(read.pcr.GetTicks(), each.header.pcr.GetTicks());
            EXPECT_EQ(read.pcrExtension, each.header.pcrExtension);
        }
    }
}

TEST(TransportHeader, WritesNoPCRWhereTheFieldHasNoRoomForOne) {
    Bytes packet(gknTransportPacketSize);
    // Seven bytes hold the length, the flags and five more, one too few for a PCR. The flag must
    // then stay clear, or a reader would take payload for the last byte of the time.
    kclTransportHeaderEncode(packet, gknSync, {.pid = 0x21, .hasPayload = true, .hasPCR = true},
                             gknAdaptationPCRSize - 1);
    EXPECT_EQ(packet[5], 0x00) << "PCR_flag";
    trTransportHeader read;
    kclTransportHeaderDecode(packet, read);
    EXPECT_FALSE(read.hasPCR);
}

TEST(TransportHeader, AFieldThatOverrunsThePacketIsMalformed) {
    Bytes packet(gknTransportPacketSize, 0xFF);
    kclTransportHeaderEncode(packet, gknSync, {.pid = 0x21}, 2);
    // The length byte does not count itself, so 183 is the most that fits.
    packet[4] = gknTransportPayloadSizeMax;  // one more than there is
    trTransportHeader read;
    const trHeaderResult result = kclTransportHeaderDecode(packet, read);
    EXPECT_EQ(result.status, keHeaderMalformed);
    // The size given is the whole packet, so a caller that skips by it lands on the next one.
    EXPECT_EQ(result.size, gknTransportPacketSize);
    // Three bytes are less than the fixed header, which is reported as incomplete and not as
    // malformed.
    EXPECT_EQ(kclTransportHeaderDecode(std::span(packet).first(3), read).status,
              keHeaderIncomplete);
}

TEST(PCR, CarriesTheExtremesOfBaseAndExtension) {
    struct Case {
        uint64_t base;
        uint32_t extension;
        Bytes field;
        uint64_t readBase;
    };
    // The extension counts 27 MHz cycles within one 90 kHz tick and so ends at 299. With 256 only
    // its ninth bit is set, which falls into the fifth byte beside the reserved bits.
    const Case cases[] = {
        {0, 0, {0x00, 0x00, 0x00, 0x00, 0x7E, 0x00}, 0},
        {KSCMPEGTime::gknTicksMask,
         299,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x2B},
         KSCMPEGTime::gknTicksMask},
        {1, 256, {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00}, 1},
        {uint64_t{1} << 32, 1, {0x80, 0x00, 0x00, 0x00, 0x7E, 0x01}, uint64_t{1} << 32},
        {(uint64_t{1} << 33) + 5, 0, {0x00, 0x00, 0x00, 0x02, 0xFE, 0x00}, 5},  // modulo 2^33
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.base);
        Bytes field(gknPCRSize);
        kclPCREncode(field.data(), KSCMPEGTime::FromTicks(each.base), each.extension);
        EXPECT_EQ(field, each.field);
        KSCMPEGTime base;
        uint32_t extension = 0;
        kclPCRDecode(field.data(), base, extension);
        EXPECT_EQ(base.GetTicks(), each.readBase);
        EXPECT_EQ(extension, each.extension);
    }
}

// ffmpeg's association table for one program of number 1 on PID 0x1000, in transport stream 1.
const Bytes gkFfmpegAssociation = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                   0x00, 0x01, 0xF0, 0x00, 0x2A, 0xB1, 0x04, 0xB2};

TEST(Section, WritesTheTableThatAnotherMultiplexerWrites) {
    Bytes section(64, 0xAA);
    // The body is written first, behind room for the header, because the header holds a length
    // that is known only afterwards. kclSectionEncode then adds header and CRC around it.
    KSCBitWriter body(std::span<uint8_t>(section).subspan(gknSectionHeaderSize));
    body.Write(16, 1);
    kclTablePIDWrite(body, 0x1000);
    const uint32_t size = kclSectionEncode(section, keTableAssociation, 1,
                                           static_cast<uint32_t>(body.BytesWritten()));
    section.resize(size);
    EXPECT_EQ(section, gkFfmpegAssociation);
    EXPECT_EQ(kclSectionSize(section.data()), size);
    EXPECT_TRUE(kclIsSectionCRCValid(section));

    KSCBitReader bits(section);
    // The prefix read returns where the body ends, counted from the start of the section: 16 bytes
    // less the 4 of the CRC.
    EXPECT_EQ(kclSectionPrefixRead(bits), size - gknSectionCRCSize);
    // The rest of the header: the 16-bit identifier, the version byte and the two section numbers.
    bits.Skip(16 + 8 + 8 + 8);
    EXPECT_EQ(bits.BytePosition(), gknSectionHeaderSize);
    EXPECT_EQ(bits.Read(16), 1u);
    EXPECT_EQ(kclTablePIDRead(bits), 0x1000u);
}

TEST(Section, TheCRCChecksEverySectionOfAnotherMultiplexer) {
    const Bytes stream = ReadFile(Fixture("tiny.m2t"));
    uint32_t sections = 0;
    for (size_t at = 0; at + gknTransportPacketSize <= stream.size();
         at += gknTransportPacketSize) {
        const auto packet = std::span(stream).subspan(at, gknTransportPacketSize);
        trTransportHeader header;
        const uint32_t payload = kclTransportHeaderDecode(packet, header).size;
        // The association table, the service table and ffmpeg's program map.
        if (!header.unitStart || (header.pid > 0x11 && header.pid != 0x1000))
            continue;
        // The first payload byte is a pointer that tells how many bytes to pass over before the
        // section starts.
        Bytes section(packet.begin() + payload + gknPointerFieldSize + packet[payload],
                      packet.end());
        // Cuts off the stuffing behind the section, which the CRC does not cover. This relies on
        // the section ending within its packet.
        section.resize(kclSectionSize(section.data()));
        EXPECT_TRUE(kclIsSectionCRCValid(section)) << at;
        // The flipped bit lies behind the prefix, so the length stays right and only the CRC can
        // notice the change.
        section[gknSectionPrefixSize] ^= 0x01;
        EXPECT_FALSE(kclIsSectionCRCValid(section)) << at;
        ++sections;
    }
    // Without this the test would pass even if the loop found no section.
    EXPECT_GE(sections, 3u);
}

TEST(PrivateData, ReadsBackTheTimingItemThatItWrites) {
    uint8_t payload[gknTransportPayloadSizeMax] = {};
    KSCBitWriter bits(payload);
    kclPrivateDataPrefixWrite(bits, gknPacketPrefixSize + gknPrivateTimingSize);
    kclPrivateTimingWrite(bits, KSCMPEGBitRate::gknUnitsVariable,
                          KSCMPEGTime::FromTicks(KSCMPEGTime::gknTicksMask));
    ASSERT_EQ(bits.BytesWritten(),
              gknPrivateDataPrefixSize + gknPacketPrefixSize + gknPrivateTimingSize);
    const Bytes expected = {'K',  'S',  'Q',  '+',  0x00, 0x10,  // the magic and the count
                            0x00, 0x00, 0x01, 0xBF, 0x00, 0x0A,  // private_stream_2, 10 bytes
                            0xFF, 0xFF, 0x87, 0xFF, 0xFF,        // unused, the variable rate
                            0x2F, 0xFF, 0xFF, 0xFF, 0xFF};       // '0010', the latest time
    EXPECT_EQ(Bytes(payload, payload + expected.size()), expected);

    // The count covers what follows the private data prefix: 6 bytes of packet prefix and 10 of
    // timing item.
    EXPECT_EQ(kclPrivateDataPrefixRead(payload), gknPacketPrefixSize + gknPrivateTimingSize);
    const auto item = std::span(payload).subspan(gknPrivateDataPrefixSize + gknPacketPrefixSize,
                                                 gknPrivateTimingSize);
    const trPrivateTiming timing = kclPrivateTimingRead(item);
    EXPECT_EQ(timing.muxRate, KSCMPEGBitRate::gknUnitsVariable);
    ASSERT_TRUE(timing.start);
    EXPECT_EQ(timing.start->GetTicks(), KSCMPEGTime::gknTicksMask);
}

TEST(PrivateData, ReadsWhatAShortItemOrPayloadHolds) {
    // The rate lies between two marker bits: 0x800191 without them is 200. The high half of 0x21
    // announces a time, but four of its five bytes are absent, so only the rate is read.
    const uint8_t item[] = {0xFF, 0xFF, 0x80, 0x01, 0x91, 0x21};
    EXPECT_EQ(kclPrivateTimingRead(item).muxRate, 200u);
    EXPECT_FALSE(kclPrivateTimingRead(item).start);
    // Four bytes cut the rate itself, which then stays empty instead of being built from part of
    // it.
    EXPECT_FALSE(kclPrivateTimingRead(std::span(item).first(4)).muxRate);

    const uint8_t others[] = {'K', 'S', 'Q', '-', 0x00, 0x10};
    EXPECT_FALSE(kclPrivateDataPrefixRead(others));
    const uint8_t ours[] = {'K', 'S', 'Q', '+', 0x00, 0x10};
    // The count is returned as written although no bytes follow it, so comparing it with the
    // payload is left to the caller.
    EXPECT_EQ(kclPrivateDataPrefixRead(ours), 0x10u);
    EXPECT_FALSE(kclPrivateDataPrefixRead(std::span(ours).first(5)));
}

}  // namespace
