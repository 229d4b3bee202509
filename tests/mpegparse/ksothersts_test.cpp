// Transport streams that other multiplexers wrote, also cut at odd places or stored in other slots.
// What each holds, and the bytes of each stream, are what ffmpeg finds in the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/ksextract.h"
#include "mpegparse/routing.h"
#include "support/demux.h"
#include "support/locations.h"

namespace {

using namespace routing;

constexpr uint32_t gknNotConstant = 0;

struct trFoundStream {
    bool video;
    uint32_t pid;
    auto operator<=>(const trFoundStream&) const = default;
};

struct trReference {
    std::vector<trFoundStream> streams;  // by PID
    StreamBytes bytes;
};

// The MPEG video and audio streams that ffprobe lists, and their bytes as ffmpeg copies them out.
// It drops the pictures before the first key frame of a cut stream unless told not to.
trReference ReferenceOf(const std::string& path) {
    const CommandResult probe =
        RunCommand("ffprobe -v error -show_entries stream=index,codec_name,id -of csv=p=0 " + path);
    EXPECT_EQ(probe.status, 0) << probe.output;

    const TempDir folder;
    trReference reference;
    std::vector<std::pair<std::string, uint32_t>> copies;  // the file of each PID
    std::string copy = "ffmpeg -nostdin -v error -i " + path;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, codec, id;
        if (!std::getline(fields, index, ',') || !std::getline(fields, codec, ',') ||
            !std::getline(fields, id, ',') || id.rfind("0x", 0) != 0)
            continue;
        const bool video = codec == "mpeg1video" || codec == "mpeg2video";
        if (!video && codec != "mp1" && codec != "mp2" && codec != "mp3")
            continue;
        const auto pid = static_cast<uint32_t>(std::stoul(id, nullptr, 16));
        // Those of a program are listed again among all.
        if (std::any_of(copies.begin(), copies.end(),
                        [&](const auto& each) { return each.second == pid; }))
            continue;
        reference.streams.push_back({video, pid});
        copies.emplace_back(folder.Path(index), pid);
        copy += " -map 0:" + index + " -c copy -copyinkf -f data " + folder.Path(index);
    }
    if (reference.streams.empty())
        return reference;
    const CommandResult copied = RunCommand(copy);
    EXPECT_EQ(copied.status, 0) << copied.output;

    for (const auto& [file, pid] : copies)
        reference.bytes[pid] = ReadFile(file);
    std::sort(reference.streams.begin(), reference.streams.end(),
              [](const auto& one, const auto& other) { return one.pid < other.pid; });
    return reference;
}

std::vector<trFoundStream> StreamsOf(const KSCMPEGStreamSystem& stream) {
    std::vector<trFoundStream> streams;
    for (const auto& settings : stream.GetSystemSettings().GetSettingsList()) {
        const auto* elementary = KSCMPEGStreamElementarySettings::TypeSafeDownCast(settings.get());
        streams.push_back({settings->GetNthVideoSettings(0) != nullptr, elementary->GetPID()});
    }
    std::sort(streams.begin(), streams.end(),
              [](const auto& one, const auto& other) { return one.pid < other.pid; });
    return streams;
}

// Opens the file as a transport stream of that slot size and, but for `gknNotConstant`, that rate
// within one unit of 400 bit/s, and takes it apart as ffmpeg does.
void ExpectReadLikeFFmpeg(const std::string& path, uint32_t slotSize, uint32_t bitsPerSecond) {
    const std::unique_ptr<KSCMPEGStream> stream(kscNewByAutoDetect(path.c_str(), 2, 4096));
    const auto* system = KSCMPEGStreamSystem::TypeSafeDownCast(stream.get());
    ASSERT_TRUE(system) << LastMessage();
    ASSERT_EQ(system->GetType(), KSCMPEGStream::keTypeMPEG2Transport);
    EXPECT_EQ(system->GetSystemSettings().GetPackSize(), slotSize);
    if (bitsPerSecond != gknNotConstant) {
        EXPECT_NEAR(system->GetCommonSettings().GetBitRate().bps(), bitsPerSecond, 400);
    }

    const trReference reference = ReferenceOf(path);
    ASSERT_FALSE(reference.streams.empty());
    EXPECT_EQ(StreamsOf(*system), reference.streams);
    for (const uint32_t bufferSize : {1000, 32768}) {
        const StreamBytes ours = Demultiplex(path, bufferSize);
        for (const auto& [pid, bytes] : reference.bytes) {
            ASSERT_TRUE(ours.count(pid)) << pid;
            EXPECT_TRUE(ours.at(pid) == bytes)
                << kclFormatString("PID %X in buffers of %u: %zu bytes, %zu expected", pid,
                                   bufferSize, ours.at(pid).size(), bytes.size());
        }
    }
}

TEST(OthersTransportStreams, OpenAndComeApartAsFFmpegSeesThem) {
    const struct {
        const char* file;
        uint32_t slotSize;
        uint32_t bitsPerSecond;
    } samples[] = {
        {"m2ts.m2t", 192, 6000000},
        {"rate-3.m2t", 188, 3000000},
        {"rate-4.m2t", 188, 4000000},
        {"rate-7.m2t", 188, 7000000},
        {"rate-10.m2t", 188, 10000000},
        {"per-picture.m2t", 188, gknNotConstant},
        // Its program map fills two packets.
        {"many-audio.m2t", 188, gknNotConstant},
        {"gst.m2t", 188, 5000000},
        {"gst-m2ts.m2t", 192, gknNotConstant},
        {"gst-vbr.m2t", 188, gknNotConstant},
        // Beside streams that are not read: H.264, AAC, DVB subtitles.
        {"h264-mp2.m2t", 188, gknNotConstant},
        {"aac-mp2.m2t", 188, gknNotConstant},
        {"gst-dvbsub.m2t", 188, gknNotConstant},
    };
    for (const auto& [file, slotSize, bitsPerSecond] : samples) {
        SCOPED_TRACE(file);
        if (!std::filesystem::exists(Fixture(file))) {
            GTEST_LOG_(INFO) << file << " was not made: GStreamer has no DVB subtitle encoder";
            continue;
        }
        ExpectReadLikeFFmpeg(Fixture(file), slotSize, bitsPerSecond);
    }
    EXPECT_EQ(LastError(), keErrorNone) << LastMessage();
}

// Of a stream whose PCRs never keep one rate, the mean rate over them: the file's size over its
// duration as ffprobe has it, within 5%.
TEST(OthersTransportStreams, OfNoConstantRateReadAtTheirMeanRate) {
    for (const char* file : {"variable.m2t", "gst-vbr.m2t", "h264-mp2.m2t"}) {
        SCOPED_TRACE(file);
        const std::string path = Fixture(file);
        const CommandResult probe = RunCommand(
            "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + path);
        ASSERT_EQ(probe.status, 0) << probe.output;
        const double mean = ReadFile(path).size() * 8.0 / std::stod(probe.output);

        const std::unique_ptr<KSCMPEGStreamSettings> settings(
            KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(path.c_str()));
        const auto* system = dynamic_cast<const KSCMPEGStreamSystemSettings*>(settings.get());
        ASSERT_TRUE(system) << LastMessage();
        EXPECT_EQ(system->GetRateOrigin(), KSCMPEGStreamSystemSettings::keRateMean);
        EXPECT_FALSE(system->GetBitRate().IsVariable());
        EXPECT_NEAR(system->GetBitRate().bps(), mean, mean * 0.05);
    }
    // One of a constant rate says so.
    const std::unique_ptr<KSCMPEGStreamSettings> constant(
        KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(Fixture("rate-4.m2t").c_str()));
    const auto* system = dynamic_cast<const KSCMPEGStreamSystemSettings*>(constant.get());
    ASSERT_TRUE(system);
    EXPECT_EQ(system->GetRateOrigin(), KSCMPEGStreamSystemSettings::keRateMeasured);
}

// Each 188-byte packet followed by 16 check bytes, which may hold the sync byte too.
Bytes WithCheckBytes(const Bytes& stream) {
    const Bytes check = RandomBytes(stream.size() / 188 * 16, 7);
    Bytes slots;
    for (size_t packet = 0; packet + 188 <= stream.size(); packet += 188) {
        slots.insert(slots.end(), stream.begin() + packet, stream.begin() + packet + 188);
        const auto from = check.begin() + packet / 188 * 16;
        slots.insert(slots.end(), from, from + 16);
    }
    return slots;
}

// Where a cut leaves a sync byte within a payload as the stream's first byte.
size_t FalseSyncCut(const Bytes& stream, uint32_t slotSize) {
    const size_t lead = slotSize == 192 ? 4 : 0;
    for (size_t at = 1; at < stream.size(); ++at) {
        if (stream[at] == 0x47 && (at + slotSize - lead) % slotSize > 4)
            return at;
    }
    ADD_FAILURE() << "no sync byte in a payload";
    return 1;
}

TEST(OthersTransportStreams, ComeApartFromAnyByteAndInAnySlotSize) {
    const TempDir folder;
    const struct {
        const char* name;
        Bytes stream;
        uint32_t slotSize;
        uint32_t bitsPerSecond;
    } sources[] = {
        {"plain", ReadFile(Fixture("rate-4.m2t")), 188, 4000000},
        {"stamped", ReadFile(Fixture("m2ts.m2t")), 192, 6000000},
        {"checked", WithCheckBytes(ReadFile(Fixture("rate-4.m2t"))), 204, 4000000},
    };
    for (const auto& [name, stream, slotSize, bitsPerSecond] : sources) {
        const size_t falseSync = FalseSyncCut(stream, slotSize);
        for (const size_t cut :
             {size_t{0}, size_t{1}, size_t{4}, size_t{187}, size_t{203}, falseSync}) {
            SCOPED_TRACE(testing::Message() << name << " from byte " << cut);
            const std::string path =
                folder.Write(kclFormatString("%s-%zu.m2t", name, cut),
                             Bytes(stream.begin() + static_cast<ptrdiff_t>(cut), stream.end()));
            ExpectReadLikeFFmpeg(path, slotSize, bitsPerSecond);
        }
    }
}

// ---- Hand-made ----

// A section with the program map's or the association's header fields, and its CRC_32.
Bytes Section(uint8_t tableID, uint16_t idField, const Bytes& body) {
    const size_t length = 5 + body.size() + 4;
    return WithSectionCRC(
        Join({{tableID, static_cast<uint8_t>(0xB0 | length >> 8), static_cast<uint8_t>(length),
               static_cast<uint8_t>(idField >> 8), static_cast<uint8_t>(idField), 0xC1, 0, 0},
              body,
              Bytes(4)}));
}

Bytes Association(uint16_t mapPID) {
    return Section(0, 1,
                   {0, 1, static_cast<uint8_t>(0xE0 | mapPID >> 8), static_cast<uint8_t>(mapPID)});
}

// Audio streams from PID 0x101 on; the PCR on a PID that never comes.
Bytes ProgramMap(uint32_t audioCount) {
    Bytes body = {0xFF, 0xFE, 0xF0, 0};
    for (uint32_t n = 0; n < audioCount; ++n)
        body = Join({body, {3, 0xE1, static_cast<uint8_t>(1 + n), 0xF0, 0}});
    return Section(2, 1, body);
}

Bytes Padded(const Bytes& packets) {
    return Join({packets, Repeated(TransportPacket(kePIDNull, false, Bytes(184, 0xFF)), 8)});
}

TEST(OthersTransportStreams, ReadAProgramMapThatSpansPacketsFromWhereThePointerSays) {
    const Bytes map = ProgramMap(40);  // 216 bytes
    const Bytes stream = Padded(Join({
        TransportPacket(0, true, Join({{0}, Association(0x1000)})),
        TransportPacket(0x1000, true, Join({{0}, Bytes(map.begin(), map.begin() + 150)})),
        // The pointer passes over the end of the last section to where the next would begin.
        TransportPacket(0x1000, true,
                        Join({{static_cast<uint8_t>(map.size() - 150)},
                              Bytes(map.begin() + 150, map.end()),
                              {0xFF, 0xFF}})),
    }));
    const TempDir folder;
    const std::unique_ptr<KSCMPEGStreamSettings> settings(
        KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(
            folder.Write("map.m2t", stream).c_str()));
    ASSERT_OK(settings);
    EXPECT_EQ(static_cast<KSCMPEGStreamSystemSettings&>(*settings).GetSettingsList().GetNumItems(),
              40u);
}

TEST(OthersTransportStreams, AreRefusedWithTheReasonWhenNothingInThemCanBeRead) {
    const TempDir folder;
    Bytes odd;
    for (int packet = 0; packet < 60; ++packet)
        odd = Join({odd, {0x47}, RandomBytes(129, packet)});
    const Bytes emptyMap =
        Padded(Join({TransportPacket(0, true, Join({{0}, Association(0x1000)})),
                     TransportPacket(0x1000, true, Join({{0}, ProgramMap(0)}))}));
    const struct {
        std::string path;
        teError error;
        const char* reason;
    } cases[] = {
        {folder.Write("odd.m2t", odd), keErrorRange, "slots of 130 bytes"},
        {Fixture("ac3-only.m2t"), keErrorNoSuchItem,
         "no MPEG-1/2 video or audio stream; it holds PID 0x100 (stream type 0x81)"},
        {folder.Write("empty-map.m2t", emptyMap), keErrorNoSuchItem,
         "no MPEG-1/2 video or audio stream"},
        {folder.Write("no-table.m2t", Padded({})), keErrorNoSuchItem,
         "no MPEG-1/2 video or audio stream"},
    };
    for (const auto& [path, error, reason] : cases) {
        SCOPED_TRACE(path);
        EXPECT_FAILS(kscNewByAutoDetect(path.c_str(), 2, 4096), error);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, reason, LastExtra());
        for (const std::string& example :
             {"inspect " + path, "demux " + path + " " + folder.Path("out")}) {
            const CommandResult run = RunCommand(BuildPath("examples/" + example));
            EXPECT_EQ(run.status, 1) << example;
            EXPECT_PRED_FORMAT2(testing::IsSubstring, reason, run.output);
        }
    }
}

TEST(OthersTransportStreams, NameTheByteAtWhichTheyLoseTheirSync) {
    const Bytes whole = ReadFile(Fixture("rate-4.m2t"));
    Bytes stream(whole.begin(), whole.begin() + 188 * 60);
    stream.insert(stream.begin() + 188 * 50, 0x00);

    Bench bench(KSCMPEGStream::keTypeMPEG2Transport, stream);
    bench.AddOutput(gknVideo, gknVideoPID);
    ResetError();
    EXPECT_FALSE(bench.Run());
    EXPECT_EQ(LastError(), keErrorSyntax);
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "at byte 9400", LastExtra());
}

}  // namespace
