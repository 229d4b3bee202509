// The streams of other tools' files that the library does not read: each is named with its kind,
// and its payload is counted, while the MPEG streams beside it come apart as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "common/ksdemux.h"
#include "common/ksextract.h"
#include "mpegparse/routing.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/pools.h"

namespace {

struct trRun {
    std::vector<trStreamLeftOut> extracted;  // what the settings name
    std::vector<trStreamLeftOut> demultiplexed;
    Bytes video;  // of the first video stream
};

// Every stream that the settings list goes to an output, as demux does it.
trRun RunDemux(const std::string& path) {
    trRun run;
    const std::unique_ptr<KSCMPEGStream> stream(kscNewByAutoDetect(path.c_str(), 4, 32768));
    KSCMPEGStreamSystem* input = KSCMPEGStreamSystem::TypeSafeDownCast(stream.get());
    if (!input) {
        ADD_FAILURE() << path << " is no multiplex. " << LastMessage();
        return run;
    }
    run.extracted = input->GetSystemSettings().GetStreamsLeftOut();

    std::vector<std::unique_ptr<KSCMPEGStreamElementary>> outputs;
    KSCMPEGDemultiplexer demultiplexer;
    EXPECT_OK(demultiplexer.AttachIn(input, new KSCFileBinary(path.c_str())));
    for (const auto& settings : input->GetSystemSettings().GetSettingsList()) {
        outputs.emplace_back(KSCMPEGStreamElementary::NewBySettings(*settings, 2, 32768));
        EXPECT_OK(demultiplexer.AttachOut(outputs.back().get(), nullptr));
    }
    std::vector<Bytes> written(outputs.size());
    EXPECT_OK(StepUntil({&demultiplexer}, [&] {
        for (size_t n = 0; n < outputs.size(); ++n) {
            const Bytes taken = TakeAll(*outputs[n]);
            written[n].insert(written[n].end(), taken.begin(), taken.end());
        }
        return !demultiplexer.IsMore();
    }));
    for (size_t n = 0; n < outputs.size() && run.video.empty(); ++n) {
        if (outputs[n]->HasVideo())
            run.video = written[n];
    }
    run.demultiplexed = demultiplexer.GetStreamsLeftOut();
    return run;
}

// The bytes of the stream that ffprobe lists with that codec, as ffmpeg copies them out.
Bytes FFmpegCopy(const std::string& path, const std::string& codec) {
    const CommandResult probe =
        RunCommand("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 " + path);
    EXPECT_EQ(probe.status, 0) << probe.output;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        // "1,mpeg2video,": a video stream's line ends in a comma, for side data not asked for.
        const size_t comma = line.find(',');
        if (comma == std::string::npos ||
            line.substr(comma + 1, line.find(',', comma + 1) - comma - 1) != codec)
            continue;
        const TempDir folder;
        const CommandResult copied =
            RunCommand("ffmpeg -nostdin -v error -i " + path + " -map 0:" + line.substr(0, comma) +
                       " -c copy -copyinkf -f data " + folder.Path("copy"));
        EXPECT_EQ(copied.status, 0) << copied.output;
        return ReadFile(folder.Path("copy"));
    }
    ADD_FAILURE() << "no " << codec << " stream in " << path;
    return {};
}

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
        bool late;          // MPEG audio that the settings cannot know of
        const char* video;  // the codec of the video stream read beside it
    } samples[] = {
        {"h264-mp2.m2t", "PID 0x100", "stream type 0x1B", "h264", 0, false, nullptr},
        {"aac-mp2.m2t", "PID 0x101", "stream type 0x0F", "aac", 0, false, "mpeg2video"},
        {"gst-dvbsub.m2t", "PID 0x43", "stream type 0x06", "dvb_subtitle", 0.01, false,
         "mpeg2video"},
        {"dvd.m2p", "stream 0xBD", "private stream 1", "ac3", 0.01, false, "mpeg2video"},
        {"lpcm.m2p", "stream 0xBD", "private stream 1", "pcm_dvd", 0.01, false, "mpeg2video"},
        {"vcd-late-audio.m1s", "stream 0xC0", "MPEG audio", "mp2", 0, true, "mpeg1video"},
    };
    for (const auto& [file, name, kind, codec, headers, late, video] : samples) {
        SCOPED_TRACE(file);
        const std::string path = Fixture(file);
        if (!std::filesystem::exists(path)) {
            GTEST_LOG_(INFO) << file << " was not made: GStreamer has no DVB subtitle encoder";
            continue;
        }
        const trRun run = RunDemux(path);
        const auto named = [&](const std::vector<trStreamLeftOut>& list) {
            return std::find_if(list.begin(), list.end(), [&](const auto& stream) {
                return kclStreamLeftOutName(stream) == name;
            });
        };
        // The settings cannot know of a stream that shows first after them.
        const auto listed = named(run.extracted);
        if (late) {
            EXPECT_EQ(listed, run.extracted.end());
        } else {
            ASSERT_NE(listed, run.extracted.end());
            EXPECT_EQ(kclStreamLeftOutKind(*listed), kind);
            EXPECT_FALSE(listed->late);
        }
        const auto found = named(run.demultiplexed);
        ASSERT_NE(found, run.demultiplexed.end());
        EXPECT_EQ(kclStreamLeftOutKind(*found), kind);
        EXPECT_EQ(found->late, late);
        const auto expected = static_cast<double>(FFmpegCopy(path, codec).size());
        EXPECT_GE(found->bytes, expected);
        EXPECT_LE(found->bytes, expected * (1 + headers));
        if (video) {
            EXPECT_TRUE(run.video == FFmpegCopy(path, video)) << run.video.size() << " bytes";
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
    const trRun run = RunDemux(folder.Write("late.m1s", stream));
    EXPECT_TRUE(run.extracted.empty());
    ASSERT_EQ(run.demultiplexed.size(), 1u);
    const trStreamLeftOut& late = run.demultiplexed[0];
    EXPECT_EQ(kclStreamLeftOutName(late), "stream 0xC0");
    EXPECT_EQ(kclStreamLeftOutKind(late), "MPEG audio");
    EXPECT_TRUE(late.late);
    EXPECT_EQ(late.bytes, 5 * Frame().size());
}

}  // namespace
