// The least mux rate that the engine accepts, for program and transport streams of the same inputs,
// and what the outputs at that rate are worth to an independent checker and to two decoders.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "mpegmux/muxjob.h"
#include "support/files.h"

namespace {

using testing::HasSubstr;

// Eight seconds of a moving, noisy pattern, or of a tone, as ffmpeg encodes them. In a shorter
// stream the start weighs more, where a program stream gains from its larger buffers: the STD
// buffer of video is 15% larger than its vbv_buffer_size, which is all that a transport stream has.
struct Input {
    bool isVideo;
    std::string options;  // of the encoder, after the source
};

Input Video(const std::string& size, const std::string& rate, const std::string& options) {
    return {true, "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                      ":duration=8,noise=alls=6:allf=t -threads 1 -bitexact " + options};
}

Input Audio(int samplingRate, const std::string& bitRate) {
    return {false, "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(samplingRate) +
                       ":duration=8 -ac 2 -bitexact -c:a mp2 -b:a " + bitRate + " -f mp2"};
}

struct RateSet {
    const char* name;
    std::vector<Input> inputs;
    double ratioMax;  // of the least transport rate to the least program rate
    bool widensBuffer = false;
};

void PrintTo(const RateSet& set, std::ostream* out) {
    *out << set.name;
}

const RateSet gkaRateSets[] = {
    {"SIFVideoWith44kHzLayerII",
     {Video("352x240", "30000/1001",
            "-c:v mpeg1video -g 15 -bf 2 -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680 "
            "-f mpeg1video"),
      Audio(44100, "224k")},
     1.04},
    {"LayerIIAlone", {Audio(44100, "192k")}, 1.12},
    {"PALVideoWith48kHzLayerII",
     {Video("720x576", "25",
            "-c:v mpeg2video -g 12 -bf 2 -b:v 5000k -minrate 5000k -maxrate 5000k -bufsize 1835008 "
            "-f mpeg2video"),
      Audio(48000, "256k")},
     1.04},
    {"EightAudioStreams",
     {Audio(48000, "320k"), Audio(44100, "192k"), Audio(48000, "256k"), Audio(44100, "128k"),
      Audio(48000, "160k"), Audio(32000, "192k"), Audio(48000, "224k"), Audio(44100, "192k")},
     1.04},
    // A constant quantiser with no rate or buffer given: the sequence headers declare a buffer of
    // 6 KiB, and its pictures are several times that.
    {"ConstantQuantiserVideo",
     {Video("352x288", "25", "-c:v mpeg2video -g 12 -bf 2 -q:v 5 -f mpeg2video"),
      Audio(48000, "192k")},
     1.04,
     true},
};

// vbv_buffer_size of each sequence header set to that many units of 2 KiB, by ISO 13818-2,
// 6.2.2.1 and 6.2.2.3.
Bytes WithVBVUnits(Bytes video, uint32_t units) {
    for (size_t at = 0; at + 12 < video.size(); ++at) {
        if (video[at] != 0 || video[at + 1] != 0 || video[at + 2] != 1)
            continue;
        if (video[at + 3] == 0xB3) {
            video[at + 10] = static_cast<uint8_t>((video[at + 10] & 0xE0) | (units >> 5 & 0x1F));
            video[at + 11] = static_cast<uint8_t>((video[at + 11] & 0x07) | (units & 0x1F) << 3);
        } else if (video[at + 3] == 0xB5 && video[at + 4] >> 4 == 1) {
            video[at + 8] = static_cast<uint8_t>(units >> 10);
        }
    }
    return video;
}

uint32_t VBVUnitsOf(const Bytes& video) {
    for (size_t at = 0; at + 12 < video.size(); ++at) {
        if (video[at] == 0 && video[at + 1] == 0 && video[at + 2] == 1 && video[at + 3] == 0xB3)
            return (video[at + 10] & 0x1Fu) << 5 | video[at + 11] >> 3;
    }
    return 0;
}

class MuxLeastRate : public testing::TestWithParam<RateSet> {
protected:
    void SetUp() override {
        for (size_t index = 0; index < GetParam().inputs.size(); ++index) {
            const Input& input = GetParam().inputs[index];
            const std::string path = m_folder.Path(std::to_string(index));
            const CommandResult made =
                RunCommand("ffmpeg -nostdin -v error -y " + input.options + " " + path);
            ASSERT_EQ(made.status, 0) << made.output;
            m_inputs.push_back({input.isVideo, ReadFile(path)});
        }
    }

    std::unique_ptr<MuxJob> Job(KSCMPEGStream::teType type, uint32_t rate) const {
        auto job = std::make_unique<MuxJob>(type);
        job->Settings().SetBitRate(KSCMPEGBitRate::FromBps(rate));
        for (const auto& [isVideo, bytes] : m_inputs) {
            if (isVideo)
                job->AddVideo(bytes);
            else
                job->AddAudio(bytes);
        }
        return job;
    }

    // To 1 kbit/s; every rate below it is refused for a rate too low.
    uint32_t Least(KSCMPEGStream::teType type) const {
        uint32_t refused = 16'000;
        uint32_t accepted = 40'000'000;
        while (accepted - refused > 1000) {
            const uint32_t rate = (refused + accepted) / 2;
            (Job(type, rate)->Run() ? accepted : refused) = rate;
        }
        return accepted;
    }

    // Judged by the checker, and decoded whole, the video to the same pictures as the input.
    void Judge(KSCMPEGStream::teType type, uint32_t rate) {
        const std::optional<Bytes> output = Job(type, rate)->Run();
        ASSERT_TRUE(output);
        const CheckedFile file = CheckFile(*output);
        EXPECT_EQ(file.syntaxFaults, "");
        EXPECT_EQ(file.modelFaults, "");
        ASSERT_EQ(file.streams.size(), m_inputs.size());
        const CheckedStream* video = nullptr;
        for (const auto& [id, stream] : file.streams)
            video = stream.streamID >= 0xE0 ? &stream : video;
        for (const auto& [isVideo, bytes] : m_inputs) {
            const Bytes expected = GetParam().widensBuffer && isVideo
                                       ? WithVBVUnits(bytes, VBVUnitsOf(video->data))
                                       : bytes;
            EXPECT_TRUE(
                std::any_of(file.streams.begin(), file.streams.end(),
                            [&](const auto& each) { return each.second.data == expected; }));
        }
        if (type == KSCMPEGStream::keTypeMPEG2Transport) {
            // Never more often than receivers need.
            EXPECT_GE(file.tableGapShortest, 0.09);
        }

        const std::string path = m_folder.Write(
            type == KSCMPEGStream::keTypeMPEG2Transport ? "out.m2t" : "out.m2p", *output);
        const CommandResult ffmpeg =
            RunCommand("ffmpeg -nostdin -v error -threads 1 -i " + path + " -map 0 -f null -");
        EXPECT_EQ(ffmpeg.status, 0);
        EXPECT_EQ(ffmpeg.output, "");
        if (!m_inputs[0].first)
            return;
        const std::string input = m_folder.Path("0");
        std::string demultiplexer = "-s";
        for (const auto& [pid, stream] : file.streams) {
            if (type == KSCMPEGStream::keTypeMPEG2Transport && &stream == video)
                demultiplexer = "-t " + std::to_string(pid);
        }
        const CommandResult direct = RunCommand("mpeg2dec -o md5 " + input + " 2>/dev/null");
        const CommandResult muxed =
            RunCommand("mpeg2dec " + demultiplexer + " -o md5 " + path + " 2>/dev/null");
        EXPECT_EQ(direct.status, 0);
        EXPECT_EQ(muxed.status, 0);
        EXPECT_GT(direct.output.size(), 1000u);
        EXPECT_EQ(muxed.output, direct.output);
    }

    TempDir m_folder;
    std::vector<std::pair<bool, Bytes>> m_inputs;
};

INSTANTIATE_TEST_SUITE_P(All, MuxLeastRate, testing::ValuesIn(gkaRateSets),
                         [](const auto& each) { return std::string(each.param.name); });

TEST_P(MuxLeastRate, OfATransportStreamIsLittleMoreThanThatOfAProgramStream) {
    const uint32_t program = Least(KSCMPEGStream::keTypeMPEG2Program);
    const uint32_t transport = Least(KSCMPEGStream::keTypeMPEG2Transport);
    const double ratio = 1.0 * transport / program;
    std::printf("%s: least rates %u and %u bit/s, %.3f\n", GetParam().name, program, transport,
                ratio);
    EXPECT_LE(ratio, GetParam().ratioMax);
    {
        SCOPED_TRACE("program stream");
        Judge(KSCMPEGStream::keTypeMPEG2Program, program);
    }
    {
        SCOPED_TRACE("transport stream");
        Judge(KSCMPEGStream::keTypeMPEG2Transport, transport);
    }
}

}  // namespace
