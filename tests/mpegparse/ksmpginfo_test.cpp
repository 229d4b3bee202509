/*
 * Runs the file scan over fixtures and over small files made by hand, and checks which kinds of
 * stream it reports, the headers it found for them and the offset it gives as the start. The
 * damaged files also check the error state, which `scan` resets before each call so that an
 * earlier failure cannot be taken for a new one.
 */
#include "common/ksmpginfo.h"

#include <gtest/gtest.h>

#include "mpegparse/routing.h"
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
    // The difference in size covers the tag in front and the 128-byte ID3v1 tag at the end; only
    // the one in front moves the start.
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
    // 0xFF 0xFE looks like the sync of a frame, yet the search has to go on to the real frames at
    // 5. Three frames in a row are enough for raw audio; the two below are not.
    ASSERT_OK(
        scan(kclFileMPEGInfoAudioGet, Join({{0xFF, 0xFE, 'T', 0, 0}, Frame(), Frame(), Frame()})));
    EXPECT_EQ(info.startOffset, 5u);
    EXPECT_FAILS(scan(kclFileMPEGInfoAudioGet, Join({Frame(), Frame()})), keErrorSyntax);
    // Layer I at 384 kbit/s and 44.1 kHz: 384 samples in 104 slots of 4 bytes.
    const Bytes layerI = Join({{0xFF, 0xFF, 0xC0, 0}, Bytes(412, 0x55)});
    ASSERT_OK(scan(kclFileMPEGInfoGet, Join({{0x55}, Repeated(layerI, 5)})));
    EXPECT_TRUE(info.audio && !info.system);
    EXPECT_EQ(std::tuple(info.startOffset, info.audioHeader.frameBytes), std::tuple(1u, 416));
    EXPECT_FAILS(
        scan(kclFileMPEGInfoAudioGet, Join({{0, 0, 1, 0xC0, 0xFF, 0xFF, 0x0F}, Bytes(249)})),
        keErrorSyntax);
    // The private packet takes 6 + 65530 bytes, which puts the video packet at 65536, beyond what
    // 16 bits can hold.
    ASSERT_OK(scan(kclFileMPEGInfoGet,
                   Join({Packet(keCodePrivate2, Bytes(65530)), Packet(gknVideo, {0x0F})})));
    EXPECT_EQ(info.lastVideoPacket.offset, 65536u);

    Bytes start = ReadFile(Fixture("vcd.m1s"));
    start.resize(12000);
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const bool found = scan(kclFileMPEGInfoGet, Damaged(start, seed));
        // Whatever the damage does, a scan either succeeds without an error or fails with a syntax
        // error. The seed is printed so that a failing case can be repeated.
        EXPECT_EQ(LastError(), found ? keErrorNone : keErrorSyntax) << seed;
    }
}

TEST(FileInfo, StartsAtTheLastAudioPacketOnlyWhileThatIsStillDue) {
    const TempDir folder;
    for (const uint64_t audioTime : {899, 900}) {
        const Bytes before = Join({Pack1(0, 1), Packet(gknAudio, {0x0F, 0xFF, 0xFD, 0xF4, 0})});
        const Bytes audio = Packet(gknAudio, Join({Stamp(2, audioTime), {7}, Frame()}));
        // The video is presented at 5000 but decoded at 900, and the decoding time counts. Audio
        // stamped 899 is past by then, so the start moves behind its packet; audio stamped 900 is
        // still due, so the start is at its packet.
        const Bytes video = Packet(
            gknVideo, Join({Stamp(3, 5000), Stamp(1, 900), SequenceHeader(), Picture(0, 20)}));
        const std::string path = folder.Write("file", Join({before, audio, Pack1(1, 1), video}));

        trMPEGInfo info;
        ASSERT_OK(kclFileMPEGInfoGet(&info, path.c_str(), 0, gknWholeFile));
        EXPECT_EQ(info.startOffset, before.size() + (audioTime < 900 ? audio.size() : 0));
        EXPECT_TRUE(info.audio && info.videoReady);
        // The packet's 6 bytes, the 5 of the stamp and the byte 7 come before the frame, 12 in
        // all.
        EXPECT_EQ(info.audioHeader.offset, before.size() + 12) << "the first has a forbidden rate";
    }
}

TEST(FileInfo, FindsTheFrameInAnAudioPacket) {
    const TempDir folder;
    const Bytes packet = Packet(gknAudio, Join({{0xFF, 0xFF}, Stamp(2, 77), Frame(), Bytes(200)}));
    const std::string path = folder.Write("file", Join({Bytes(9), packet}));
    trMPEGInfo info;
    ASSERT_OK(kclFileMPEGInfoAudioGet(&info, path.c_str(), 9, gknWholeFile));
    EXPECT_TRUE(info.audioHeader.inPacket);
    EXPECT_EQ(info.audioHeader.frameBytes, 96);
    // The start is that of the packet, not of the frame 13 bytes further in (6 of header, 2 of
    // stuffing, 5 of stamp). Inside a packet this single frame is enough.
    EXPECT_EQ(info.startOffset, 9u);
    EXPECT_EQ(info.firstAudioPacket.pts.Low(), 77u);
}

}  // namespace
