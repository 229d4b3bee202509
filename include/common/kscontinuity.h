// The continuity counters of a transport stream's PIDs, which show a packet sent twice and packets
// that were lost on the way.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "common/kstspacket.h"

// What became of the packets of one PID.
struct trTransportLoss {
    uint32_t pid = 0;
    uint32_t repeats = 0;      // packets that came again right after themselves, and were dropped
    uint32_t lost = 0;         // packets missing where the counter jumps
    uint64_t firstLossAt = 0;  // the offset of the packet after the first gap
};

// ISO 13818-1, 2.4.3.3: the counter of a PID steps by one with each packet that has a payload. A
// packet may come twice in a row, the same counter and payload again, and then the second is no
// packet of its own. Any other step is a loss, unless the packet says that its counter restarts.
// Null packets have no counter. Only the PIDs that it watches are followed. Nothing here records an
// error.
class KSCTransportContinuity {
public:
    // Forgets every PID, and the PIDs that it keeps. False without memory; the tracker then admits
    // every packet.
    [[nodiscard]] bool Initialize();

    // Forgets the packets of every PID, and what it has counted.
    void Reset();

    // Whether the packet is to be read: false for a repeat of the last of a watched PID. `offset`
    // is that of the packet in the stream.
    [[nodiscard]] bool Admit(const trTransportHeader& header, std::span<const uint8_t> payload,
                             uint64_t offset);

    // The same, but it only notes where the payload is until `KeepPayloads`, which copies what it
    // still needs of such payloads: until then they must stay where they are. A reader of many
    // packets at once saves a copy of each.
    [[nodiscard]] bool AdmitInPlace(const trTransportHeader& header,
                                    std::span<const uint8_t> payload, uint64_t offset) {
        return AdmitIfNext(header, payload) || Follow(header, payload, offset, true);
    }

    // Admits the common packet as `AdmitInPlace` does, inline: the next of a PID whose last payload
    // it has noted in place since `KeepPayloads`, with a payload and no restart. False for any
    // other, with nothing done.
    [[nodiscard]] bool AdmitIfNext(const trTransportHeader& header,
                                   std::span<const uint8_t> payload) {
        if (!m_pPIDs || header.error || !header.hasPayload || header.discontinuity ||
            header.pid >= kePIDNull || payload.size() > gknTransportPayloadSizeMax)
            return false;
        trPID& state = (*m_pPIDs)[header.pid];
        if (state.kept == gknNotWatched || state.counter == gknNoCounter ||
            header.counter != ((state.counter + 1u) & gknTransportCounterMask))
            return false;
        trKept& kept = m_kept[state.kept - 1];
        if (!kept.elsewhere)
            return false;
        state.counter = static_cast<uint8_t>(header.counter);
        kept.size = static_cast<uint8_t>(payload.size());
        kept.elsewhere = payload.data();
        return true;
    }

    void KeepPayloads();

    // Follows the PID's packets from then on. False without memory.
    [[nodiscard]] bool Watch(uint32_t pid);

    // The PIDs with repeats or losses, in the order of PIDs.
    std::vector<trTransportLoss> GetLosses() const;

private:
    static constexpr uint8_t gknNoCounter = 0xFF;
    static constexpr uint16_t gknNotWatched = 0;

    struct trPID {
        uint8_t counter = gknNoCounter;  // of the last packet with a payload
        uint16_t kept = gknNotWatched;   // the index of its last payload in `m_kept`, plus one
        uint32_t loss = 0;               // its index in `m_losses`, plus one
    };
    struct trKept {
        uint8_t size = 0;
        std::array<uint8_t, gknTransportPayloadSizeMax> payload{};
        const uint8_t* elsewhere = nullptr;  // where it is instead, until it is kept
    };

    bool Follow(const trTransportHeader& header, std::span<const uint8_t> payload, uint64_t offset,
                bool inPlace);
    trTransportLoss& LossOf(trPID& state, uint32_t pid);

    std::unique_ptr<std::array<trPID, kePIDNull + 1>> m_pPIDs;
    std::vector<trKept> m_kept;
    std::vector<uint16_t> m_elsewhere;  // the entries of `m_kept` that may be elsewhere; as many
    std::vector<trTransportLoss> m_losses;
    trTransportLoss m_scratch;
};
