/*
 * Checks the header decoders and the name lookup against bytes and figures worked out by hand. One
 * test takes headers through parse, get and put calls; the other pins down how stream names are
 * written into a caller's buffer.
 */
#include "common/ksmpgdecode.h"

#include <gtest/gtest.h>

#include "common/ksmpgnames.h"
#include "mpegparse/routing.h"

namespace {

using namespace routing;

TEST(HeaderDecoding, GivesTheFiguresOfTheStandard) {
    EXPECT_EQ(kclMPEGAudioBitRateGet(2, 10), 192u);
    EXPECT_EQ(kclMPEGAudioBitRateGet(3, 15), 65535u);
    EXPECT_EQ(kclMPEGAudioBitRateUpperGet(2, 100), 112u);
    EXPECT_EQ(kclMPEGAudioBitRateUpperGet(1, 500), 320u);

    trMPEGAudioHeader audio;
    ASSERT_TRUE(kclMPEGAudioHeaderParse(&audio, Bytes{0xFF, 0xFF, 0xC2, 0x41}.data()));
    EXPECT_EQ(kclMPEGAudioFrameHeaderCalc(&audio), 384u);
    EXPECT_EQ(std::tuple(audio.frameBytes, audio.frameTicks, audio.frameRate),
              std::tuple(420, 784, 65535));
    trMPEGAudioHeaderText text;
    ASSERT_OK(kclMPEGAudioHeaderToText(&text, &audio));
    EXPECT_STREQ(text.samplingFrequency, "44.1 kHz");
    EXPECT_STREQ(text.mode, "joint_stereo");

    const Bytes fields = {0x60, 0x2E, 0x31, 0, 1, 0, 9, 0x11, 0, 1, 0, 5};
    trMPEGPacketHeader packet;
    // The length field says 3, less than the 28 header bytes that follow it, so the payload comes
    // out as 0. Sixteen stuffing bytes pass; the seventeenth, below, is an error.
    ASSERT_OK(kclMPEGPacketHeaderParse(
        &packet, Join({{0, 0, 1, 0xE0, 0, 3}, Bytes(16, 0xFF), fields}).data()));
    EXPECT_EQ(std::tuple(packet.pts.Low(), packet.dts.Low(), packet.stdBufferSize),
              std::tuple(4u, 2u, 47104u));
    EXPECT_EQ(packet.payloadLength, 0);
    EXPECT_FAILS(
        kclMPEGPacketHeaderParse(&packet, Packet(0xE0, Join({Bytes(17, 0xFF), fields})).data()),
        keErrorSyntax);

    trMPEGSTDBufferSize buffer{.factor = 4640, .maximum = 65535, .unitIs1024 = TRUE};
    kclMPEGSTDBufferSizeGet(&buffer, 70000);
    // 65535 holds 63 whole units of 1024, hence 64512. A minimum of 65000 would need 64 units, or
    // 65536, so the maximum wins.
    EXPECT_EQ(buffer.size, 64512);
    buffer.minimum = 65000;
    kclMPEGSTDBufferSizeGet(&buffer, 1);
    EXPECT_EQ(buffer.size, 64512);

    Bytes rate(3);
    kclMPEGRatePut(rate.data(), 3528);
    EXPECT_EQ(rate, (Bytes{0x80, 0x1B, 0x91}));
}

TEST(HeaderDecoding, NamesStreamsWithoutTrustingTheTable) {
    char name[32];
    kclMPEGStreamNameGet(name, sizeof name, 0xD1);
    EXPECT_STREQ(name, "Audio stream 18");
    EXPECT_EQ(kclMPEGStreamNameGet(name, 31, 0xD1), 0u);
    // Only the first %02X takes the value; the other conversions are copied as they stand.
    kclMPEGStreamNameFormat(name, sizeof name, "%s%n %02X %u", 10);
    EXPECT_STREQ(name, "%s%n 0A %u");
    kclMPEGSCNameGet(name, sizeof name, 0xB8);
    EXPECT_STREQ(name, "Group of pictures");
}

}  // namespace
