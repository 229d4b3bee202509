// Files of other tools that hold more than MPEG-1/2 video and audio under MPEG ids, audio of the
// lower sampling rates, streams that show late, and recordings that were cut: every stream that
// ffprobe finds is either written by demux as ffmpeg copies it, or named with its kind as not read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/examples.h"
#include "support/files.h"
#include "support/probe.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

std::string Hex(const char* format, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Made once for all the cases, by ffmpeg, GStreamer and mplex from their own sources.
class Made {
public:
    static const Made& Files() {
        static const Made made;
        return made;
    }

    std::string Path(const std::string& name) const { return m_folder.Path(name); }

private:
    Made() {
        const std::string script = R"(set -e
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
ff -f lavfi -i testsrc2=size=352x288:rate=25:duration=2 -threads 1 -bitexact -c:v mpeg1video \
    -b:v 1150k -f mpeg1video v.mpv
ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 -c:a mp2 -b:a 192k \
    -f mp2 a48.mpa
# H.264 under an MPEG video id, in a VOB without a program stream map
ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -i a48.mpa -map 0 -map 1 \
    -c:v libx264 -threads 1 -bitexact -c:a copy -f vob h264.vob
# H.264 and AAC under MPEG ids, declared by a program stream map
ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -threads 1 -bitexact \
    -f h264 v.h264
gst-launch-1.0 -q filesrc location=v.h264 ! h264parse ! m. \
    audiotestsrc num-buffers=100 ! voaacenc ! aacparse ! m. \
    mpegpsmux name=m ! filesink location=gst-h264-aac.m2p
# Layer II at 22.05 and 24 kHz, and Layer III at 8 kHz, in each kind of multiplex
ff -f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 -ac 2 -c:a mp2 -b:a 64k \
    -f mp2 a22.mpa
ff -f lavfi -i sine=frequency=440:sample_rate=24000:duration=2 -ac 2 -c:a mp2 -b:a 64k \
    -f mp2 a24.mpa
ff -f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -ac 1 -c:a libmp3lame -b:a 16k \
    -write_xing 0 -id3v2_version 0 -f mp3 a8.mpa
for a in a22 a24 a8; do
    ff -fflags +genpts -i v.mpv -i $a.mpa -map 0 -map 1 -c copy -f mpeg $a.m1s
    ff -fflags +genpts -i v.mpv -i $a.mpa -map 0 -map 1 -c copy -f vob $a.m2p
    ff -fflags +genpts -i v.mpv -i $a.mpa -map 0 -map 1 -c copy -f mpegts $a.m2t
done
mplex -v 0 -f 3 -r 2000 -o mplex-a24.m2p v.mpv a24.mpa 2>/dev/null || test -s mplex-a24.m2p
# Audio that begins 4 s after the video, and that recording cut inside a group of pictures
ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=8 -threads 1 -bitexact -c:v mpeg2video \
    -g 12 -b:v 4000k -minrate 4000k -maxrate 4000k -bufsize 1835008 -f mpeg2video pal.mpv
ff -fflags +genpts -i pal.mpv -itsoffset 4 -i a48.mpa -map 0 -map 1 -c copy late.m2t
dd if=late.m2t of=cut.m2t bs=188 skip=3700 status=none
# 100 KB of zeros before a program stream
ff -fflags +genpts -i v.mpv -i a48.mpa -map 0 -map 1 -c copy -f vob program.m2p
head -c 102400 /dev/zero >zeros.m2p
cat program.m2p >>zeros.m2p
)";
        m_folder.Write("make", script);
        const CommandResult made = RunCommand("cd " + m_folder.Path() + " && bash make 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
    }

    TempDir m_folder;
};

// By the id that demux names them with: the PID in a transport stream, the stream id in others.
std::map<uint32_t, trProbedStream> Probe(const std::string& path, bool transport) {
    std::map<uint32_t, trProbedStream> streams;
    for (const auto& [id, stream] : ProbeStreams(path))
        streams.emplace(transport ? id : id - 0x100, stream);
    return streams;
}

// Lines of inspect's output for the streams that the commands above make.
constexpr char gkszAudio48[] = "Sampling Frequency: 48 kHz\n";
constexpr char gkszRate192[] = "Bit Rate: 192.0 kb/s\n";
constexpr char gkszCIF[] = "Video Resolution: 352x288";
constexpr char gkszPAL[] = "Video Resolution: 720x576";

bool IsMPEGVideo(const std::string& codec) {
    return codec == "mpeg1video" || codec == "mpeg2video";
}

TEST(ExampleStreams, AreEachReadAsFFmpegCopiesThemOrNamedWithTheirKind) {
    const Made& made = Made::Files();
    const struct {
        const char* file;
        std::map<std::string, std::string> notRead;  // by name, what the line says of it
        std::vector<std::string> shows;              // of what is read, as the tools made it
    } cases[] = {
        {"h264.vob", {{"stream 0xE2", "no MPEG-1/2 sequence header in it"}}, {gkszAudio48}},
        {"gst-h264-aac.m2p",
         {{"stream 0xE0", "H.264 video (stream type 0x1B)"},
          {"stream 0xC0", "AAC audio (stream type 0x0F)"}},
         {}},
        {"a22.m1s", {{"stream 0xC0", "MPEG-2 audio at 22.05 kHz"}}, {gkszCIF}},
        {"a22.m2p", {{"stream 0xC0", "MPEG-2 audio at 22.05 kHz"}}, {gkszCIF}},
        {"a22.m2t", {{"PID 0x101", "MPEG-2 audio at 22.05 kHz"}}, {gkszCIF}},
        {"a24.m1s", {{"stream 0xC0", "MPEG-2 audio at 24 kHz"}}, {gkszCIF}},
        {"a24.m2p", {{"stream 0xC0", "MPEG-2 audio at 24 kHz"}}, {gkszCIF}},
        {"a24.m2t", {{"PID 0x101", "MPEG-2 audio at 24 kHz"}}, {gkszCIF}},
        {"a8.m1s", {{"stream 0xC0", "MPEG-2.5 audio at 8 kHz"}}, {gkszCIF}},
        {"a8.m2p", {{"stream 0xC0", "MPEG-2.5 audio at 8 kHz"}}, {gkszCIF}},
        {"a8.m2t", {{"PID 0x101", "MPEG-2.5 audio at 8 kHz"}}, {gkszCIF}},
        {"mplex-a24.m2p", {{"stream 0xC0", "MPEG-2 audio at 24 kHz"}}, {}},
        // The audio shows first 4 s in, past the part that settings are read from.
        {"late.m2t", {}, {gkszAudio48, gkszRate192}},
        {"cut.m2t", {}, {gkszAudio48, gkszRate192, gkszPAL}},
    };
    for (const auto& [file, notRead, shows] : cases) {
        SCOPED_TRACE(file);
        const std::string path = made.Path(file);
        const bool transport = fs::path(file).extension() == ".m2t";
        const TempDir out;
        const CommandResult inspected = RunCommand(ExampleProgram("inspect") + " " + path);
        ASSERT_EQ(inspected.status, 0) << inspected.output;
        const std::map<uint32_t, trProbedStream> probed = Probe(path, transport);
        const CommandResult demuxed =
            RunCommand(ExampleProgram("demux") + " " + path + " " + out.Path("streams"));
        // With nothing to write, the refusal names what the file holds.
        const bool nothingRead = notRead.size() == probed.size();
        ASSERT_EQ(demuxed.status, nothingRead ? 1 : 0) << demuxed.output;

        // Every stream is either written or named, never both, and of the kind that ffprobe says.
        for (const auto& [id, stream] : probed) {
            SCOPED_TRACE(stream.codec);
            const std::string name = Hex(transport ? "PID 0x%X" : "stream 0x%X", id);
            const std::string written =
                out.Path(Hex("streams/%x", id) + (IsMPEGVideo(stream.codec) ? ".mpv" : ".mpa"));
            const auto named = notRead.find(name);
            if (named != notRead.end()) {
                EXPECT_THAT(inspected.output,
                            HasSubstr("Not read: " + name + ", " + named->second + "\n"));
                EXPECT_THAT(demuxed.output,
                            HasSubstr(nothingRead ? name + " (" : "leaves out " + name));
                EXPECT_FALSE(fs::exists(written));
                continue;
            }
            EXPECT_THAT(inspected.output, Not(HasSubstr("Not read: " + name)));
            ASSERT_TRUE(fs::exists(written)) << demuxed.output;
            EXPECT_TRUE(ReadFile(written) == FFmpegCopy(path, stream.index));
        }
        size_t files = 0;
        if (!nothingRead) {
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.Path("streams")))
                ++files;
        }
        EXPECT_EQ(files + notRead.size(), probed.size()) << demuxed.output;
        for (const std::string& line : shows)
            EXPECT_THAT(inspected.output, HasSubstr(line));
        // Nothing is described with settings that it does not hold.
        EXPECT_THAT(inspected.output, Not(HasSubstr("<Unknown>")));
        EXPECT_THAT(inspected.output, Not(HasSubstr("its settings are not known")));

        if (!transport && !nothingRead) {
            const CommandResult analyzed = RunCommand(ExampleProgram("analyze") + " " + path);
            EXPECT_EQ(analyzed.status, 0) << analyzed.output;
        }
    }
}

// The video of a recording cut inside a group of pictures begins with the rest of that group.
TEST(ExampleStreams, TheVideoOfACutRecordingIsMultiplexedFromItsFirstSequenceHeader) {
    const Made& made = Made::Files();
    const TempDir out;
    const CommandResult demuxed = RunCommand(ExampleProgram("demux") + " " + made.Path("cut.m2t") +
                                             " " + out.Path("streams"));
    ASSERT_EQ(demuxed.status, 0) << demuxed.output;
    const Bytes video = ReadFile(out.Path("streams/100.mpv"));
    const Bytes header = {0x00, 0x00, 0x01, 0xB3};
    const auto first = std::search(video.begin(), video.end(), header.begin(), header.end());
    ASSERT_NE(first, video.end());
    const auto leading = static_cast<size_t>(first - video.begin());
    ASSERT_GT(leading, 64u * 1024);  // beyond what detection looks at
    const std::string passedOver =
        "the " + std::to_string(leading) + " bytes before its first sequence header";

    const CommandResult inspected =
        RunCommand(ExampleProgram("inspect") + " " + out.Path("streams/100.mpv"));
    ASSERT_EQ(inspected.status, 0) << inspected.output;
    EXPECT_THAT(inspected.output, HasSubstr("Left Out: " + passedOver + "\n"));
    EXPECT_THAT(inspected.output, HasSubstr(gkszPAL));

    const CommandResult muxed =
        RunCommand(ExampleProgram("mux") + " " + out.Path("again.m2p") + " " +
                   out.Path("streams/100.mpv") + " " + out.Path("streams/101.mpa"));
    ASSERT_EQ(muxed.status, 0) << muxed.output;
    EXPECT_THAT(muxed.output, HasSubstr(passedOver + " are left out"));
    EXPECT_TRUE(FFmpegCopy(out.Path("again.m2p"), "0") == Bytes(first, video.end()));
    EXPECT_TRUE(FFmpegCopy(out.Path("again.m2p"), "1") == ReadFile(out.Path("streams/101.mpa")));
}

// Files are read in buffers of 16 KiB, and the first sequence header may begin in one and end in
// the next: its start code split after one, two or three bytes, or its fields split.
TEST(ExampleStreams, AFirstSequenceHeaderAcrossTwoBuffersIsTheOneTakenUp) {
    const Made& made = Made::Files();
    const Bytes header = {0x00, 0x00, 0x01, 0xB3};
    const Bytes video = ReadFile(made.Path("pal.mpv"));
    // The end of a cut group of pictures: the first one's pictures, without its sequence header.
    constexpr size_t kBuffer = 16384;
    const auto cut = video.begin() + 64;
    ASSERT_GT(video.size(), 64 + 7 * kBuffer);
    ASSERT_EQ(std::search(cut, cut + 7 * kBuffer, header.begin(), header.end()), cut + 7 * kBuffer);

    const size_t lengths[] = {
        4 * kBuffer - 2,  // between the buffers that detection holds and the first after them
        6 * kBuffer - 3,  6 * kBuffer - 2, 6 * kBuffer - 1,   // the start code split
        6 * kBuffer - 4,  6 * kBuffer - 7, 6 * kBuffer - 11,  // the fields split
        6 * kBuffer - 12, 6 * kBuffer,                        // the whole header in one
    };
    for (const size_t length : lengths) {
        SCOPED_TRACE("leading bytes: " + std::to_string(length));
        const TempDir out;
        Bytes content(cut, cut + static_cast<std::ptrdiff_t>(length));
        content.insert(content.end(), video.begin(), video.end());
        const std::string path = out.Write("cut.mpv", content);
        const auto first =
            std::search(content.begin(), content.end(), header.begin(), header.end());
        const std::string passedOver = "the " + std::to_string(first - content.begin()) +
                                       " bytes before its first sequence header";

        const CommandResult inspected = RunCommand(ExampleProgram("inspect") + " " + path);
        ASSERT_EQ(inspected.status, 0) << inspected.output;
        EXPECT_THAT(inspected.output, HasSubstr("Left Out: " + passedOver + "\n"));
        EXPECT_THAT(inspected.output, HasSubstr(gkszPAL));

        const CommandResult muxed =
            RunCommand(ExampleProgram("mux") + " " + out.Path("again.m2p") + " " + path);
        ASSERT_EQ(muxed.status, 0) << muxed.output;
        EXPECT_THAT(muxed.output, HasSubstr(passedOver + " are left out"));
        EXPECT_TRUE(FFmpegCopy(out.Path("again.m2p"), "0") == video);
    }
}

TEST(ExampleStreams, AFileRefusedForBytesBeforeItsStreamSaysHowMuchWasSearched) {
    const Made& made = Made::Files();
    const CommandResult inspected =
        RunCommand(ExampleProgram("inspect") + " " + made.Path("zeros.m2p"));
    EXPECT_EQ(inspected.status, 1);
    EXPECT_THAT(inspected.output,
                HasSubstr("only its first 64 KiB are searched for a system, program or transport "
                          "stream, and the start codes of one come at byte 102400"));
    // Its first pack start code split across two of the buffers that the file is read in.
    const TempDir out;
    Bytes split(6 * 16384 - 2, 0);
    const Bytes program = ReadFile(made.Path("program.m2p"));
    split.insert(split.end(), program.begin(), program.end());
    const CommandResult across =
        RunCommand(ExampleProgram("inspect") + " " + out.Write("split.m2p", split));
    EXPECT_EQ(across.status, 1);
    EXPECT_THAT(across.output, HasSubstr("the start codes of one come at byte 98302"));
    // Alone, audio of the lower rates is named rather than taken for no MPEG at all.
    const CommandResult alone = RunCommand(ExampleProgram("inspect") + " " + made.Path("a22.mpa"));
    EXPECT_EQ(alone.status, 1);
    EXPECT_THAT(alone.output, HasSubstr("it holds MPEG-2 audio at 22.05 kHz, which is not read"));
}

}  // namespace
