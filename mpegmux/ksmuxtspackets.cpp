/*
 * Builds transport packets directly in memory reserved from the sink. PutHeader reserves a packet
 * and writes its header, Append adds payload behind it, and PutPacket fills up the rest and
 * commits it. They must run in that order, one packet at a time, since m_packet and m_uPacketFill
 * hold the state between them.
 */
#include "mpegmux/ksmuxtspackets.h"

#include <algorithm>

#include "mpegmux/ksmuxtime.h"

KSCMuxTransportPackets::KSCMuxTransportPackets(KSCMuxSink& sink, uint8_t syncByte)
    : m_sink(sink), m_uSyncByte(syncByte), m_rNullPID(MakePID(kePIDNull)) {}

KSCMuxTransportPackets::trPID KSCMuxTransportPackets::MakePID(uint32_t number) const {
    trPID pid{.number = number};
    kclTransportHeaderEncode(pid.headerAlone, m_uSyncByte,
                             {.pid = number, .hasPayload = true, .counter = 0}, 0);
    return pid;
}

void KSCMuxTransportPackets::PutHeader(trPID& pid, const trPacket& packet) {
    // The counter moves only with payload, as ISO 13818-1 asks; a packet that has none repeats the
    // last value.
    pid.counter += packet.payloadSize > 0;
    trTransportHeader header{.unitStart = packet.unitStart,
                             .pid = pid.number,
                             .hasPayload = packet.payloadSize > 0,
                             .counter = pid.counter,
                             .randomAccess = packet.randomAccess,
                             .hasPCR = packet.withPCR};
    if (packet.withPCR) {
        header.pcr = KSCMPEGTime::FromTicks(packet.pcrCycles / gknMuxTick);
        header.pcrExtension = static_cast<uint32_t>(packet.pcrCycles % gknMuxTick);
    }
    m_packet = m_sink.Reserve(gknTransportPacketSize);
    // The header takes up what the payload leaves free: 84 bytes for a payload of 100.
    m_uPacketFill = kclTransportHeaderEncode(m_packet, m_uSyncByte, header,
                                             gknTransportPayloadSizeMax - packet.payloadSize);
}

void KSCMuxTransportPackets::Append(std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), m_packet.begin() + m_uPacketFill);
    m_uPacketFill += static_cast<uint32_t>(bytes.size());
}

void KSCMuxTransportPackets::PutPacket() {
    std::fill(m_packet.begin() + m_uPacketFill, m_packet.end(), gknStuffingByte);
    m_sink.Commit();
}

void KSCMuxTransportPackets::PutPadded(trPID& pid, std::span<const uint8_t> payload,
                                       bool unitStart) {
    // Declaring a full payload leaves the header nothing to take up, so PutPacket pads behind the
    // bytes instead.
    PutHeader(pid, {.payloadSize = gknTransportPayloadSizeMax, .unitStart = unitStart});
    Append(payload);
    PutPacket();
}
