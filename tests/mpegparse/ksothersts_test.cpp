// Transport streams that other multiplexers wrote, also cut at odd places or stored in other slots.
// What each holds, and the bytes of each stream, are what ffmpeg finds in the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "common/ksextract.h"
#include "mpegparse/routing.h"
#include "support/demux.h"
#include "support/locations.h"
#include "support/pools.h"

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

// The MPEG video and audio streams that ffprobe lists and reads packets of, and their bytes as
// ffmpeg copies them out. It drops the pictures before the first key frame of a cut stream unless
// told not to.
trReference ReferenceOf(const std::string& path) {
    const CommandResult probe = RunCommand(
        "ffprobe -v error -count_packets -show_entries stream=index,codec_name,id,nb_read_packets "
        "-of csv=p=0 " +
        path);
    EXPECT_EQ(probe.status, 0) << probe.output;

    const TempDir folder;
    trReference reference;
    std::vector<std::pair<std::string, uint32_t>> copies;  // the file of each PID
    std::string copy = "ffmpeg -nostdin -v error -i " + path;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, codec, id, packets;
        if (!std::getline(fields, index, ',') || !std::getline(fields, codec, ',') ||
            !std::getline(fields, id, ',') || !std::getline(fields, packets, ',') ||
            id.rfind("0x", 0) != 0 || packets == "0" || packets == "N/A")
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

// A section with the program map's or the association's header fields, and its CRC_32. The
// version byte holds version_number and current_next_indicator.
Bytes Section(uint8_t tableID, uint16_t idField, const Bytes& body, uint8_t versionByte = 0xC1) {
    const size_t length = 5 + body.size() + 4;
    return WithSectionCRC(Join(
        {{tableID, static_cast<uint8_t>(0xB0 | length >> 8), static_cast<uint8_t>(length),
          static_cast<uint8_t>(idField >> 8), static_cast<uint8_t>(idField), versionByte, 0, 0},
         body,
         Bytes(4)}));
}

Bytes Association(uint16_t mapPID) {
    return Section(0, 1,
                   {0, 1, static_cast<uint8_t>(0xE0 | mapPID >> 8), static_cast<uint8_t>(mapPID)});
}

// Audio streams from PID 0x101 on; the PCR on a PID that never comes.
Bytes ProgramMap(uint32_t audioCount, uint8_t versionByte = 0xC1) {
    Bytes body = {0xFF, 0xFE, 0xF0, 0};
    for (uint32_t n = 0; n < audioCount; ++n)
        body = Join({body, {3, 0xE1, static_cast<uint8_t>(1 + n), 0xF0, 0}});
    return Section(2, 1, body, versionByte);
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
        TransportPacket(0x128, true, PESPacket(gknAudio, 0, {}, Frame())),
        TransportPacket(0x128, true, PESPacket(gknAudio, 0, {}, Frame())),
    }));
    const TempDir folder;
    const std::unique_ptr<KSCMPEGStreamSettings> settings(
        KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(
            folder.Write("map.m2t", stream).c_str()));
    ASSERT_OK(settings);
    // Only the last stream that it lists shows frames; the 39 others are named, never read with
    // settings that they do not show.
    const auto& system = static_cast<KSCMPEGStreamSystemSettings&>(*settings);
    ASSERT_EQ(system.GetSettingsList().GetNumItems(), 1u);
    EXPECT_EQ(system.GetNthAudioSettings(0)->GetPID(), 0x128u);
    EXPECT_EQ(system.GetStreamsLeftOut().size(), 39u);
}

// After a map of version 0 with two streams, another copy. No packet of the streams comes.
TEST(OthersTransportStreams, ReadAProgramMapAgainOnlyWhenItIsCurrentAndOfANewVersion) {
    const struct {
        const char* name;
        Bytes map;
        uint32_t streams;
    } cases[] = {
        {"the same version with a third", ProgramMap(3, 0xC1), 2},
        {"version 1 with a third", ProgramMap(3, 0xC3), 3},
        {"version 1 with one", ProgramMap(1, 0xC3), 1},
        {"version 1 with a third, not yet current", ProgramMap(3, 0xC2), 2},
    };
    const TempDir folder;
    for (const auto& [name, map, streams] : cases) {
        SCOPED_TRACE(name);
        // Each of the three streams shows its frames, so that the map in force decides alone; the
        // null packets keep the file a transport stream rather than the audio that it carries.
        Bytes frames;
        for (uint32_t pid = 0x101; pid <= 0x103; ++pid) {
            for (int frame = 0; frame < 2; ++frame)
                frames =
                    Join({frames, TransportPacket(pid, true, PESPacket(gknAudio, 0, {}, Frame()))});
        }
        const Bytes stream = Padded(Join({
            TransportPacket(0, true, Join({{0}, Association(0x1000)})),
            TransportPacket(0x1000, true, Join({{0}, ProgramMap(2)})),
            TransportPacket(0x1000, true, Join({{0}, map})),
            frames,
            Repeated(TransportPacket(kePIDNull, false, Bytes(184, 0xFF)), 40),
        }));
        const std::unique_ptr<KSCMPEGStreamSettings> settings(
            KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(
                folder.Write("map.m2t", stream).c_str()));
        ASSERT_OK(settings);
        EXPECT_EQ(
            static_cast<KSCMPEGStreamSystemSettings&>(*settings).GetSettingsList().GetNumItems(),
            streams);
    }
}

// Program 2's map is said to be on PID 0x101, which carries the first program's audio.
TEST(OthersTransportStreams, ReadAStreamOnThePIDOfAnotherProgramsMap) {
    const Bytes association = Section(0, 1, {0, 1, 0xF0, 0x00, 0, 2, 0xE1, 0x01});
    Bytes stream = Join({TransportPacket(0, true, Join({{0}, association})),
                         TransportPacket(0x1000, true, Join({{0}, ProgramMap(1)}))});
    for (int packet = 0; packet < 8; ++packet)
        stream = Join(
            {stream, Padded(TransportPacket(0x101, true, PESPacket(gknAudio, 0, {}, Frame())))});
    const TempDir folder;
    const std::unique_ptr<KSCMPEGStreamSettings> settings(
        KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(
            folder.Write("shared.m2t", Padded(stream)).c_str()));
    ASSERT_OK(settings);
    ASSERT_EQ(settings->GetType(), KSCMPEGStreamSettings::keTypeMPEG2Transport);
    const auto& system = static_cast<KSCMPEGStreamSystemSettings&>(*settings);
    const KSCMPEGStreamAudioSettings* audio = system.GetNthAudioSettings(0);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->ToSamplesPerSecond(audio->GetSamplingFrequency()), 48000u);
    ASSERT_EQ(system.GetProgramsLeftOut().size(), 1u);
    EXPECT_EQ(kclProgramLeftOutText(system.GetProgramsLeftOut()[0]),
              "program 2 (PMT PID 0x101), whose program map was not found");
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

// A byte too many, and an adaptation_field_length beyond its packet in the 40th packet of video.
TEST(OthersTransportStreams, NameTheByteAndThePIDOfWhatTheyCannotRead) {
    const Bytes whole = ReadFile(Fixture("rate-4.m2t"));
    const Bytes start(whole.begin(), whole.begin() + 188 * 60);
    Bytes extra = start;
    extra.insert(extra.begin() + 188 * 50, 0x00);
    Bytes field = start;
    size_t video = 0;
    size_t fieldAt = 0;
    for (size_t at = 0; at < field.size() && video < 40; at += 188) {
        if (((field[at + 1] & 0x1Fu) << 8 | field[at + 2]) != gknVideoPID || ++video < 40)
            continue;
        field[at + 3] |= 0x30;
        field[at + 4] = 200;
        fieldAt = at;
    }
    ASSERT_EQ(video, 40u);
    const std::pair<Bytes, std::string> cases[] = {
        {extra, "lose their sync at byte 9400"},
        {field, kclFormatString("in the packet of PID 0x100 at byte %zu", fieldAt)},
    };
    for (const auto& [stream, place] : cases) {
        SCOPED_TRACE(place);
        Bench bench(KSCMPEGStream::keTypeMPEG2Transport, stream);
        bench.AddOutput(gknVideo, gknVideoPID);
        ResetError();
        EXPECT_FALSE(bench.Run());
        EXPECT_EQ(LastError(), keErrorSyntax);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, place, LastExtra());
    }
}

}  // namespace

// ---- Recordings as users have them: damaged or changed tables, several programs, joined files
// ----

namespace recordings {

using Fields = std::map<std::string, std::string>;

struct trProbedStream {
    uint32_t pid;
    std::string codec;
};

struct trProbedProgram {
    uint32_t number;
    uint32_t mapPID;
    uint32_t pcrPID;
};

struct trProbe {
    std::vector<trProbedStream> streams;  // those of which ffprobe read packets, by PID once
    std::vector<trProbedProgram> programs;
};

// ffprobe's key=value lines, each section in brackets beginning a record of its own kind.
std::vector<std::pair<std::string, Fields>> ProbeRecords(const std::string& path) {
    const CommandResult probe = RunCommand(
        "ffprobe -v error -count_packets -show_entries "
        "program=program_id,pmt_pid,pcr_pid:stream=id,codec_name,nb_read_packets " +
        path);
    EXPECT_EQ(probe.status, 0) << probe.output;
    std::vector<std::pair<std::string, Fields>> records;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line[0] == '[' && line[1] != '/')
            records.emplace_back(line.substr(1, line.size() - 2), Fields());
        else if (const size_t equals = line.find('='); equals != line.npos && !records.empty())
            records.back().second.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return records;
}

trProbe Probe(const std::string& path) {
    trProbe probe;
    for (const auto& [kind, fields] : ProbeRecords(path)) {
        if (kind == "PROGRAM") {
            probe.programs.push_back({static_cast<uint32_t>(std::stoul(fields.at("program_id"))),
                                      static_cast<uint32_t>(std::stoul(fields.at("pmt_pid"))),
                                      static_cast<uint32_t>(std::stoul(fields.at("pcr_pid")))});
            continue;
        }
        const std::string packets =
            fields.count("nb_read_packets") ? fields.at("nb_read_packets") : "";
        if (kind != "STREAM" || fields.count("id") == 0 || packets == "0" || packets == "N/A")
            continue;
        const auto pid = static_cast<uint32_t>(std::stoul(fields.at("id"), nullptr, 16));
        if (std::none_of(probe.streams.begin(), probe.streams.end(),
                         [&](const auto& each) { return each.pid == pid; }))
            probe.streams.push_back({pid, fields.at("codec_name")});
    }
    return probe;
}

// The stream types of ISO 13818-1, table 2-34, and the usual private ones, that such a stream may
// be listed with.
std::vector<uint32_t> StreamTypesOf(const std::string& codec) {
    if (codec == "mpeg1video" || codec == "mpeg2video")
        return {0x01, 0x02};
    if (codec == "mp1" || codec == "mp2" || codec == "mp3")
        return {0x03, 0x04};
    if (codec == "ac3")
        return {0x06, 0x81};
    return {};
}

bool IsMPEGVideo(const std::string& codec) {
    return codec == "mpeg1video" || codec == "mpeg2video";
}

// The rate between the first and the last PCR of the PID: the bytes from one to the other over
// the time between them, counted afresh from the packets of 188 bytes.
double RateBetweenPCRs(const Bytes& stream, uint32_t pcrPID) {
    std::optional<std::pair<size_t, double>> first, last;
    for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
        const uint8_t* packet = &stream[at];
        const uint32_t pid = (packet[1] & 0x1Fu) << 8 | packet[2];
        if (packet[0] != 0x47 || pid != pcrPID || !(packet[3] & 0x20) || packet[4] == 0 ||
            !(packet[5] & 0x10))
            continue;
        const uint64_t base = uint64_t{packet[6]} << 25 | uint64_t{packet[7]} << 17 |
                              uint64_t{packet[8]} << 9 | uint64_t{packet[9]} << 1 | packet[10] >> 7;
        const uint32_t extension = (packet[10] & 1u) << 8 | packet[11];
        last = {at, (base * 300.0 + extension) / 27e6};
        if (!first)
            first = last;
    }
    EXPECT_TRUE(first && last->first > first->first) << "no two PCRs on PID " << pcrPID;
    if (!first || last->second <= first->second)
        return 0;
    return (last->first - first->first) * 8.0 / (last->second - first->second);
}

// Gives `edit` each copy of the program map on PID 0x1000 that begins in a packet, with its count
// from 0 and its offset in the stream, and then writes its CRC_32 anew unless `keepCRC`.
Bytes EditProgramMaps(Bytes stream, bool keepCRC,
                      const std::function<void(uint8_t* section, size_t copy, size_t at)>& edit) {
    size_t copy = 0;
    for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
        uint8_t* packet = &stream[at];
        if (((packet[1] & 0x1Fu) << 8 | packet[2]) != 0x1000 || !(packet[1] & 0x40))
            continue;
        const size_t payload = packet[3] & 0x20 ? 5 + packet[4] : 4;
        const size_t start = payload + 1 + packet[payload];
        uint8_t* section = packet + start;
        const size_t size = 3 + ((section[1] & 0x0Fu) << 8 | section[2]);
        EXPECT_LE(start + size, 188u) << "a map that goes on in the next packet";
        edit(section, copy++, at + start);
        if (!keepCRC) {
            const Bytes sound = WithSectionCRC(Bytes(section, section + size));
            std::copy(sound.begin(), sound.end(), section);
        }
    }
    EXPECT_GT(copy, 1u);
    return stream;
}

// The map's first stream becomes PID 0x1FF, of which no packet comes.
void ListAbsentStream(uint8_t* section) {
    uint8_t* entry = section + 12 + ((section[10] & 0x0Fu) << 8 | section[11]);
    entry[1] = static_cast<uint8_t>((entry[1] & 0xE0) | 0x01);
    entry[2] = 0xFF;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream all(text);
    for (std::string line; std::getline(all, line);) {
        if (line.find(start) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// The stream type that a line names for the PID, or nothing when it does not name the PID.
std::optional<uint32_t> StreamTypeNamed(const std::string& line, uint32_t pid) {
    const std::string name = kclFormatString("PID 0x%X ", pid);
    const std::string alone = kclFormatString("PID 0x%X,", pid);
    size_t at = line.find(name);
    if (at == std::string::npos)
        at = line.find(alone);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t type = line.find("stream type 0x", at);
    if (type == std::string::npos)
        return 0;
    return static_cast<uint32_t>(std::stoul(line.substr(type + 14, 2), nullptr, 16));
}

// variable.m2t, and after it the same streams, whose clock begins 10 s later: so the first 2 s,
// from which the settings come, hold the first recording alone.
std::string JoinedRecordings(const TempDir& folder) {
    const std::string later = folder.Path("later.m2t");
    const CommandResult second = RunCommand(
        "cd " + BuildPath("fixtures") +
        " && ffmpeg -nostdin -v error -fflags +genpts -i mpeg2-vbr.mpv -fflags +genpts -i 44k.mpa "
        "-map 0 -map 1 -c copy -output_ts_offset 10 -f mpegts " +
        later);
    EXPECT_EQ(second.status, 0) << second.output;
    return folder.Write("joined.m2t", Join({ReadFile(Fixture("variable.m2t")), ReadFile(later)}));
}

struct trCase {
    const char* name;
    std::string path;
    std::vector<std::string> told;        // what demux says on standard error, among other lines
    std::vector<std::string> shown = {};  // and inspect among its lines
};

// inspect and demux against ffprobe and ffmpeg: every stream of which ffprobe reads packets is
// read, as video or audio as it is, or named on a "Not read" line with a stream type of its kind;
// each other program is named; demux writes the streams that are read, as ffmpeg copies them, and
// no other file; the rate is that between the first and the last PCR within 1%.
void ExpectReadAsOthersSeeIt(const trCase& sample) {
    const trProbe probe = Probe(sample.path);
    ASSERT_FALSE(probe.programs.empty());
    const std::unique_ptr<KSCMPEGStream> stream(kscNewByAutoDetect(sample.path.c_str(), 2, 4096));
    const auto* system = KSCMPEGStreamSystem::TypeSafeDownCast(stream.get());
    ASSERT_TRUE(system) << LastMessage();
    const std::vector<trFoundStream> read = StreamsOf(*system);

    const CommandResult inspect = RunCommand(BuildPath("examples/inspect ") + sample.path);
    EXPECT_EQ(inspect.status, 0) << inspect.output;
    const std::vector<std::string> notRead = LinesWith(inspect.output, "Not read: ");
    for (const trProbedStream& probed : probe.streams) {
        SCOPED_TRACE(kclFormatString("PID 0x%X, %s", probed.pid, probed.codec.c_str()));
        const auto found = std::find_if(read.begin(), read.end(),
                                        [&](const auto& each) { return each.pid == probed.pid; });
        std::optional<uint32_t> named;
        for (const std::string& line : notRead)
            named = named ? named : StreamTypeNamed(line, probed.pid);
        if (found != read.end()) {
            EXPECT_EQ(found->video, IsMPEGVideo(probed.codec));
            EXPECT_FALSE(named) << "read, and named as not read";
            continue;
        }
        ASSERT_TRUE(named) << "neither read nor named";
        const std::vector<uint32_t> types = StreamTypesOf(probed.codec);
        EXPECT_NE(std::find(types.begin(), types.end(), *named), types.end()) << *named;
    }
    // Of those that are read, none that ffprobe does not find.
    for (const trFoundStream& ours : read) {
        EXPECT_TRUE(std::any_of(probe.streams.begin(), probe.streams.end(), [&](const auto& each) {
            return each.pid == ours.pid;
        })) << kclFormatString("PID 0x%X", ours.pid);
    }

    const TempDir folder;
    const CommandResult demux =
        RunCommand(BuildPath("examples/demux ") + sample.path + " " + folder.Path("out"));
    EXPECT_EQ(demux.status, 0) << demux.output;
    for (size_t n = 1; n < probe.programs.size(); ++n) {
        const std::string program = kclFormatString(
            "program %u (PMT PID 0x%X)", probe.programs[n].number, probe.programs[n].mapPID);
        EXPECT_EQ(LinesWith(inspect.output, "Not read: " + program).size(), 1u) << program;
        EXPECT_EQ(LinesWith(demux.output, "leaves out " + program).size(), 1u) << program;
    }
    for (const std::string& told : sample.told)
        EXPECT_PRED_FORMAT2(testing::IsSubstring, told, demux.output);
    for (const std::string& shown : sample.shown)
        EXPECT_PRED_FORMAT2(testing::IsSubstring, shown, inspect.output);

    const trReference reference = ReferenceOf(sample.path);
    std::vector<std::string> written, expected;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("out")))
        written.push_back(entry.path().filename());
    for (const trFoundStream& ours : read) {
        const std::string name = kclFormatString("%x.%s", ours.pid, ours.video ? "mpv" : "mpa");
        expected.push_back(name);
        ASSERT_TRUE(reference.bytes.count(ours.pid)) << name;
        EXPECT_TRUE(ReadFile(folder.Path("out/" + name)) == reference.bytes.at(ours.pid)) << name;
    }
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);

    const double rate = RateBetweenPCRs(ReadFile(sample.path), probe.programs.front().pcrPID);
    EXPECT_NEAR(system->GetCommonSettings().GetBitRate().bps(), rate, rate / 100);
}

}  // namespace recordings

TEST(OthersTransportStreams, AreReadAsFFmpegSeesThemWithTheirTablesDamagedOrChanged) {
    using namespace recordings;
    const TempDir folder;
    const Bytes clean = ReadFile(Fixture("transport.m2t"));
    size_t damagedAt = 0;
    const Bytes damaged =
        EditProgramMaps(clean, true, [&](uint8_t* section, size_t copy, size_t at) {
            if (copy == 0) {
                ListAbsentStream(section);
                damagedAt = at;
            }
        });
    const Bytes next = EditProgramMaps(clean, false, [](uint8_t* section, size_t copy, size_t) {
        if (copy == 0) {
            ListAbsentStream(section);
            section[5] &= 0xFE;  // current_next_indicator
        }
    });
    const Bytes newVersion =
        EditProgramMaps(clean, false, [](uint8_t* section, size_t copy, size_t) {
            if (copy == 0)
                ListAbsentStream(section);
            else
                section[5] = static_cast<uint8_t>((section[5] & 0xC1) | 1 << 1);  // version 1
        });

    const std::string programs = folder.Path("programs.m2t");
    const CommandResult three = RunCommand(
        "cd " + BuildPath("fixtures") +
        " && ffmpeg -nostdin -v error -fflags +genpts -i mpeg2.mpv -i 48k.mpa -i mpeg1.mpv "
        "-i tone.ac3 -i 44k.mpa -i layer3.mpa -map 0 -map 1 -map 2 -map 3 -map 4 -map 5 -c copy "
        "-program title=First:st=0:st=1 -program title=Second:st=2:st=3:st=4 "
        "-program title=Radio:st=5 -f mpegts " +
        programs);
    ASSERT_EQ(three.status, 0) << three.output;

    const std::string joined = JoinedRecordings(folder);

    // Its pictures grow after 2 s, at a constant quantiser.
    const std::string rising = folder.Path("rising.m2t");
    const CommandResult busy = RunCommand(
        "ffmpeg -nostdin -v error -f lavfi -i "
        "\"testsrc2=size=352x288:rate=25:duration=5,noise=alls=60:allf=t:enable='gte(t,2)'\" "
        "-threads 1 -bitexact -c:v mpeg2video -q:v 4 -g 12 -f mpegts " +
        rising);
    ASSERT_EQ(busy.status, 0) << busy.output;

    // Its last map, long after the part that the settings come from, fails its CRC_32 too.
    size_t maps = 0;
    size_t lateAt = 0;
    const Bytes busyBytes = ReadFile(rising);
    static_cast<void>(EditProgramMaps(busyBytes, true, [&](uint8_t*, size_t, size_t) { ++maps; }));
    const Bytes damagedLate =
        EditProgramMaps(busyBytes, true, [&](uint8_t* section, size_t copy, size_t at) {
            if (copy + 1 == maps) {
                ListAbsentStream(section);
                lateAt = at;
            }
        });

    const auto dropped = [](size_t at) {
        return kclFormatString(
            "PID 0x1000: 1 table section dropped, its CRC_32 wrong, the first at byte %zu", at);
    };
    const trCase cases[] = {
        {"a map whose CRC_32 fails",
         folder.Write("damaged.m2t", damaged),
         {dropped(damagedAt)},
         {"Damaged: " + dropped(damagedAt)}},
        {"a map that is not current yet", folder.Write("next.m2t", next), {}},
        {"a map of a new version", folder.Write("version.m2t", newVersion), {}},
        {"three programs", programs, {}},
        {"two joined recordings", joined, {}},
        {"a rate that grows", rising, {}},
        // inspect reads the first 2 s alone.
        {"a late map whose CRC_32 fails", folder.Write("late.m2t", damagedLate), {dropped(lateAt)}},
    };
    for (const trCase& sample : cases) {
        SCOPED_TRACE(sample.name);
        ExpectReadAsOthersSeeIt(sample);
    }
}

// Given its bytes alone, the extractor cannot read back from the end, and says so.
TEST(OthersTransportStreams, OfAnInputWithoutItsEndGiveTheMeanRateOfTheirStart) {
    using namespace recordings;
    const TempDir folder;
    const Bytes joined = ReadFile(JoinedRecordings(folder));
    KSCBufferPool pool(4, 4096);
    PoolFeeder feeder(pool, joined);
    KSCMPEGStreamSettingsExtractor extractor;
    extractor.AttachIn(&pool, nullptr);
    ASSERT_OK(StepUntil({&feeder, &extractor}, [&] { return !extractor.IsMore(); }));
    const auto* settings =
        dynamic_cast<const KSCMPEGStreamSystemSettings*>(extractor.GetSettings());
    ASSERT_TRUE(settings) << LastMessage();
    EXPECT_EQ(settings->GetRateOrigin(), KSCMPEGStreamSystemSettings::keRateMeanOfStart);
    std::ostringstream printed;
    settings->Printf(printed);
    EXPECT_PRED_FORMAT2(testing::IsSubstring,
                        "Bit Rate Origin: the mean between the first and the last PCR of the "
                        "first 2 s or 4 MiB",
                        printed.str());
}
