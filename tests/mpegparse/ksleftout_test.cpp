// The streams of other tools' files that the library does not read: each is named with its kind,
// and its payload is counted, while the MPEG streams beside it come apart as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "mpegparse/routing.h"
#include "support/demux.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/probe.h"

namespace {

TEST(StreamsLeftOut, AreNamedWithTheirKindAndTheBytesPassedOver) {
    const struct {
        const char* file;
        const char* name;
        const char* kind;
        const char* codec;  // as ffprobe names it
        // Private stream 1 keeps a sub-stream header of a few bytes in each packet, and a DVB
        // subtitle PES packet its data identifier, stream id and end marker, which ffmpeg takes
        // off.
        double headers;
        bool late;  // MPEG audio that the settings cannot know of
    } samples[] = {
        {"h264-mp2.m2t", "PID 0x100", "H.264 video (stream type 0x1B)", "h264", 0, false},
        {"aac-mp2.m2t", "PID 0x101", "AAC audio (stream type 0x0F)", "aac", 0, false},
        {"gst-dvbsub.m2t", "PID 0x43", "stream type 0x06", "dvb_subtitle", 0.01, false},
        {"dvd.m2p", "stream 0xBD", "private stream 1", "ac3", 0.01, false},
        {"lpcm.m2p", "stream 0xBD", "private stream 1", "pcm_dvd", 0.01, false},
        {"vcd-late-audio.m1s", "stream 0xC0", "MPEG audio", "mp2", 0, true},
    };
    for (const auto& [file, name, kind, codec, headers, late] : samples) {
        SCOPED_TRACE(file);
        const std::string path = Fixture(file);
        if (!std::filesystem::exists(path)) {
            GTEST_LOG_(INFO) << file << " was not made: GStreamer has no DVB subtitle encoder";
            continue;
        }
        LeftOut leftOut;
        const StreamBytes streams = Demultiplex(path, 32768, &leftOut);
        const auto named = [&](const std::vector<trStreamLeftOut>& list) {
            return std::find_if(list.begin(), list.end(), [&](const auto& stream) {
                return kclStreamLeftOutName(stream) == name;
            });
        };
        // The settings cannot know of a stream that shows first after them.
        const auto listed = named(leftOut.extracted);
        if (late) {
            EXPECT_EQ(listed, leftOut.extracted.end());
        } else {
            ASSERT_NE(listed, leftOut.extracted.end());
            EXPECT_EQ(kclStreamLeftOutKind(*listed), kind);
            EXPECT_FALSE(listed->IsLate());
        }
        const auto found = named(leftOut.demultiplexed);
        ASSERT_NE(found, leftOut.demultiplexed.end());
        EXPECT_EQ(kclStreamLeftOutKind(*found), kind);
        EXPECT_EQ(found->IsLate(), late);

        const std::map<uint32_t, trProbedStream> probed = ProbeStreams(path);
        const auto passedOver = std::find_if(probed.begin(), probed.end(), [&](const auto& item) {
            return item.second.codec == codec;
        });
        ASSERT_NE(passedOver, probed.end());
        const auto expected =
            static_cast<double>(FFmpegCopy(path, passedOver->second.index).size());
        EXPECT_GE(found->bytes, expected);
        EXPECT_LE(found->bytes, expected * (1 + headers));

        // The streams that are read come out as ffmpeg copies them.
        EXPECT_FALSE(streams.empty());
        for (const auto& [index, bytes] : streams) {
            const auto same = probed.find(found->IsTransport() ? index : 0x100 + index);
            ASSERT_NE(same, probed.end()) << "stream " << index;
            EXPECT_TRUE(bytes == FFmpegCopy(path, same->second.index)) << same->second.codec;
        }
    }
    EXPECT_EQ(LastError(), keErrorNone) << LastMessage();
}

// An MPEG-1 system stream whose system header names the video alone, and whose audio begins
// after more than a quarter second and 16 KiB of video: past what the settings are read from.
TEST(StreamsLeftOut, NameAnMPEGStreamThatShowsOnlyAfterTheSettingsAreRead) {
    using namespace routing;
    constexpr uint32_t muxRate = 3000;  // 150000 bytes a second
    const Bytes systemHeader = {0x80, 0x0B, 0xB9, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E};
    Bytes stream = Join({Pack1(0, muxRate), Packet(keCodeSystemHeader, systemHeader),
                         Packet(gknVideo, Join({{0x0F}, SequenceHeader()}))});
    uint64_t scr = 0;
    for (uint32_t n = 0; n < 40; ++n) {
        scr += 2700;  // 30 ms
        stream =
            Join({stream, Pack1(scr, muxRate), Packet(gknVideo, Join({{0x0F}, Picture(n, 1000)}))});
    }
    for (uint32_t n = 0; n < 5; ++n) {
        scr += 2700;
        stream = Join({stream, Pack1(scr, muxRate), Packet(gknAudio, Join({{0x0F}, Frame()}))});
    }
    const TempDir folder;
    LeftOut leftOut;
    Demultiplex(folder.Write("late.m1s", stream), 32768, &leftOut);
    EXPECT_TRUE(leftOut.extracted.empty());
    ASSERT_EQ(leftOut.demultiplexed.size(), 1u);
    const trStreamLeftOut& late = leftOut.demultiplexed[0];
    EXPECT_EQ(kclStreamLeftOutName(late), "stream 0xC0");
    EXPECT_EQ(kclStreamLeftOutKind(late), "MPEG audio");
    EXPECT_TRUE(late.IsLate());
    EXPECT_EQ(late.bytes, 5 * Frame().size());
}

}  // namespace
