/*
 * Strips MPEG packet headers and joins the payloads that are left. Packets in a row yield one run
 * of bytes, while program and transport multiplexes are sorted into a map by stream id or PID and
 * returned in ascending order of that key. All three routes hand the packet header to
 * AppendPayload, which expects its input to start just after the packet length field.
 */
#include "support/payload.h"

#include <map>

#include "common/ksmpgsyntax.h"
#include "common/ksstartcode.h"

namespace {

constexpr uint32_t gknTransportPacketSize = 188;

// ISO 11172-1, 2.4.3.3; ISO 13818-1, 2.4.3.6. The packet begins after its length field.
void AppendPayload(Input packet, Bytes& bytes) {
    uint8_t flags = packet.Byte();
    if (flags >> 6 == 0b10) {
        packet.Byte();
        packet.Take(packet.Byte());
    } else {
        while (flags == 0xFF)
            flags = packet.Byte();
        // The two bytes read are the second half of the buffer size field and the flags after it;
        // the cast keeps the latter. After 0x60, the bytes 0x2E 0x21 give 0x2E21 and leave 0x21,
        // so four more timestamp bytes are skipped.
        if (flags >> 6 == 0b01)
            flags = static_cast<uint8_t>(packet.Number(2));
        packet.Take(flags >> 4 == 0b0010 ? 4 : flags >> 4 == 0b0011 ? 9 : 0);
    }
    const View payload = packet.Rest();
    bytes.insert(bytes.end(), payload.begin(), payload.end());
}

// ISO 11172-1, 2.4.3.2; ISO 13818-1, 2.5.3.3
void SkipPackHeader(Input& input) {
    // Eight bytes are a whole MPEG-1 pack header after its start code. MPEG-2 has ten, and the
    // last ends in a three-bit count of the stuffing bytes that follow.
    const bool isMPEG2 = input.Take(8)[0] >> 6 == 0b01;
    if (isMPEG2)
        input.Take(input.Number(2) & 0b111);
}

std::vector<Bytes> ValuesOf(std::map<uint32_t, Bytes>& streams) {
    std::vector<Bytes> values;
    for (auto& [key, bytes] : streams)
        values.push_back(std::move(bytes));
    return values;
}

}  // namespace

Bytes PayloadOfPackets(View packets) {
    Bytes bytes;
    for (Input input(packets); !input.IsEmpty();) {
        const bool isPadding = input.Number(4) == kclStartCodeWord(keCodePadding);
        const View packet = input.Take(input.Number(2));
        if (!isPadding)
            AppendPayload(Input(packet), bytes);
    }
    return bytes;
}

std::vector<Bytes> PayloadsOfPacks(View multiplex) {
    std::map<uint32_t, Bytes> streams;
    for (Input input(multiplex);;) {
        Require(input.Number(3) == gknStartCodePrefix, "a start code follows each pack and packet");
        const uint8_t id = input.Byte();
        if (id == keCodeProgramEnd) {
            Require(input.IsEmpty(), "nothing follows the end code");
            return ValuesOf(streams);
        }
        // A pack header has no length field, so it must be handled before the length is read
        // below.
        if (id == keCodePack) {
            SkipPackHeader(input);
            continue;
        }
        const View packet = input.Take(input.Number(2));
        if (kclIsVideoStreamID(id) || kclIsAudioStreamID(id))
            AppendPayload(Input(packet), streams[id]);
    }
}

// ISO 13818-1, 2.4.3.2
std::vector<Bytes> PayloadsOfTransportStream(View multiplex) {
    Require(multiplex.size() % gknTransportPacketSize == 0, "the last transport packet is whole");
    std::map<uint32_t, Bytes> streams;
    for (Input input(multiplex); !input.IsEmpty();) {
        Input packet(input.Take(gknTransportPacketSize));
        const uint32_t header = packet.Number(4);
        const bool unitStart = header >> 22 & 1;
        const uint32_t pid = header >> 8 & kePIDNull;
        if (header >> 5 & 1)
            packet.Take(packet.Byte());

        // Tables set the unit start bit too, but without the prefix their PID gets no entry, and
        // their later packets are then dropped below.
        if (unitStart && packet.Number(3) == gknStartCodePrefix) {
            packet.Take(1 + 2);  // stream_id, PES_packet_length
            AppendPayload(packet, streams[pid]);
        } else if (!unitStart && streams.contains(pid)) {
            const View payload = packet.Rest();
            streams[pid].insert(streams[pid].end(), payload.begin(), payload.end());
        }
    }
    return ValuesOf(streams);
}
