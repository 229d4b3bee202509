// The file information, and the header readers and decoders beneath it.
#include "common/ksmpginfo.h"

#include <gtest/gtest.h>

#include "common/ksmpgnames.h"
#include "routing.h"
#include "support/locations.h"

namespace {

using namespace routing;

constexpr uint32_t gknWholeFile = 1 << 20;

TEST(FileInfo, DescribesAVideoCDRawVideoAndATaggedMP3) {
    trMPEGInfo info;
    ASSERT_OK(kclFileMPEGInfoGet(&info, Fixture("vcd.m1s").c_str(), 0, gknWholeFile));
    EXPECT_TRUE(info.system && info.videoReady && info.audio);
    EXPECT_EQ(info.packSize, 2324u);
    EXPECT_EQ(info.firstPack.muxRate, 3528u);
    EXPECT_EQ(info.sequence.horizontalSize, 352);
    EXPECT_EQ(info.audioHeader.bitRate, 224);

    for (const uint32_t length : {gknWholeFile, 1000u}) {
        ASSERT_OK(kclFileMPEGInfoGet(&info, Fixture("mpeg1.mpv").c_str(), 0, length));
        EXPECT_TRUE(info.videoReady && info.group.closed && !info.system && !info.audio);
        EXPECT_EQ(info.sequence.bitRate, 2875u);
        EXPECT_EQ(info.picture.codingType, 1u);
    }

    const size_t tags =
        ReadFile(Fixture("tagged.mp3")).size() - ReadFile(Fixture("layer3.mpa")).size();
    ASSERT_OK(kclFileMPEGInfoGet(&info, Fixture("tagged.mp3").c_str(), 0, gknWholeFile));
    EXPECT_EQ(info.startOffset, tags - 128);
    EXPECT_EQ(info.audioHeader.bitRate, 128);
}

TEST(FileInfo, CopesWithMisleadingAndDamagedFiles) {
    const TempDir folder;
    trMPEGInfo info;
    const auto scan = [&](auto get, const Bytes& bytes) {
        ResetError();
        return get(&info, folder.Write("file", bytes).c_str(), 0, gknWholeFile);
    };
    ASSERT_OK(
        scan(kclFileMPEGInfoAudioGet, Join({{0xFF, 0xFE, 'T', 0, 0}, Frame(), Frame(), Frame()})));
    EXPECT_EQ(info.startOffset, 5u);
    EXPECT_FAILS(scan(kclFileMPEGInfoAudioGet, Join({Frame(), Frame()})), keErrorSyntax);
    EXPECT_FAILS(
        scan(kclFileMPEGInfoAudioGet, Join({{0, 0, 1, 0xC0, 0xFF, 0xFF, 0x0F}, Bytes(249)})),
        keErrorSyntax);
    ASSERT_OK(scan(kclFileMPEGInfoGet,
                   Join({Packet(keCodePrivate2, Bytes(65530)), Packet(gknVideo, {0x0F})})));
    EXPECT_EQ(info.lastVideoPacket.offset, 65536u);

    Bytes start = ReadFile(Fixture("vcd.m1s"));
    start.resize(12000);
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const bool found = scan(kclFileMPEGInfoGet, Damaged(start, seed));
        EXPECT_EQ(LastError(), found ? keErrorNone : keErrorSyntax) << seed;
    }
}

TEST(FileWalk, DispatchesUpToThePackLimitAndFindsTheSequence) {
    static std::vector<uint32_t> seen;
    seen.clear();
    const trMPEGSCCallbacks callbacks{
        .packDone = [](_trKCLSFile*, uint32_t start,
                       uint32_t end) { return seen.push_back(end - start), TRUE; },
        .pack = [](_trKCLSFile* file) { return kclMPEGPackHeaderGet(file, nullptr); },
        .skip = [](_trKCLSFile*, uint32_t start) { return seen.push_back(start), TRUE; },
    };
    const TempDir folder;
    // The second start code straddles the end of the reader's buffer.
    const std::string path =
        folder.Write("file", Join({Pack1(0, 1),
                                   Bytes(32754, 7),
                                   Pack1(1, 1),
                                   Pack1(2, 1),
                                   SequenceHeader(),
                                   {0, 0, 1, 0, 0, 0x0F, 0xFF, 0xF8, 0, 0, 1, 0, 0}}));
    _trKCLSFile* file = kclMPEGFileOpen(path.c_str(), 0, 0);
    ASSERT_OK(file);
    EXPECT_FAILS(kclMPEGFileSCNext(file), keErrorWrongState);
    kclMPEGFilePacksLimit(file, 2);
    while (kclMPEGFileSCMore(file) && kclMPEGFileSCDispatch(file, &callbacks) &&
           kclMPEGFileSCNext(file)) {
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{12, 32766, 12}));

    kclMPEGFilePacksLimit(file, 0);
    EXPECT_OK(kclSFileOffsetSet(file, 32000) && kclMPEGPackSequenceScan(file, 5000));
    EXPECT_EQ(kclSFileOffsetGet(file), 32778u);
    EXPECT_OK(kclSFileOffsetSet(file, 32810) && kclSFileSCNext(file, 4));
    EXPECT_FAILS(kclMPEGPictureHeaderGet(file, nullptr), keErrorRead);
    EXPECT_OK(kclSFileClose(file));
}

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
    EXPECT_EQ(buffer.size, 64512);
}

TEST(HeaderDecoding, NamesStreamsWithoutTrustingTheTable) {
    char name[32];
    kclMPEGStreamNameGet(name, sizeof name, 0xD1);
    EXPECT_STREQ(name, "Audio stream 18");
    EXPECT_EQ(kclMPEGStreamNameGet(name, 31, 0xD1), 0u);
    kclMPEGStreamNameFormat(name, sizeof name, "%s%n %02X %u", 10);
    EXPECT_STREQ(name, "%s%n 0A %u");
    kclMPEGSCNameGet(name, sizeof name, 0xB8);
    EXPECT_STREQ(name, "Group of pictures");
}

}  // namespace
