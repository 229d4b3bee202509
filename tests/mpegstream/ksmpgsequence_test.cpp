/*
 * Decodes the MPEG video sequence header and its MPEG-2 extension from the bytes behind their
 * start codes. Each decoder is tried on whole input and on input that is too short, where it
 * returns false but still fills in the fields it could reach. Whether a complete header makes
 * sense is a separate question, left to IsPlausible.
 */
#include "common/ksmpgsequence.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// 352x288 at 25 pictures a second, 1.15 Mbit/s; written by ffmpeg.
constexpr std::array<uint8_t, 8> gkaSIFHeader{0x16, 0x01, 0x20, 0x83, 0x02, 0xCE, 0xE0, 0xA0};

TEST(SequenceHeader, DecodesEachField) {
    trSequenceHeader header;
    // 16 01 20 splits into 160 and 120, or 352 by 288. The 18 bits of 02 CE and the top two bits
    // of E0 give 718 * 4 + 3 = 2875 units of 400 bit/s; the next bit is the marker.
    ASSERT_TRUE(kclSequenceHeaderDecode(gkaSIFHeader, header));
    EXPECT_EQ(header.horizontalSize, 352u);
    EXPECT_EQ(header.verticalSize, 288u);
    EXPECT_EQ(header.aspectRatio, 8u);
    EXPECT_EQ(header.pictureRate, 3u);
    EXPECT_EQ(header.bitRateUnits, 2875u);
    EXPECT_TRUE(header.marker);
    EXPECT_EQ(header.vbvUnits, 20u);
    EXPECT_FALSE(header.constrained);
    EXPECT_FALSE(header.loadIntraMatrix);
    EXPECT_FALSE(header.loadNonIntraMatrix);
    EXPECT_TRUE(header.IsPlausible());
}

TEST(SequenceHeader, FewerBytesDecodeAsFarAsTheyGo) {
    trSequenceHeader header;
    // Four bytes end just after the picture rate, so the bit rate and the marker behind it read as
    // zero.
    EXPECT_FALSE(kclSequenceHeaderDecode(std::span(gkaSIFHeader).first(4), header));
    EXPECT_EQ(header.horizontalSize, 352u);
    EXPECT_EQ(header.pictureRate, 3u);
    EXPECT_EQ(header.bitRateUnits, 0u);
    EXPECT_FALSE(header.marker);
    EXPECT_FALSE(header.IsPlausible());
}

TEST(SequenceHeader, IsPlausibleOnlyWithASizeAndTheMarker) {
    const std::array<uint8_t, 8> spoilt[] = {
        {0x00, 0x01, 0x20, 0x83, 0x02, 0xCE, 0xE0, 0xA0},  // no width
        {0x16, 0x00, 0x00, 0x83, 0x02, 0xCE, 0xE0, 0xA0},  // no height
        {0x16, 0x01, 0x20, 0x83, 0x02, 0xCE, 0xC0, 0xA0},  // no marker
    };
    // These headers are complete, so decoding succeeds and only IsPlausible turns them down. In
    // the last row, C0 instead of E0 clears the marker bit.
    for (const auto& bytes : spoilt) {
        trSequenceHeader header;
        ASSERT_TRUE(kclSequenceHeaderDecode(bytes, header));
        EXPECT_FALSE(header.IsPlausible()) << &bytes - spoilt;
    }
}

TEST(SequenceExtension, DecodesEachFieldAndWidensTheHeaderFields) {
    // Main profile at main level, progressive 4:2:0, with every extension of the rates in use.
    constexpr std::array<uint8_t, 6> bytes{0x14, 0x8A, 0x00, 0x03, 0x02, 0x21};
    trSequenceExtension extension;
    ASSERT_TRUE(kclSequenceExtensionDecode(bytes, extension));
    EXPECT_EQ(extension.profileAndLevel, 0x48u);
    EXPECT_TRUE(extension.progressive);
    EXPECT_EQ(extension.chromaFormat, 1u);
    EXPECT_EQ(extension.horizontalExtension, 0u);
    EXPECT_EQ(extension.verticalExtension, 0u);
    EXPECT_EQ(extension.bitRateExtension, 1u);
    EXPECT_EQ(extension.vbvExtension, 2u);
    EXPECT_FALSE(extension.lowDelay);
    EXPECT_EQ(extension.rateExtensionN, 1u);
    EXPECT_EQ(extension.rateExtensionD, 1u);
    // Extension bits go above those of the header, which has 18 for the bit rate and 10 for the
    // VBV size.
    EXPECT_EQ(extension.BitRateUnits(5), (1u << 18) | 5);
    EXPECT_EQ(extension.VBVUnits(7), (2u << 10) | 7);

    trSequenceExtension shorter;
    // The fifth byte ends the VBV extension, so that field is whole and the frame rate fields of
    // the sixth are zero.
    EXPECT_FALSE(kclSequenceExtensionDecode(std::span(bytes).first(5), shorter));
    EXPECT_EQ(shorter.vbvExtension, 2u);
    EXPECT_EQ(shorter.rateExtensionD, 0u);
}

}  // namespace
