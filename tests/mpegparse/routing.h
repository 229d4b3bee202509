// Hand-made packs and packets, and a bench on which a demultiplexer or a depacketizer reads them.
#pragma once

#include <memory>
#include <vector>

#include "common/ksdemux.h"
#include "common/ksmpgau.h"
#include "support/errors.h"
#include "support/join.h"
#include "support/pools.h"

namespace routing {

inline constexpr uint8_t gknVideo = 0xE0;
inline constexpr uint8_t gknAudio = 0xC0;
inline constexpr uint32_t gknVideoPID = 0x100;
inline constexpr uint32_t gknAudioPID = 0x101;

// A five-byte time stamp.
Bytes Stamp(uint8_t prefix, uint64_t ticks);

Bytes Pack1(uint64_t scr, uint32_t muxRate);
Bytes Pack2(uint64_t scr, uint32_t muxRate, uint8_t stuffing = 0);

// The start code, the length, and the body as it is.
Bytes Packet(uint8_t id, const Bytes& body);
Bytes PESPacket(uint8_t id, uint8_t flags, const Bytes& headerData, const Bytes& payload);

// A table section whose last four bytes become its CRC_32.
Bytes WithSectionCRC(Bytes section);

// 188 bytes; an adaptation field fills what the payload leaves. The counter steps from one packet
// of the PID to the next.
Bytes TransportPacket(uint32_t pid, bool unitStart, const Bytes& payload);

// 12 bytes that announce 25 pictures a second.
Bytes SequenceHeader();
Bytes SequenceEnd();
Bytes Picture(uint32_t temporalReference, size_t size);

// 96 bytes of layer II audio at 48 kHz.
Bytes Frame();

// Cut short somewhere, and with bytes changed, mostly just after start codes.
Bytes Damaged(Bytes stream, uint32_t seed);

// Keeps the packets and the access units that its providers announce.
class EventLog : public KSCCollaborator {
public:
    boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change, uint32_t size,
                              uintptr_t value, void* data) override;

    std::vector<KSCMPEGPacketDescriptor> packets;
    std::vector<KSCMPEGAUDescriptor> units;
    bool refuses = false;
};

// The bytes arrive in buffers of `bufferSize`, and every output has a reader that takes at most
// `readSize` bytes a step.
class Bench {
public:
    Bench(std::unique_ptr<KSCMPEGPacketRouter> subject, KSCMPEGStream::teType type, Bytes bytes,
          uint32_t bufferSize = 4096);

    // With a demultiplexer.
    Bench(KSCMPEGStream::teType type, Bytes bytes, uint32_t bufferSize = 4096)
        : Bench(std::make_unique<KSCMPEGDemultiplexer>(), type, std::move(bytes), bufferSize) {}

    KSCMPEGStreamElementary& AddOutput(uint32_t id, uint32_t pid = 0, bool wholePackets = false);

    // To the end, with any further processors. False when a step fails.
    bool Run(std::vector<KSCProcessor*> others = {});

    const Bytes& Received(size_t output) const { return m_readers.at(output)->bytes; }

    size_t readSize = gknNoLimit;
    uint32_t outputBufferSize = 1000;
    const std::unique_ptr<KSCMPEGStream> input;
    std::vector<std::unique_ptr<KSCMPEGStreamElementary>> outputs;
    const std::unique_ptr<KSCMPEGPacketRouter> router;
    EventLog log;

private:
    PoolFeeder m_feeder;
    std::vector<std::unique_ptr<PoolDrainer>> m_readers;
};

}  // namespace routing
