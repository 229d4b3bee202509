#include "mpegmux/ksmuxm2t.h"

#include <gmock/gmock.h>

#include <map>
#include <memory>

#include "common/ksbufpool.h"
#include "common/ksmpgsyntax.h"
#include "mpegmux/scripted.h"
#include "support/pools.h"

namespace {

constexpr uint32_t gknPacket = 188;
constexpr uint32_t gknVideoPID = 0x101;
constexpr uint32_t gknAudioPID = 0x102;
constexpr uint32_t gknMapPID = 0x100;
constexpr uint32_t gknProgram = 7;
constexpr uint32_t gknStreamID = 0x1234;
constexpr uint32_t gknRateBound = 10'000'000;  // of a variable rate, in bit/s

// ISO 13818-1, 2.7.2: a clock reference at least every 0.1 s.
constexpr uint64_t gknPCRIntervalMax = 2'700'000;

// ISO 13818-1, 2.4.2.3: tables pass a transport buffer of 512 bytes that drains at 1 Mbit/s.
constexpr double gkfSystemBuffer = 512;
constexpr double gkfSystemLeakPerCycle = 1'000'000.0 / 8 / gknMuxSecond;

// CRC_32 of ISO 13818-1, annex B, a bit at a time. Over a whole section, with its CRC, it is 0.
uint32_t SectionCRC(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t index = 0; index < size; ++index) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((crc >> 31) ^ (data[index] >> bit)) & 1;
            crc = (crc << 1) ^ (top ? 0x04C11DB7 : 0);
        }
    }
    return crc;
}

// What a transport packet says of itself; ISO 13818-1, 2.4.3.2 and 2.4.3.4.
struct Packet {
    size_t index = 0;
    uint32_t pid = 0;
    bool unitStart = false;
    bool hasPCR = false;
    uint64_t pcr = 0;  // in 27 MHz cycles
    std::vector<uint8_t> payload;
};

std::vector<Packet> ReadPackets(const Bytes& stream) {
    EXPECT_EQ(stream.size() % gknPacket, 0u);
    std::vector<Packet> packets;
    for (size_t offset = 0; offset + gknPacket <= stream.size(); offset += gknPacket) {
        const uint8_t* bytes = &stream[offset];
        EXPECT_EQ(bytes[0], 0x47);
        Packet packet;
        packet.index = offset / gknPacket;
        packet.pid = (bytes[1] & 0x1Fu) << 8 | bytes[2];
        packet.unitStart = (bytes[1] & 0x40) != 0;
        size_t payload = 4;
        if (bytes[3] & 0x20) {
            const uint32_t length = bytes[4];
            payload += 1 + length;
            if (length > 0 && (bytes[5] & 0x10)) {
                const uint8_t* pcr = bytes + 6;
                const uint64_t base = uint64_t{pcr[0]} << 25 | uint64_t{pcr[1]} << 17 |
                                      uint64_t{pcr[2]} << 9 | uint64_t{pcr[3]} << 1 | pcr[4] >> 7;
                const uint32_t extension = (pcr[4] & 1u) << 8 | pcr[5];
                EXPECT_EQ(pcr[4] & 0x7E, 0x7E) << "reserved bits";
                EXPECT_LT(extension, 300u);
                packet.hasPCR = true;
                packet.pcr = base * 300 + extension;
            }
        }
        if (bytes[3] & 0x10)
            packet.payload.assign(bytes + payload, bytes + gknPacket);
        packets.push_back(std::move(packet));
    }
    return packets;
}

// A section that fills the start of the payload; its body lies between its header and its CRC.
struct Section {
    uint32_t tableID = 0;
    uint32_t extension = 0;
    std::vector<uint8_t> body;
};

Section ReadSection(const Packet& packet) {
    const std::vector<uint8_t>& payload = packet.payload;
    EXPECT_TRUE(packet.unitStart);
    EXPECT_EQ(payload.at(0), 0) << "pointer_field";
    const uint8_t* section = &payload[1];
    EXPECT_EQ(section[1] & 0xC0, 0x80) << "section_syntax_indicator, '0'";
    const uint32_t length = (section[1] & 0x0Fu) << 8 | section[2];
    EXPECT_LE(1 + 3 + length, payload.size());
    EXPECT_EQ(SectionCRC(section, 3 + length), 0u);
    EXPECT_EQ(section[5] & 0x01, 1) << "current_next_indicator";
    EXPECT_EQ(section[6], 0) << "section_number";
    EXPECT_EQ(section[7], 0) << "last_section_number";
    return {.tableID = section[0],
            .extension = uint32_t{section[3]} << 8 | section[4],
            .body = {section + 8, section + 3 + length - 4}};
}

uint32_t PIDAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return (bytes.at(offset) & 0x1Fu) << 8 | bytes.at(offset + 1);
}

// Two seconds of MPEG-2 video at 4 Mbit/s and 25 frames a second, and of Layer II audio at
// 192 kbit/s, with the buffers of main profile at main level and of audio in ISO 13818-1, 2.4.2.6.
std::vector<KSCMuxTrack> TwoSeconds() {
    const trMuxFormat video{.streamType = KSCMPEGStreamElementarySettings::keStreamTypeMPEG2Video,
                            .constantRate = true,
                            .peakRate = 4'000'000,
                            .unitsPerSecond = 25,
                            .mainBufferSize = 1'835'008 / 8,
                            .transportLeakRate = 18'000'000,
                            .multiplexLeakRate = 15'000'000};
    const trMuxFormat audio{.streamType = KSCMPEGStreamElementarySettings::keStreamTypeMPEG1Audio,
                            .peakRate = 192'000,
                            .unitsPerSecond = 1000.0 / 24,
                            .mainBufferSize = 3584,
                            .transportLeakRate = 2'000'000};
    std::vector<KSCMuxTrack> tracks;
    tracks.push_back(
        ScriptedTrack(video, EvenUnits(50, 20'000, Ms(40), 0), gknVideoID, gknVideoPID));
    tracks.push_back(ScriptedTrack(audio, EvenUnits(84, 576, Ms(24), 0), gknAudioID, gknAudioPID));
    return tracks;
}

KSCMPEGStreamMPEG2TransportSettings SettingsAt(const KSCMPEGBitRate& rate) {
    KSCMPEGStreamMPEG2TransportSettings settings;
    settings.SetBitRate(rate);
    settings.SetMuxRateBound(KSCMPEGBitRate::FromBps(gknRateBound));
    settings.SetProgramNumber(gknProgram);
    settings.SetProgramMapPID(gknMapPID);
    settings.SetTransportStreamID(gknStreamID);
    settings.SetPCRPID(kePIDNull);  // with the video
    return settings;
}

// The whole stream, which the writer puts into a pool of its own processor. Each step may consume
// `consumable` bytes of the tracks beyond its first packet's.
Bytes Write(const KSCMPEGStreamMPEG2TransportSettings& settings, uint64_t consumable = UINT64_MAX) {
    std::vector<KSCMuxTrack> tracks = TwoSeconds();
    KSCBufferPool pool(4, 32 * gknPacket);
    KSCBufferPoolProcessor processor;
    EXPECT_TRUE(processor.AttachOut(&pool, nullptr));
    KSCMuxSink sink(processor);
    KSCMuxTransportWriter writer(settings, tracks, sink);
    KSCMPEGMultiplexerConfig config;
    config.SetMode(KSCMPEGMultiplexerConfig::keModeSTDCompliant);

    Bytes stream;
    const auto take = [&] {
        const bool drained = sink.Drain();
        const Bytes part = TakeAll(pool);
        stream.insert(stream.end(), part.begin(), part.end());
        return drained;
    };
    EXPECT_TRUE(writer.Begin(config));
    while (!writer.IsFinished()) {
        while (!take()) {
        }
        if (!writer.Step(consumable)) {
            ADD_FAILURE() << "the writer failed";
            break;
        }
    }
    while (!take()) {
    }
    processor.DetachOut(&pool);
    return stream;
}

std::vector<const Packet*> OfPID(const std::vector<Packet>& packets, uint32_t pid) {
    std::vector<const Packet*> found;
    for (const Packet& packet : packets) {
        if (packet.pid == pid)
            found.push_back(&packet);
    }
    return found;
}

TEST(MuxTransportWriter, DescribesItsProgramInSoundSectionsBeforeItsFirstPacket) {
    const auto packets = ReadPackets(Write(SettingsAt(KSCMPEGBitRate::FromBps(6'000'000))));
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[0].pid, kePIDAssociation);
    EXPECT_EQ(packets[1].pid, gknMapPID);

    const Section association = ReadSection(packets[0]);
    EXPECT_EQ(association.tableID, keTableAssociation);
    EXPECT_EQ(association.extension, gknStreamID);
    ASSERT_EQ(association.body.size(), 4u) << "one program and no network";
    EXPECT_EQ(uint32_t{association.body[0]} << 8 | association.body[1], gknProgram);
    EXPECT_EQ(PIDAt(association.body, 2), gknMapPID);

    const Section map = ReadSection(packets[1]);
    EXPECT_EQ(map.tableID, keTableProgramMap);
    EXPECT_EQ(map.extension, gknProgram);
    ASSERT_EQ(map.body.size(), 4u + 2 * 5);
    EXPECT_EQ(PIDAt(map.body, 0), gknVideoPID) << "PCR_PID";
    EXPECT_EQ((map.body[2] & 0x0Fu) << 8 | map.body[3], 0u) << "program_info_length";
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, gknVideoPID},
                                                                 {3, gknAudioPID}};
    for (size_t entry = 0; entry < expected.size(); ++entry) {
        const size_t at = 4 + 5 * entry;
        EXPECT_EQ(map.body[at], expected[entry].first);
        EXPECT_EQ(PIDAt(map.body, at + 1), expected[entry].second);
    }

    // Every later copy is the same.
    for (const uint32_t pid : {uint32_t{kePIDAssociation}, gknMapPID}) {
        const auto copies = OfPID(packets, pid);
        EXPECT_GT(copies.size(), 10u);
        for (const Packet* copy : copies)
            EXPECT_EQ(copy->payload, packets[pid == gknMapPID].payload);
    }
}

struct RateCase {
    const char* name;
    KSCMPEGBitRate rate;
    uint32_t insertionPeriod;
};

void PrintTo(const RateCase& rateCase, std::ostream* out) {
    *out << rateCase.name;
}

class MuxTransportRates : public testing::TestWithParam<RateCase> {};

INSTANTIATE_TEST_SUITE_P(
    All, MuxTransportRates,
    testing::Values(RateCase{"Constant", KSCMPEGBitRate::FromBps(6'000'000), 0},
                    RateCase{"ConstantWithTablesAsOftenAsPossible",
                             KSCMPEGBitRate::FromBps(6'000'000), 1},
                    RateCase{"Variable", KSCMPEGBitRate::Variable(), 0},
                    RateCase{"VariableWithTablesAsOftenAsPossible", KSCMPEGBitRate::Variable(), 1}),
    [](const auto& each) { return std::string(each.param.name); });

// The rate between two clock references is that of the bytes between them (ISO 13818-1, 2.4.2.2):
// at a constant rate exactly the settings', at a variable rate no more than the bound.
TEST_P(MuxTransportRates, SpacesItsClockReferencesByTheRate) {
    auto settings = SettingsAt(GetParam().rate);
    settings.SetSystemInfoInsertionPeriod(GetParam().insertionPeriod);
    const auto packets = ReadPackets(Write(settings));
    std::vector<const Packet*> clocks;
    for (const Packet& packet : packets) {
        if (packet.hasPCR)
            clocks.push_back(&packet);
    }
    ASSERT_GE(clocks.size(), 20u) << "two seconds, a reference each tenth at least";
    const bool constant = !GetParam().rate.IsVariable();
    for (size_t index = 1; index < clocks.size(); ++index) {
        SCOPED_TRACE(index);
        const Packet& previous = *clocks[index - 1];
        const Packet& clock = *clocks[index];
        EXPECT_EQ(clock.pid, gknVideoPID);
        ASSERT_GT(clock.pcr, previous.pcr);
        EXPECT_LE(clock.pcr - previous.pcr, gknPCRIntervalMax);
        if (constant) {
            // At 6 Mbit/s a byte takes 36 cycles of 27 MHz. Counting from the first reference shows
            // that nothing drifts.
            const auto since = static_cast<double>(clock.index - clocks[0]->index);
            EXPECT_NEAR(static_cast<double>(clock.pcr - clocks[0]->pcr), since * gknPacket * 36, 1);
        } else {
            const double bits = 8.0 * gknPacket * static_cast<double>(clock.index - previous.index);
            EXPECT_GE(static_cast<double>(clock.pcr - previous.pcr),
                      bits * gknMuxSecond / gknRateBound - 1);
        }
    }
}

TEST_P(MuxTransportRates, RepeatsItsTablesWithoutFloodingTheirBuffer) {
    auto settings = SettingsAt(GetParam().rate);
    settings.SetSystemInfoInsertionPeriod(GetParam().insertionPeriod);
    const auto packets = ReadPackets(Write(settings));

    // The time of each packet, from the clock references around it.
    std::vector<double> times(packets.size(), -1);
    const Packet* previous = nullptr;
    for (const Packet& packet : packets) {
        if (!packet.hasPCR)
            continue;
        if (previous) {
            for (size_t index = previous->index; index <= packet.index; ++index)
                times[index] = static_cast<double>(previous->pcr) +
                               static_cast<double>(packet.pcr - previous->pcr) *
                                   static_cast<double>(index - previous->index) /
                                   static_cast<double>(packet.index - previous->index);
        }
        previous = &packet;
    }

    double level = 0;
    double lastTime = 0;
    double lastTables = -1;
    size_t copies = 0;
    for (const Packet& packet : packets) {
        const double time = times[packet.index];
        if (time < 0 || (packet.pid != kePIDAssociation && packet.pid != gknMapPID))
            continue;
        level = std::max(0.0, level - (time - lastTime) * gkfSystemLeakPerCycle) + gknPacket;
        lastTime = time;
        EXPECT_LE(level, gkfSystemBuffer) << "at packet " << packet.index;
        if (packet.pid == kePIDAssociation) {
            // A decoder that tunes in finds the program within a tenth of a second.
            // Nor do they come more often than that unless they are asked for.
            if (lastTables >= 0) {
                EXPECT_LE(time - lastTables, 0.1 * gknMuxSecond) << "at packet " << packet.index;
                if (GetParam().insertionPeriod == 0) {
                    EXPECT_GE(time - lastTables, 0.09 * gknMuxSecond)
                        << "at packet " << packet.index;
                }
            }
            lastTables = time;
            ++copies;
        }
    }
    EXPECT_GE(copies, 18u);
}

// Each PES packet ends where a transport packet does: only the last payload of each stream has
// stuffing, and a PCR takes the place of payload.
TEST_P(MuxTransportRates, PutsNoStuffingInTheMiddleOfAStream) {
    auto settings = SettingsAt(GetParam().rate);
    settings.SetSystemInfoInsertionPeriod(GetParam().insertionPeriod);
    const auto packets = ReadPackets(Write(settings));
    for (const uint32_t pid : {gknVideoPID, gknAudioPID}) {
        std::vector<const Packet*> payloads;
        for (const Packet* packet : OfPID(packets, pid)) {
            if (!packet->payload.empty())
                payloads.push_back(packet);
        }
        ASSERT_GT(payloads.size(), 50u);
        payloads.pop_back();
        for (const Packet* packet : payloads) {
            EXPECT_EQ(packet->payload.size(), packet->hasPCR ? 176u : 184u)
                << "PID " << pid << ", packet " << packet->index;
        }
    }
}

// A step may write a run of packets for one track, where each is what a step of its own would
// write: the stream is the same either way, and every track's payloads are its bytes in order.
TEST_P(MuxTransportRates, WritesTheSameStreamWhenEachStepWritesOnePacket) {
    auto settings = SettingsAt(GetParam().rate);
    settings.SetSystemInfoInsertionPeriod(GetParam().insertionPeriod);
    const Bytes stream = Write(settings);
    EXPECT_TRUE(stream == Write(settings, 0)) << "the streams differ";

    const auto packets = ReadPackets(stream);
    for (const uint32_t pid : {gknVideoPID, gknAudioPID}) {
        SCOPED_TRACE(pid);
        std::vector<uint8_t> bytes;
        for (const Packet* packet : OfPID(packets, pid)) {
            size_t begin = 0;
            if (packet->unitStart) {
                // ISO 13818-1, 2.4.3.7: the fixed fields end in PES_header_data_length.
                ASSERT_GE(packet->payload.size(), gknPESHeaderSize);
                begin = gknPESHeaderSize + packet->payload[gknPESHeaderSize - 1];
            }
            bytes.insert(bytes.end(), packet->payload.begin() + static_cast<ptrdiff_t>(begin),
                         packet->payload.end());
        }
        ASSERT_FALSE(bytes.empty());
        for (size_t offset = 0; offset < bytes.size(); ++offset)
            ASSERT_EQ(bytes[offset], ScriptedByte(offset)) << "at byte " << offset;
    }
}

}  // namespace
