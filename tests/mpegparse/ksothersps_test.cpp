// Program and system streams that other tools write, and files that are no MPEG at all. What a
// file holds, and the bytes of each of its streams, come from ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "common/ksdepack.h"
#include "common/ksextract.h"
#include "common/ksformat.h"
#include "mpegparse/describe.h"
#include "mpegparse/routing.h"
#include "support/demux.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

using namespace routing;
using Settings = KSCMPEGStreamSettings;

// The stream comes back as a raw pointer that the caller has to delete, so it is wrapped at once.
std::unique_ptr<KSCMPEGStream> Open(const std::string& path) {
    return std::unique_ptr<KSCMPEGStream>(kscNewByAutoDetect(path.c_str(), 2, 4096));
}

// ---- What ffprobe and ffmpeg make of a file ----

using Fields = std::map<std::string, std::string>;

std::vector<Fields> ProbeStreams(const std::string& path) {
    const CommandResult probe = RunCommand(
        "ffprobe -v error -show_entries "
        "stream=id,codec_name,width,height,r_frame_rate,sample_rate,bit_rate " +
        path);
    EXPECT_EQ(probe.status, 0) << probe.output;
    std::vector<Fields> streams;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        // Each [STREAM] line begins a new record, and the key=value lines after it go to the
        // latest one. Lines before the first record are dropped, as are lines without '=', such as
        // the closing bracket line. If a key is repeated, emplace keeps its first value.
        if (line == "[STREAM]")
            streams.emplace_back();
        else if (const size_t equals = line.find('='); equals != line.npos && !streams.empty())
            streams.back().emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return streams;
}

uint32_t Number(const std::string& text) {
    // Base 0 takes both decimal text and the 0x form that ids have. Text that does not begin with
    // a number, such as N/A, makes stoul throw, so callers pick a field only once the codec shows
    // that it should be a number.
    return static_cast<uint32_t>(std::stoul(text, nullptr, 0));
}

uint32_t StreamID(const Fields& stream) {
    // ffprobe shows video stream 0xE0 of a program stream as 0x1E0; the low byte is the stream ID
    // used in the packets.
    return Number(stream.at("id")) & 0xFF;
}

// In the words of `StreamsOf`; empty for what is not MPEG video or audio.
std::string Describe(const Fields& stream) {
    static const std::map<std::string, uint32_t> layers = {{"mp1", 1}, {"mp2", 2}, {"mp3", 3}};
    const std::string& codec = stream.at("codec_name");
    if (codec == "mpeg1video" || codec == "mpeg2video") {
        const std::string& rate = stream.at("r_frame_rate");
        const size_t slash = rate.find('/');
        // The rate is a fraction, so 30000/1001 becomes 30000000 / 1001 = 29970, cut off and not
        // rounded. The product is formed in 64 bits because a numerator above 4294967 would
        // overflow 32.
        const uint64_t thousandths =
            uint64_t{Number(rate.substr(0, slash))} * 1000 / Number(rate.substr(slash + 1));
        return kclFormatString("%X %ux%u %u", StreamID(stream), Number(stream.at("width")),
                               Number(stream.at("height")), static_cast<uint32_t>(thousandths));
    }
    if (const auto layer = layers.find(codec); layer != layers.end()) {
        return kclFormatString("%X layer %u %u %u", StreamID(stream), layer->second,
                               Number(stream.at("sample_rate")), Number(stream.at("bit_rate")));
    }
    return {};
}

Bytes ExtractWithFFmpeg(const std::string& path, uint32_t streamID) {
    const TempDir folder;
    const std::string out = folder.Path("stream");
    // Setting 0x100 turns the ID back into the form that ffmpeg matches on, the reverse of
    // StreamID. With -c copy and -f data the payload is written as it is, without re-encoding or a
    // container, so it can be compared byte for byte.
    const CommandResult extract = RunCommand(
        kclFormatString("ffmpeg -nostdin -v error -i %s -map 0:i:0x%X -c copy -f data %s",
                        path.c_str(), 0x100 | streamID, out.c_str()));
    EXPECT_EQ(extract.status, 0) << extract.output;
    return ReadFile(out);
}

// ---- Files of other multiplexers ----

struct trSample {
    const char* file;
    Settings::tkeType type;
    uint32_t bitsPerSecond;  // the mux rate of the first pack header
};

TEST(OtherProgramStreams, OpenAndComeApartAsFFmpegTakesThemApart) {
    const trSample samples[] = {
        // A whole picture to a packet, up to 65503 bytes long.
        {"gst-mpeg2.m2p", Settings::keTypeMPEG2Program, 409600},
        {"gst-mpeg1.m2p", Settings::keTypeMPEG2Program, 409600},
        {"mplex-vcd.m1s", Settings::keTypeMPEG1System, 1411200},
        {"mplex-mpeg2.m2p", Settings::keTypeMPEG2Program, 4484400},
        {"mplex-svcd.m2p", Settings::keTypeMPEG2Program, 2788800},
        {"mplex-dvd.m2p", Settings::keTypeMPEG2Program, 10080000},
        {"mplex-dvd-nav.m2p", Settings::keTypeMPEG2Program, 10080000},
        {"dvd-title.vob", Settings::keTypeMPEG2Program, 10080000},
        {"long-packets.m2p", Settings::keTypeMPEG2Program, 4613200},
        {"mpeg2-video.m1s", Settings::keTypeMPEG1System, 4613200},
        {"no-preload.m1s", Settings::keTypeMPEG1System, 2000000},
        // 1102038 units in every pack, above the marker of a variable video rate.
        {"vob-default.m2p", Settings::keTypeMPEG2Program, 440815200},
        // Beside AC-3 and LPCM in private stream 1, which is not read.
        {"dvd.m2p", Settings::keTypeMPEG2Program, 10080000},
        {"lpcm.m2p", Settings::keTypeMPEG2Program, 5822800},
    };
    for (const auto& [file, type, bitsPerSecond] : samples) {
        SCOPED_TRACE(file);
        const std::string path = Fixture(file);
        const auto stream = Open(path);
        ASSERT_OK(stream);
        EXPECT_EQ(stream->GetType(), type);
        // Pack headers count the rate in units of 50 bytes/s, or 400 bit/s: 3528 units are
        // 1411200, and 1102038 units are 440815200.
        EXPECT_EQ(stream->GetCommonSettings().GetBitRate().bps(), bitsPerSecond);

        std::vector<std::string> expected;
        std::vector<uint32_t> ids;
        for (const Fields& probed : ProbeStreams(path)) {
            // Streams without a description, such as AC-3, are left out of both lists, so the
            // comparisons below also require that they are not reported or demultiplexed.
            if (const std::string description = Describe(probed); !description.empty()) {
                expected.push_back(description);
                ids.push_back(StreamID(probed));
            }
        }
        // Sorting breaks the pairing of `expected` with `ids`. That does no harm, since `ids`
        // serves only for lookups from here on.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(StreamsOf(*stream), expected);

        const StreamBytes streams = Demultiplex(path);
        // The equal count together with the lookup of each ID below shows that no stream is
        // missing and none is extra.
        EXPECT_EQ(streams.size(), ids.size());
        for (const uint32_t id : ids) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(streams.count(id));
            EXPECT_TRUE(streams.at(id) == ExtractWithFFmpeg(path, id));
        }
    }
    // Checked once after all the samples, so an error left behind by a file that otherwise reads
    // well still fails the test.
    EXPECT_EQ(LastError(), keErrorNone) << LastMessage();
}

TEST(OtherProgramStreams, ReadsPacketsOfTheGreatestLengthWhateverTheBufferSize) {
    // A packet's length field counts what follows it, 65535 at most. The 3 further PES header
    // bytes and the 12 of the sequence header are taken off, so that header, sequence and picture
    // fill the field exactly.
    const Bytes video = Join({SequenceHeader(), Picture(0, 65535 - 3 - 12)});
    const Bytes stream = Join({Pack2(0, 100000), PESPacket(gknVideo, 0, {}, video),
                               Pack2(90000, 100000), Packet(keCodePadding, Bytes(65535, 0xFF)),
                               Pack2(180000, 100000), PESPacket(gknVideo, 0, {}, video)});
    // The pack header takes 14 bytes, and the length field begins 4 bytes into the packet. This
    // guards the set-up: were the packet shorter, the test would no longer cover the greatest
    // length.
    ASSERT_EQ(stream[14 + 4], 0xFF) << "the length field";
    const TempDir folder;
    const std::string path = folder.Write("long.m2p", stream);
    const auto opened = Open(path);
    ASSERT_OK(opened);
    EXPECT_EQ(StreamsOf(*opened), std::vector<std::string>{"E0 64x48 25000"});
    // A whole packet takes 6 + 65535 = 65541 bytes. Buffers of 1000 cut it many times, 65536 is
    // just too small for it, and 200000 holds the entire stream of 3 * (14 + 65541) = 196665
    // bytes.
    for (const uint32_t size : {1000, 65536, 200000}) {
        SCOPED_TRACE(size);
        const StreamBytes streams = Demultiplex(path, size);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_TRUE(streams.at(gknVideo) == Join({video, video}));
    }

    // The same packets without the packs, and an MPEG-1 packet as long.
    const Bytes more = Join({{0x0F}, Picture(1, 65534)});
    for (const uint32_t size : {1000, 70000}) {
        SCOPED_TRACE(size);
        Bench bench(std::make_unique<KSCMPEGDepacketizer>(), Settings::keTypeVideo,
                    Join({PESPacket(gknVideo, 0, {}, video), Packet(gknVideo, more)}), size);
        bench.AddOutput(gknVideo);
        ASSERT_OK(bench.Run());
        // One depacketizer takes an MPEG-2 packet and then an MPEG-1 packet of the same stream,
        // and both payloads go to the same output in order.
        EXPECT_TRUE(bench.Received(0) == Join({video, Picture(1, 65534)}));
    }
}

// ---- What decides the type ----

using Detector = KSCMPEGStreamTypeDetector;

// A sequence header of 64x48 at 25 f/s with one of its bytes replaced.
Bytes SequenceHeaderWith(size_t at, uint8_t value) {
    // `at` counts from the first byte of the start code. Width 64 and height 48 are stored as 04
    // 00 30 from byte 4 on, so clearing byte 4 makes the width 0 and clearing byte 6 the height.
    // The low half of byte 7 is the picture rate code, and bit 5 of byte 10 is the marker.
    Bytes header = SequenceHeader();
    header.at(at) = value;
    return header;
}

TEST(OtherProgramStreams, TakesOnlyASoundSequenceHeaderForVideo) {
    const struct {
        const char* what;
        Bytes header;
        Detector::tkeStreamType type;
    } cases[] = {
        {"a sound header", SequenceHeader(), Detector::keStreamTypeVideo},
        {"picture rate code 0", SequenceHeaderWith(7, 0x10), Detector::keStreamTypeVideo},
        {"no width", SequenceHeaderWith(4, 0), Detector::keStreamTypeNone},
        {"no height", SequenceHeaderWith(6, 0), Detector::keStreamTypeNone},
        {"a clear marker bit", SequenceHeaderWith(10, 0x00), Detector::keStreamTypeNone},
    };
    // The filler on both sides means that the header has to be found inside the data, not just at
    // its beginning.
    for (const auto& [what, header, type] : cases)
        EXPECT_EQ(DetectType(Join({Bytes(100, 0x55), header, Bytes(100, 0x55)})), type) << what;
}

TEST(OtherProgramStreams, TakesAFileThatBeginsWithASoundPackForAMultiplex) {
    // The frames are sound audio by themselves, so a pack that is refused shows up as the audio
    // type and not as no type at all.
    const Bytes frames = Repeated(Frame(), 30);
    Bytes clearMarker = Pack2(0, 1000);
    // The third byte after the start code holds five clock bits, the marker at 0x04 and two more
    // clock bits; only the marker changes.
    clearMarker[4 + 2] &= ~0x04;
    const struct {
        const char* what;
        Bytes bytes;
        Detector::tkeStreamType type;
    } cases[] = {
        {"an MPEG-1 pack", Join({Pack1(0, 1000), frames}), Detector::keStreamTypeMPEG1System},
        {"an MPEG-2 pack", Join({Pack2(0, 1000), frames}), Detector::keStreamTypeMPEG2Program},
        {"a pack with a clear marker", Join({clearMarker, frames}), Detector::keStreamTypeAudio},
        {"a pack of rate 0", Join({Pack2(0, 0), frames}), Detector::keStreamTypeAudio},
        {"a pack after a byte", Join({{0}, Pack2(0, 1000), frames}), Detector::keStreamTypeAudio},
        {"frames alone", frames, Detector::keStreamTypeAudio},
    };
    for (const auto& [what, bytes, type] : cases)
        EXPECT_EQ(DetectType(bytes), type) << what;
}

TEST(OtherProgramStreams, ReadsBackAMultiplexOfAFewAudioFrames) {
    const TempDir folder;
    const Bytes audio = ReadFile(Fixture("32k.mpa"));
    const std::string few = folder.Write("few.mpa", Bytes(audio.begin(), audio.begin() + 4096));
    for (const char* name : {"few.m2p", "few.m1s"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        const CommandResult mux = RunCommand(BuildPath("examples/mux") + " " + path + " " + few);
        ASSERT_EQ(mux.status, 0) << mux.output;
        const StreamBytes streams = Demultiplex(path);
        ASSERT_EQ(streams.size(), 1u);
        // The output has to equal the 4096 input bytes exactly, so nothing may be lost at the end
        // of so short a multiplex.
        EXPECT_TRUE(streams.at(gknAudio) == ReadFile(few));
    }
}

TEST(OtherProgramStreams, FindNoMPEGStreamInAFileOfAnotherKind) {
    const std::string path = Fixture("stray-code.mp4");
    const Bytes file = ReadFile(path);
    const Bytes code = {0, 0, 1, 0xB3};
    // Makes sure that the fixture really holds the bytes of a sequence start code; without them
    // the refusals below would prove little.
    ASSERT_NE(std::search(file.begin(), file.end(), code.begin(), code.end()), file.end());
    // Detection that finds nothing leaves no error set, whereas the splitter, asked to open the
    // same file, reports one with a reason.
    EXPECT_FAILS(Open(path), keErrorNone);
    EXPECT_FAILS(KSTKCMPEGStreamSplitter().Open(path.c_str(), 2, 1000), keErrorStreamType);
    EXPECT_EQ(LastExtra(), "could not determine MPEG stream type");

    const TempDir folder;
    // Both example programs must turn this into a message and exit status 1.
    for (const std::string& example : {"inspect " + path, "demux " + path + " " + folder.Path()}) {
        SCOPED_TRACE(example);
        const CommandResult run = RunCommand(BuildPath("examples/" + example));
        EXPECT_EQ(run.status, 1);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, "no MPEG stream", run.output);
    }
}

}  // namespace
