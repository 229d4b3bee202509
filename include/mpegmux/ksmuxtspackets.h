// Puts together the packets of a transport stream: header, adaptation field, payload, stuffing.
#pragma once

#include <array>
#include <cstring>
#include <span>

#include "common/ksmpgsyntax.h"
#include "common/kstspacket.h"
#include "mpegmux/ksmuxsink.h"

// Borrows the sink, and writes each packet where the sink keeps it wherever it can, so that its
// payload is copied once. A packet is put together in steps: `PutHeader` begins it, `Append` adds
// to its payload, and `PutPacket` stuffs the rest and commits it; no other packet is put in
// between. Each PID keeps its own continuity counter, which every packet with payload advances.
class KSCMuxTransportPackets {
public:
    struct trPID {
        uint32_t number = 0;
        uint32_t counter = 0xF;  // the continuity_counter of its latest payload
        // The header of its packets of payload alone, with the counter 0; set by `MakePID`, and
        // used only by the packets that `PutAlone` and `PutPayloadsAlone` put.
        std::array<uint8_t, gknTransportHeaderSize> headerAlone{};
    };

    struct trPacket {
        uint32_t payloadSize = 0;  // 0 for a packet of adaptation field alone
        bool unitStart = false;
        bool withPCR = false;
        bool randomAccess = false;
        uint64_t pcrCycles = 0;  // the PCR, in 27 MHz cycles, where there is one
    };

    KSCMuxTransportPackets(KSCMuxSink& sink, uint8_t syncByte);
    KSCMuxTransportPackets(const KSCMuxTransportPackets&) = delete;
    KSCMuxTransportPackets& operator=(const KSCMuxTransportPackets&) = delete;

    trPID MakePID(uint32_t number) const;
    trPID& NullPID() { return m_rNullPID; }

    // Everything before the payload, which is to be `payloadSize` bytes; the adaptation field
    // stuffs what it leaves of the packet.
    void PutHeader(trPID& pid, const trPacket& packet);
    void Append(std::span<const uint8_t> bytes);
    void PutPacket();

    // A packet of `payload`, stuffed with 0xFF after it, of at most a packet's payload.
    void PutPadded(trPID& pid, std::span<const uint8_t> payload, bool unitStart);

    // Most packets carry nothing but a full payload, or are null packets of stuffing alone, and
    // those take fewer steps: their header is the PID's own, with the counter in the low bits of
    // its last byte. `fill(uint8_t* payload)` writes the payload.
    template <class Fill>
    void PutAlone(trPID& pid, Fill fill) {
        m_sink.PutFilled(gknTransportPacketSize,
                         [&pid, fill](uint8_t* packet) { WriteAlone(pid, packet, fill); });
    }
    template <class Fill>
    static void WriteAlone(trPID& pid, uint8_t* packet, Fill fill) {
        ++pid.counter;
        std::memcpy(packet, pid.headerAlone.data(), gknTransportHeaderSize);
        packet[gknTransportHeaderSize - 1] |= pid.counter & gknTransportCounterMask;
        fill(packet + gknTransportHeaderSize);
    }

    // A packet of the full payload that starts at `payload`.
    void PutPayloadAlone(trPID& pid, const uint8_t* payload) {
        PutAlone(pid, [payload](uint8_t* bytes) {
            std::memcpy(bytes, payload, gknTransportPayloadSizeMax);
        });
    }

    void PutNullPacket() {
        PutAlone(m_rNullPID, [](uint8_t* bytes) {
            std::memset(bytes, gknStuffingByte, gknTransportPayloadSizeMax);
        });
    }

    // `count` packets of full payloads, from `payload` on, where the sink keeps them: it must have
    // room for them there (`KSCMuxSink::CountInPlace`).
    void PutPayloadsAlone(trPID& pid, const uint8_t* payload, uint32_t count) {
        uint8_t* packet = m_sink.InPlace();
        for (uint32_t index = 0; index < count; ++index) {
            WriteAlone(pid, packet, [payload](uint8_t* out) {
                std::memcpy(out, payload, gknTransportPayloadSizeMax);
            });
            packet += gknTransportPacketSize;
            payload += gknTransportPayloadSizeMax;
        }
        m_sink.FilledInPlace(count * gknTransportPacketSize);
    }

private:
    KSCMuxSink& m_sink;
    uint8_t m_uSyncByte;
    trPID m_rNullPID;

    // The packet being put together, in the room that the sink gives it, and how much of it is.
    std::span<uint8_t> m_packet;
    uint32_t m_uPacketFill = 0;
};
