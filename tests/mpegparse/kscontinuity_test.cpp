// Transport packets that come twice or not at all: a repeat is read once, a gap is counted, and
// the rest of the stream comes apart as it would without them.
#include <gtest/gtest.h>

#include <functional>

#include "common/ksdemux.h"
#include "mpegparse/routing.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

using namespace routing;

// ffmpeg's multiplex of mpeg2.mpv and 48k.mpa, whose PIDs are routing's.
constexpr const char* gkszSource = "rate-4.m2t";
constexpr size_t gknPacket = 188;

uint32_t PIDOf(const uint8_t* packet) {
    return (packet[1] & 0x1F) << 8 | packet[2];
}

bool HasPayload(const uint8_t* packet) {
    return (packet[3] & 0x10) != 0;
}

// Each packet of the source, changed or joined by others as `edit` says.
Bytes Edited(const std::function<void(Bytes& out, const uint8_t* packet, size_t n)>& edit) {
    const Bytes source = ReadFile(Fixture(gkszSource));
    Bytes out;
    for (size_t at = 0, n = 0; at + gknPacket <= source.size(); at += gknPacket, ++n)
        edit(out, &source[at], n);
    return out;
}

void Append(Bytes& out, const uint8_t* packet) {
    out.insert(out.end(), packet, packet + gknPacket);
}

struct trResult {
    Bytes video;
    Bytes audio;
    std::vector<trTransportLoss> losses;
};

trResult Demultiplexed(Bytes stream, uint32_t bufferSize = 4096) {
    Bench bench(KSCMPEGStream::keTypeMPEG2Transport, std::move(stream), bufferSize);
    bench.AddOutput(gknVideo, gknVideoPID);
    bench.AddOutput(gknAudio, gknAudioPID);
    EXPECT_TRUE(bench.Run()) << LastMessage();
    const auto& demultiplexer = static_cast<const KSCMPEGDemultiplexer&>(*bench.router);
    return {bench.Received(0), bench.Received(1), demultiplexer.GetTransportLosses()};
}

void ExpectOriginals(const trResult& result) {
    EXPECT_TRUE(result.video == ReadFile(Fixture("mpeg2.mpv")))
        << result.video.size() << " bytes of video";
    EXPECT_TRUE(result.audio == ReadFile(Fixture("48k.mpa")))
        << result.audio.size() << " bytes of audio";
}

TEST(TransportContinuity, ReadsAPacketSentTwiceOnce) {
    uint32_t repeats[2] = {};
    const Bytes stream = Edited([&](Bytes& out, const uint8_t* packet, size_t n) {
        Append(out, packet);
        const uint32_t pid = PIDOf(packet);
        if ((pid == gknVideoPID || pid == gknAudioPID) && HasPayload(packet) && n % 7 == 3) {
            Append(out, packet);
            ++repeats[pid - gknVideoPID];
        }
    });
    ASSERT_GT(repeats[0], 100u);
    const trResult result = Demultiplexed(stream);
    ExpectOriginals(result);
    ASSERT_EQ(result.losses.size(), 2u);
    for (const trTransportLoss& loss : result.losses) {
        SCOPED_TRACE(loss.pid);
        EXPECT_EQ(loss.repeats, repeats[loss.pid - gknVideoPID]);
        EXPECT_EQ(loss.lost, 0u);
    }
}

// Packets of other PIDs may come in between, and the input may no longer hold the first of the two:
// here four null packets stand between them, in buffers of one packet each.
TEST(TransportContinuity, KnowsARepeatWhoseFirstHasLeftTheInput) {
    Bytes null(gknPacket, 0xFF);
    null[0] = 0x47;
    null[1] = 0x1F;
    null[3] = 0x10;
    uint32_t repeats = 0;
    const Bytes stream = Edited([&](Bytes& out, const uint8_t* packet, size_t n) {
        Append(out, packet);
        if (PIDOf(packet) == gknVideoPID && HasPayload(packet) && n % 7 == 3) {
            for (int count = 0; count < 4; ++count)
                Append(out, null.data());
            Append(out, packet);
            ++repeats;
        }
    });
    const trResult result = Demultiplexed(stream, gknPacket);
    ExpectOriginals(result);
    ASSERT_EQ(result.losses.size(), 1u);
    EXPECT_EQ(result.losses[0].repeats, repeats);
}

TEST(TransportContinuity, CountsLostPacketsAndGoesOn) {
    // Three audio packets in a row go missing from the tenth on.
    uint32_t audio = 0;
    uint64_t resumesAt = 0;
    const Bytes stream = Edited([&](Bytes& out, const uint8_t* packet, size_t) {
        if (PIDOf(packet) == gknAudioPID && HasPayload(packet) && ++audio >= 10 && audio < 13)
            return;
        if (PIDOf(packet) == gknAudioPID && audio == 13 && resumesAt == 0)
            resumesAt = out.size();
        Append(out, packet);
    });
    const trResult result = Demultiplexed(stream);
    EXPECT_TRUE(result.video == ReadFile(Fixture("mpeg2.mpv")));
    EXPECT_LT(result.audio.size(), ReadFile(Fixture("48k.mpa")).size());
    ASSERT_EQ(result.losses.size(), 1u);
    EXPECT_EQ(result.losses[0].pid, gknAudioPID);
    EXPECT_EQ(result.losses[0].lost, 3u);
    EXPECT_EQ(result.losses[0].repeats, 0u);
    EXPECT_EQ(result.losses[0].firstLossAt, resumesAt);
}

// ISO 13818-1, 2.4.3.3: a packet without payload leaves the counter as it is, and one that flags a
// discontinuity may restart it.
TEST(TransportContinuity, TakesPacketsWithoutPayloadAndRestartsAsTheyAre) {
    const struct {
        const char* name;
        bool flagged;
        uint32_t lost;
    } cases[] = {{"flagged", true, 0}, {"unflagged", false, 5}};
    for (const auto& [name, flagged, lost] : cases) {
        SCOPED_TRACE(name);
        uint32_t video = 0;
        bool shifted = false;
        const Bytes stream = Edited([&](Bytes& out, const uint8_t* packet, size_t) {
            Bytes copy(packet, packet + gknPacket);
            if (PIDOf(packet) != gknVideoPID || !HasPayload(packet)) {
                Append(out, copy.data());
                return;
            }
            ++video;
            // From a packet with an adaptation field in the middle on, the counter runs 5 ahead.
            if (!shifted && video > 200 && (packet[3] & 0x20) != 0 && packet[4] > 0) {
                shifted = true;
                if (flagged)
                    copy[5] |= 0x80;
            }
            if (shifted)
                copy[3] = static_cast<uint8_t>((copy[3] & 0xF0) | ((copy[3] + 5) & 0x0F));
            Append(out, copy.data());
            // After each of the first packets, one of the same counter that has only stuffing.
            if (video < 50) {
                Bytes stuffing(gknPacket, 0xFF);
                std::copy_n(copy.begin(), 4, stuffing.begin());
                stuffing[1] &= 0x1F;  // no unit start
                stuffing[3] = static_cast<uint8_t>(0x20 | (copy[3] & 0x0F));
                stuffing[4] = 183;
                stuffing[5] = 0;
                Append(out, stuffing.data());
            }
        });
        ASSERT_TRUE(shifted);
        const trResult result = Demultiplexed(stream);
        ExpectOriginals(result);
        const uint32_t counted = result.losses.empty() ? 0 : result.losses[0].lost;
        EXPECT_EQ(counted, lost);
        for (const trTransportLoss& loss : result.losses)
            EXPECT_EQ(loss.repeats, 0u) << loss.pid;
    }
}

// The tracker by itself, packet by packet: whether it reads each, counted by hand from its counter,
// whether the same payload came right before, and its flags. In place, a payload stays where it is
// only until it has been kept, and is scribbled over after that.
TEST(TransportContinuity, AdmitsInPlaceAsItDoesACopy) {
    enum : uint8_t { kePayload = 1, keError = 2, keRestart = 4, keKeepAfter = 8 };
    const struct {
        uint32_t pid;
        uint32_t counter;
        uint8_t flags;
        uint8_t fill;  // of the payload
        bool admitted;
    } packets[] = {
        {0x100, 3, kePayload, 'a', true},
        {0x100, 4, kePayload, 'b', true},
        {0x100, 4, kePayload, 'b', false},  // sent twice
        {0x100, 5, kePayload | keKeepAfter, 'c', true},
        {0x100, 5, kePayload, 'd', true},  // the same counter, another payload: 15 lost
        {0x100, 6, 0, 'x', true},          // no payload, no step
        {0x100, 6, kePayload, 'e', true},
        {0x100, 9, kePayload, 'f', true},             // 2 lost
        {0x100, 10, kePayload | keError, 'f', true},  // not followed
        {0x100, 10, kePayload, 'g', true},
        {0x100, 15, kePayload | keRestart, 'g', true},   // restarts, no loss
        {0x100, 0, kePayload | keKeepAfter, 'h', true},  // round the cycle
        {0x100, 0, kePayload, 'h', false},               // sent twice, after a keep
        {0x100, 0, keRestart, 'x', true},                // the next restarts
        {0x100, 7, kePayload, 'i', true},
        {0x100, 8, kePayload, 'i', true},  // the same payload under the next counter
        {0x101, 0, kePayload, 'a', true},
        {0x101, 1, kePayload, 'a', true},
        {0x200, 0, kePayload, 'a', true},  // a PID that it does not watch
        {0x200, 0, kePayload, 'a', true},
        {kePIDNull, 0, kePayload, 'a', true},
    };

    KSCTransportContinuity copying;
    KSCTransportContinuity inPlace;
    for (KSCTransportContinuity* tracker : {&copying, &inPlace})
        ASSERT_TRUE(tracker->Initialize() && tracker->Watch(0x100) && tracker->Watch(0x101));
    std::vector<Bytes> payloads;
    payloads.reserve(std::size(packets));
    for (size_t n = 0; n < std::size(packets); ++n) {
        const auto& packet = packets[n];
        SCOPED_TRACE(n);
        trTransportHeader header;
        header.pid = packet.pid;
        header.counter = packet.counter;
        header.hasPayload = (packet.flags & kePayload) != 0;
        header.error = (packet.flags & keError) != 0;
        header.discontinuity = (packet.flags & keRestart) != 0;
        const Bytes& payload = payloads.emplace_back(gknPacket - 4, packet.fill);
        const uint64_t offset = n * gknPacket;
        EXPECT_EQ(copying.Admit(header, payload, offset), packet.admitted);
        EXPECT_EQ(inPlace.AdmitInPlace(header, payload, offset), packet.admitted);
        if ((packet.flags & keKeepAfter) != 0) {
            inPlace.KeepPayloads();
            for (Bytes& kept : payloads)
                std::fill(kept.begin(), kept.end(), uint8_t{0});
        }
    }

    for (KSCTransportContinuity* tracker : {&copying, &inPlace}) {
        const std::vector<trTransportLoss> losses = tracker->GetLosses();
        ASSERT_EQ(losses.size(), 1u);
        EXPECT_EQ(losses[0].pid, 0x100u);
        EXPECT_EQ(losses[0].repeats, 2u);
        EXPECT_EQ(losses[0].lost, 17u);
        EXPECT_EQ(losses[0].firstLossAt, 4 * gknPacket);
    }
}

}  // namespace
