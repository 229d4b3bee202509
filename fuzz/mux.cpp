// The multiplexer. Input: the output's type, the buffer size, the configuration, a count of
// settings and those; then for each input its kind (audio 1, packets 2, and 4 times a choice of how
// often it repeats), stream id, PID, length and bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "mpegmux/ksmux.h"
#include "support/payload.h"
#include "support/streams.h"

namespace {

using Stream = KSCMPEGStream;
using Config = KSCMPEGMultiplexerConfig;
using Settings = KSCMPEGStreamSystemSettings;
using Transport = KSCMPEGStreamMPEG2TransportSettings;

constexpr size_t gknInputsMax = 4;
constexpr size_t gknRepeatedSizeMax = 100'000;

// A few bytes can rightly ask for hours of padding; such a run is left unfinished.
constexpr size_t gknOutputMax = 512 << 10;

struct trSource {
    std::unique_ptr<KSCMPEGStreamElementary> stream;
    Bytes bytes;
    View unfed;
};

Config ReadConfig(Input& input) {
    Config config;
    config.SetMode(input.OneOf({Config::keModeSTDCompliant, Config::keModeFixedInterleave}));
    const uint64_t ticks = input.OneOf<uint64_t>({0, 1, 3600, 45000, 200000, UINT32_MAX});
    config.SetAVDelay({KSCMPEGTime::FromTicks(ticks), !input.Flag()});
    config.SetVideoStartCodeAlign(input.OneOf<uint32_t>({1, 0, 2, 7, 64, 1000, UINT32_MAX}));
    return config;
}

// Four bytes: which setting, and its value.
void ReadSetting(Input& input, Settings& settings) {
    using Set = void (*)(Settings&, uint32_t);
    static constexpr Set common[] = {
        [](Settings& s, uint32_t v) { s.SetBitRate(KSCMPEGBitRate::FromUnits(v)); },
        [](Settings& s, uint32_t v) { s.SetMuxRateBound(KSCMPEGBitRate::FromUnits(v)); },
        [](Settings& s, uint32_t v) { s.SetPackSize(v); },
        [](Settings& s, uint32_t v) { s.SetPacketsPerPack(v); },
        [](Settings& s, uint32_t v) { s.SetVideoPacketSize(v); },
        [](Settings& s, uint32_t v) { s.SetAudioPacketSize(v); },
        [](Settings& s, uint32_t v) { s.SetSystemInfoInsertionPeriod(v); },
        [](Settings& s, uint32_t v) { s.SetSystemInfoInsertionPreceding(KSCMPEGAUType(v)); },
        [](Settings& s, uint32_t v) { s.SetStartTime(KSCMPEGTime::FromTicks(uint64_t{v} << 10)); },
        [](Settings& s, uint32_t v) { s.SetPackage(Settings::tkePackage(v & 3), v >> 2); },
    };
    static constexpr void (Transport::*transport[])(uint32_t) = {
        &Transport::SetPCRPID, &Transport::SetProgramMapPID, &Transport::SetNetworkPID,
        &Transport::SetProgramNumber};

    const size_t which = input.Byte() % (std::size(common) + std::size(transport));
    const uint32_t value = input.Number(3);
    if (which < std::size(common))
        common[which](settings, value);
    else if (settings.GetType() == Stream::keTypeMPEG2Transport)
        (static_cast<Transport&>(settings).*transport[which - std::size(common)])(value);
}

trSource ReadSource(Input& input, uint32_t bufferSize) {
    const uint8_t kind = input.Byte();
    std::unique_ptr<KSCMPEGStreamElementary> stream(KSCMPEGStreamElementary::NewByType(
        kind & 1 ? Stream::keTypeAudio : Stream::keTypeVideo, 2, bufferSize));
    stream->GetElementarySettings().SetPES(kind >> 1 & 1);
    stream->GetElementarySettings().SetStreamID(input.Byte());
    stream->GetElementarySettings().SetPID(input.Number(2));

    // Repeating lets a short input fill the decoder's buffers and outlast the mux rate.
    constexpr size_t copies[] = {1, 3, 10, 60};
    const View piece = input.Take(input.Number(2));
    trSource source{
        std::move(stream), Repeated(piece, copies[kind >> 2 & 3], gknRepeatedSizeMax), {}};
    source.unfed = source.bytes;
    return source;
}

// Far longer than these inputs can last: 50 bytes a second is the lowest bit rate, a picture is
// shown for 4 seconds at most, and every start code has a byte of 1.
double SecondsAtMost(const std::vector<trSource>& sources, const Config& config) {
    double seconds = 5 + 1.0 * config.GetAVDelay().GetTicks() / KSCMPEGClock::gknTicksPerSecond;
    for (const trSource& source : sources)
        seconds += source.bytes.size() / 50.0 +
                   5.0 * std::count(source.bytes.begin(), source.bytes.end(), 1);
    return seconds;
}

// Clears vbv_buffer_size in each sequence header, and its high bits in each sequence extension,
// where the header holds the field whole before the next prefix (ISO 13818-2, 6.2.2.1 and
// 6.2.2.3). The places are those of `video`, and both copies are cleared there.
void ClearBufferFields(const Bytes& video, Bytes& original, Bytes& written) {
    std::vector<size_t> prefixes;
    for (size_t at = 0; at + 3 <= video.size(); ++at) {
        if (video[at] == 0 && video[at + 1] == 0 && video[at + 2] == 1)
            prefixes.push_back(at);
    }
    prefixes.push_back(video.size());
    for (size_t index = 0; index + 1 < prefixes.size(); ++index) {
        const size_t at = prefixes[index];
        const size_t end = prefixes[index + 1];
        const auto clear = [&](size_t place, uint8_t mask) {
            original[place] &= static_cast<uint8_t>(~mask);
            written[place] &= static_cast<uint8_t>(~mask);
        };
        if (at + 12 <= end && video[at + 3] == 0xB3) {
            clear(at + 10, 0x1F);
            clear(at + 11, 0xF8);
        } else if (at + 9 <= end && video[at + 3] == 0xB5 && video[at + 4] >> 4 == 1) {
            clear(at + 8, 0xFF);
        }
    }
}

// Where a notice says that the bytes before the video's first sequence header are left out, the
// video from that header on; else all of it.
Bytes VideoTakenUp(const Bytes& all, const std::vector<std::string>& notices) {
    static constexpr uint8_t header[] = {0, 0, 1, 0xB3};
    const size_t first = static_cast<size_t>(
        std::search(all.begin(), all.end(), header, std::end(header)) - all.begin());
    const std::string told =
        " " + std::to_string(first) + " bytes before its first sequence header are left out";
    const bool cut = std::any_of(notices.begin(), notices.end(), [&](const std::string& notice) {
        return notice.find(told) != std::string::npos;
    });
    return cut ? Bytes(all.begin() + static_cast<ptrdiff_t>(first), all.end()) : all;
}

// Audio loses its tags and nothing else. Video that outgrows the buffer it declares declares
// another, and video cut inside a group is taken up at its first sequence header, which the
// multiplexer's notices say.
bool IsWhole(const trSource& source, const Bytes& written,
             const std::vector<std::string>& notices) {
    constexpr size_t tagSize = 128;
    const bool isRedeclared = !notices.empty();
    Bytes all = source.stream->GetElementarySettings().IsPES() ? PayloadOfPackets(source.bytes)
                                                               : source.bytes;
    if (source.stream->HasVideo())
        all = VideoTakenUp(all, notices);
    if (source.stream->HasVideo() && isRedeclared && written.size() == all.size()) {
        Bytes original = all;
        Bytes copy = written;
        ClearBufferFields(all, original, copy);
        return copy == original;
    }
    if (source.stream->HasVideo() || written.size() >= all.size())
        return written == all;

    const auto endsAt = [&](size_t end) {
        const size_t begin = end - written.size();
        return end >= written.size() && std::equal(written.begin(), written.end(), &all[begin]) &&
               (begin == 0 || std::memcmp(all.data(), "ID3", 3) == 0);
    };
    const size_t tag = all.size() - tagSize;
    return endsAt(all.size()) ||
           (all.size() > tagSize && std::memcmp(&all[tag], "TAG", 3) == 0 && endsAt(tag));
}

void CheckPayloads(const std::vector<trSource>& sources, const std::vector<Bytes>& written,
                   const std::vector<std::string>& notices) {
    Require(written.size() == sources.size(), "each input has a stream of its own");
    for (const trSource& source : sources) {
        const auto isWhole = [&](const Bytes& bytes) { return IsWhole(source, bytes, notices); };
        Require(std::any_of(written.begin(), written.end(), isWhole), "all payload is written");
    }
}

}  // namespace

void Fuzz(Input input) {
    const Stream::teType type = input.OneOf(
        {Stream::keTypeMPEG1System, Stream::keTypeMPEG2Program, Stream::keTypeMPEG2Transport});
    const uint32_t bufferSize = input.BufferSize();
    const std::unique_ptr<KSCMPEGStreamSystem> output(
        KSCMPEGStreamSystem::NewByType(type, 2, std::max(bufferSize, 1000u)));
    const Config config = ReadConfig(input);
    for (int count = input.Byte() % 8; count > 0; --count)
        ReadSetting(input, output->GetSystemSettings());

    std::vector<trSource> sources;
    size_t inputSize = 0;
    KSCMPEGMultiplexer multiplexer(config);
    multiplexer.AttachOut(output.get(), nullptr);
    while (!input.IsEmpty() && sources.size() < gknInputsMax) {
        sources.push_back(ReadSource(input, bufferSize));
        multiplexer.AttachIn(sources.back().stream.get(), nullptr);
        inputSize += sources.back().bytes.size();
    }
    if (!Succeeded(multiplexer.Start()))
        return;

    Bytes written;
    for (Budget budget(inputSize); multiplexer.IsMore() && written.size() < gknOutputMax;) {
        budget.Step();
        for (trSource& source : sources)
            Feed(*source.stream, source.unfed);
        if (!Succeeded(multiplexer.Process()))
            return;
        Drain(*output, written);
    }

    const KSCMPEGBitRate rate = output->GetSystemSettings().GetBitRate();
    if (rate.GetUnits() != 0 && !rate.IsVariable()) {
        Require(8.0 * written.size() / rate.bps() < SecondsAtMost(sources, config),
                "the padding ends");
    }
    if (!multiplexer.IsMore()) {
        CheckPayloads(sources,
                      type == Stream::keTypeMPEG2Transport ? PayloadsOfTransportStream(written)
                                                           : PayloadsOfPacks(written),
                      multiplexer.GetNotices());
    }
}
