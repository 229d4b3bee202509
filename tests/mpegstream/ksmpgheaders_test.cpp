/*
 * Encodes pack and packet headers of both revisions, compares them with bytes worked out by hand,
 * and decodes those bytes again. Comparing with fixed bytes matters because an encoder and a
 * decoder that share a mistake would still agree with each other. Encoded supplies the buffer for
 * the writers, and AfterStartCode gives the decoders the view they expect, which begins behind the
 * start code.
 */
#include "common/ksmpgheaders.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace {

// The bytes below are laid out by hand from the syntax tables of ISO 11172-1, 2.4.3 and
// ISO 13818-1, 2.4.3.6 and 2.5.3.
constexpr uint64_t gknSCR = 0x1'2345'6789;
// The PTS sets only the first and last of its 33 bits; the DTS, two ticks earlier, sets all but
// the first. A time stamp cut to 32 bits or split wrongly around its marker bits therefore shows
// up.
constexpr uint64_t gknPTS = 0x1'0000'0001;
constexpr uint64_t gknDTS = 0x0'FFFF'FFFF;

// The buffer has one byte more than the header, and its AA must survive the encoder. Bytes that
// the encoder leaves out stay AA as well and fail the comparison with the expected header.
Bytes Encoded(size_t size, const auto& write) {
    Bytes bytes(size + 1, 0xAA);
    KSCBitWriter bits(bytes);
    write(bits);
    EXPECT_EQ(bytes.back(), 0xAA) << "nothing is written past the header";
    bytes.pop_back();
    return bytes;
}

// The result is a view into the caller's bytes, which must outlive it.
std::span<const uint8_t> AfterStartCode(const Bytes& bytes) {
    return std::span(bytes).subspan(gknStartCodeSize);
}

TEST(PackHeader, EachRevisionWritesTheStandardsBytesAndReadsThemBack) {
    const trPackHeader fields{.scr = KSCMPEGTime::FromTicks(gknSCR), .muxRate = 12000};
    const Bytes mpeg1 = Encoded(gknPackHeaderSizeMPEG1, [&](KSCBitWriter& bits) {
        kclPackHeaderEncodeMPEG1(bits, fields);
    });
    // The fifth byte, 29, is the prefix 0010, the top three SCR bits 100 and a marker. The mux
    // rate 12000 (2EE0) lies between two markers in the last three bytes, 80 5D C1.
    EXPECT_EQ(mpeg1,
              (Bytes{0x00, 0x00, 0x01, 0xBA, 0x29, 0x8D, 0x15, 0xCF, 0x13, 0x80, 0x5D, 0xC1}));
    EXPECT_TRUE(kclIsPackHeaderMPEG1(AfterStartCode(mpeg1)));
    trPackHeader read;
    EXPECT_EQ(kclPackHeaderDecodeMPEG1(AfterStartCode(mpeg1), read).status, keHeaderComplete);
    EXPECT_EQ(read.scr.GetTicks(), gknSCR);
    EXPECT_EQ(read.muxRate, 12000u);

    // 299 is the largest extension, as 300 steps of the 27 MHz clock make one 90 kHz tick.
    const trPackHeader fields2{
        .scr = KSCMPEGTime::FromTicks(gknSCR), .scrExtension = 299, .muxRate = 25000};
    const Bytes mpeg2 = Encoded(gknPackHeaderSizeMPEG2 + 2, [&](KSCBitWriter& bits) {
        kclPackHeaderEncodeMPEG2(bits, fields2, 2);
    });
    // FA holds five reserved ones and the stuffing length 010, which the two FF bytes follow.
    EXPECT_EQ(mpeg2, (Bytes{0x00, 0x00, 0x01, 0xBA, 0x66, 0x34, 0x57, 0x3C, 0x4E, 0x57, 0x01, 0x86,
                            0xA3, 0xFA, 0xFF, 0xFF}));
    EXPECT_TRUE(kclIsPackHeaderMPEG2(AfterStartCode(mpeg2)));
    // Both headers carry the same SCR, so without the reset a decoder that left it alone would
    // pass.
    read = {};
    const trHeaderResult result = kclPackHeaderDecodeMPEG2(AfterStartCode(mpeg2), read);
    EXPECT_EQ(result.status, keHeaderComplete);
    EXPECT_EQ(result.size, mpeg2.size() - gknStartCodeSize) << "with the stuffing";
    EXPECT_EQ(read.scr.GetTicks(), gknSCR);
    EXPECT_EQ(read.scrExtension, 299u);
    EXPECT_EQ(read.muxRate, 25000u);
}

struct PacketCase {
    const char* name;
    bool isMPEG2;
    uint32_t streamID;
    uint32_t length;
    uint32_t stdUnit;  // 0 for no buffer size
    uint32_t stdUnitCount;
    uint32_t stamps;  // 0, a PTS, or a PTS and a DTS
    bool flagged;     // copyright and original
    uint32_t stuffing;
    Bytes bytes;

    // Builds the fields that go into the encoder and also serve as the values expected back from
    // the decoder.
    trPacketHeader Header() const {
        trPacketHeader header;
        header.length = length;
        header.copyright = header.original = flagged;
        header.hasSTD = stdUnit != 0;
        header.stdUnit = stdUnit;
        header.stdUnitCount = stdUnitCount;
        header.hasPTS = stamps > 0;
        header.hasDTS = stamps > 1;
        header.pts = KSCMPEGTime::FromTicks(stamps > 0 ? gknPTS : 0);
        // A packet with a PTS alone has a DTS equal to it, and the decoder must report that value
        // even though hasDTS is false.
        header.dts = KSCMPEGTime::FromTicks(stamps > 1 ? gknDTS : stamps > 0 ? gknPTS : 0);
        return header;
    }
};

TEST(PacketHeader, EachRevisionWritesTheStandardsBytesAndReadsThemBack) {
    // In the third case the header data length 0E counts 10 bytes of time stamps, the extension
    // flags 1E, two bytes of buffer size and one of stuffing. The size 60 E8 is the prefix 01, the
    // scale bit for 1024-byte units and the count 232.
    const PacketCase cases[] = {
        {"MPEG-1 with stuffing, a buffer size and both time stamps",
         false,
         0xE0,
         0x07E2,
         1024,
         46,
         2,
         false,
         1,
         {0x00, 0x00, 0x01, 0xE0, 0x07, 0xE2, 0xFF, 0x60, 0x2E, 0x39, 0x00, 0x01, 0x00, 0x03, 0x17,
          0xFF, 0xFF, 0xFF, 0xFF}},
        {"MPEG-1 with nothing but its length",
         false,
         0xC0,
         0x0800,
         0,
         0,
         0,
         false,
         0,
         {0x00, 0x00, 0x01, 0xC0, 0x08, 0x00, 0x0F}},
        {"PES with its flags, both time stamps, a P-STD buffer size and stuffing",
         true,
         0xE0,
         0,
         1024,
         232,
         2,
         true,
         1,
         {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x83, 0xC1, 0x0E, 0x39, 0x00, 0x01,
          0x00, 0x03, 0x17, 0xFF, 0xFF, 0xFF, 0xFF, 0x1E, 0x60, 0xE8, 0xFF}},
        {"PES with a PTS alone",
         true,
         0xC0,
         0x1234,
         0,
         0,
         1,
         false,
         0,
         {0x00, 0x00, 0x01, 0xC0, 0x12, 0x34, 0x80, 0x80, 0x05, 0x29, 0x00, 0x01, 0x00, 0x03}},
    };
    for (const PacketCase& each : cases) {
        SCOPED_TRACE(each.name);
        const trPacketHeader header = each.Header();
        const Bytes bytes = Encoded(each.bytes.size(), [&](KSCBitWriter& bits) {
            (each.isMPEG2 ? kclPacketHeaderEncodeMPEG2 : kclPacketHeaderEncodeMPEG1)(
                bits, each.streamID, header, each.stuffing);
        });
        EXPECT_EQ(bytes, each.bytes);

        trPacketHeader read;
        // The same decoder serves both revisions and has to tell them apart from the bytes after
        // the length.
        const trHeaderResult result = kclPacketHeaderDecode(AfterStartCode(bytes), read);
        EXPECT_EQ(result.status, keHeaderComplete);
        EXPECT_EQ(result.size, bytes.size() - gknStartCodeSize);
        EXPECT_EQ(kclIsPESHeader(AfterStartCode(bytes)), each.isMPEG2);
        EXPECT_EQ(read.length, header.length);
        EXPECT_TRUE(read.prefixValid);
        EXPECT_EQ(read.hasSTD, header.hasSTD);
        EXPECT_EQ(read.STDBufferSize(), header.STDBufferSize());
        EXPECT_EQ(read.hasPTS, header.hasPTS);
        EXPECT_EQ(read.hasDTS, header.hasDTS);
        EXPECT_EQ(read.pts.GetTicks(), header.pts.GetTicks());
        EXPECT_EQ(read.dts.GetTicks(), header.dts.GetTicks());
        if (each.isMPEG2) {
            EXPECT_EQ(read.copyright, header.copyright);
            EXPECT_EQ(read.original, header.original);
        } else {
            EXPECT_EQ(read.stuffing, each.stuffing);
        }
    }
}

}  // namespace
